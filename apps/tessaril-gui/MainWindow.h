// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The desktop program's window: a small PDF viewer. It shows one of the open documents (the
// active one), pages through it, zooms, shows rulers, and offers the menus that a plug-in finds
// by name: "Extensions", and under Help "UsingExtensions" and "AboutExtensions".

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;

namespace tessaril {

class HostPageRenderer;
class PageView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Opens `path` and shows it; a document that does not open gets a message and false. A
    // protected one is asked for its password (either of its passwords opens it), again after a
    // wrong one; cancelling the prompt opens nothing and says nothing more (false).
    bool OpenDocument(const std::string& path);
    // Closes the active document and shows the one opened before it.
    void CloseDocument();

    std::optional<std::string> ActiveDocumentPath() const;
    int CurrentPage() const { return m_page; }
    int PageCount() const;
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    void GoToPage(int page_index);

    // The menu with that object name ("File", "Extensions", "UsingExtensions"...), or null.
    QMenu* FindMenu(const QString& name) const;
    // The menu item with that object name ("Quit", "Open"...) anywhere in the menus, or null.
    QAction* FindMenuItem(const QString& name) const;

    // Units of the rulers: 0 points, 1 inches, 2 millimetres (kept in the program's settings).
    int Units() const { return m_units; }
    void SetUnits(int units);
    void SetRulersVisible(bool visible);
    bool RulersVisible() const;

    PageView* View() const { return m_view; }

    // Message shown when a document does not open; tests replace it.
    std::function<void(const QString&)> report_error;

signals:
    // The active document changed (opened, closed or switched).
    void ActiveDocumentChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Document {
        std::string path;
        std::unique_ptr<HostPageRenderer> renderer;
        int page = 0;
    };

    void BuildMenus();
    void ShowActive();
    void UpdateState();
    void ChooseAndOpen();
    void Activate(size_t index);

    std::vector<Document> m_documents; // the active one last
    PageView* m_view;
    QLabel* m_page_label;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_units = 0;
    QAction* m_close = nullptr;
    QAction* m_rulers = nullptr;
    QActionGroup* m_unit_actions = nullptr;
    QMenu* m_window_menu = nullptr;
    std::vector<QAction*> m_page_actions;
};

} // namespace tessaril
