// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The desktop's UiServices: Qt file dialogs, the help pages and other files opened with the
// desktop's default program, the clipboard and the beep.

#include "host/UiServices.h"

#include <QStringList>

class QFileDialog;
class QWidget;

namespace tessaril {

class QtUiServices : public UiServices {
public:
    // `app` is borrowed; dialogs are shown over `parent` (may be null).
    explicit QtUiServices(ApplicationServices& app, QWidget* parent = nullptr);

    ApplicationServices& App() override { return m_app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>>
    OpenFileNames(const FileDialogRequest& request) override;
    bool ShowHelp(const std::string& topic) override;
    bool OpenWithShell(const std::string& path) override;
    std::string ClipboardText() override;
    void Beep() override;

    void SetParent(QWidget* parent) { m_parent = parent; }

private:
    ApplicationServices& m_app;
    QWidget* m_parent;
};

// "Label (*.x)|*.x; *.y|All Files (*.*)|*.*||" as Qt name filters: "Label (*.x *.y)", "All
// Files (*)". A pattern given twice for one label ("*.csv; *.csv") is shown once.
QStringList QtNameFilters(const std::string& filter);

// The folder a file or folder dialog opens in: `folder` when it is one, else the user's documents
// folder, else the home folder; never the program's working folder.
QString DialogStartFolder(const std::string& folder);

// Sets up `dialog` as `request` asks: title, name filters, default suffix, start folder and
// initial name.
void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

} // namespace tessaril
