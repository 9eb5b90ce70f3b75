// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MainWindow.h"

#include "PageView.h"
#include "PasswordDialog.h"
#include "QtUiServices.h"
#include "host/HostError.h"
#include "host/HostPageRenderer.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>

namespace tessaril {

namespace {

// These bounds apply to every zoom that is stored, chosen from the menu or requested: 0.1 is 10 %,
// 8.0 is 800 %.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;

// A fresh QSettings on each call, under fixed organization and application names, so view choices
// persist between runs of the program.
QSettings ProgramSettings() {
    return QSettings(QStringLiteral("Quillmark"), QStringLiteral("tessaril-gui"));
}

// Judges by the name alone, ignoring case: "Report.PDF" passes, "report.pdf.txt" does not.
bool IsPdfName(const QString& path) {
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

} // namespace

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tessaril"));
    setAcceptDrops(true);
    m_view = new PageView(this);
    setCentralWidget(m_view);
    m_page_label = new QLabel(this);
    statusBar()->addPermanentWidget(m_page_label);
    // The default reporter shows a warning box over this window; tests replace it.
    report_error = [this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("Tessaril"), message);
    };

    QSettings settings = ProgramSettings();
    // Stored values are clamped so a damaged setting cannot break the view: a stored unit of 5
    // becomes 2, and a stored zoom of 20 becomes 8.0.
    m_units = std::clamp(settings.value(QStringLiteral("View/Units"), 0).toInt(), 0, 2);
    m_zoom =
        std::clamp(settings.value(QStringLiteral("View/Zoom"), 1.0).toDouble(), kMinZoom, kMaxZoom);
    // BuildMenus must run after m_units is read, because it checks the matching unit item. It must
    // also run before SetRulersVisible, which reads m_rulers.
    BuildMenus();
    // The rulers item starts unchecked, so true makes the round trip through toggled, while false
    // goes straight to saving and hiding.
    SetRulersVisible(settings.value(QStringLiteral("View/Rulers"), false).toBool());
    m_view->SetUnits(m_units);
    resize(900, 760);
    // With no document open, this disables Close, the page actions and the Window menu.
    UpdateState();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenus() {
    // The object names set on menus and items are what FindMenu, FindMenuItem and therefore
    // ExecuteMenuItem look up.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    QAction* open = file->addAction(QStringLiteral("&Open..."), this, &MainWindow::ChooseAndOpen);
    open->setObjectName(QStringLiteral("Open"));
    open->setShortcut(QKeySequence::Open);
    m_close = file->addAction(QStringLiteral("&Close"), this, &MainWindow::CloseDocument);
    m_close->setObjectName(QStringLiteral("Close"));
    m_close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, [this] {
        close();
        QApplication::quit();
    });
    quit->setObjectName(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View"));
    // Adds a View item and records it in m_page_actions, which UpdateState enables only while a
    // document is open.
    auto page_action = [&](const QString& title, const QString& name, const QKeySequence& key,
                           auto slot) {
        QAction* action = view->addAction(title, this, slot);
        action->setObjectName(name);
        action->setShortcut(key);
        m_page_actions.push_back(action);
        return action;
    };
    page_action(QStringLiteral("&First Page"), QStringLiteral("FirstPage"), Qt::Key_Home,
                [this] { GoToPage(0); });
    // On the first page this asks for page -1, which GoToPage clamps back to 0 and then ignores as
    // no change.
    page_action(QStringLiteral("&Previous Page"), QStringLiteral("PreviousPage"), Qt::Key_PageUp,
                [this] { GoToPage(m_page - 1); });
    page_action(QStringLiteral("&Next Page"), QStringLiteral("NextPage"), Qt::Key_PageDown,
                [this] { GoToPage(m_page + 1); });
    page_action(QStringLiteral("&Last Page"), QStringLiteral("LastPage"), Qt::Key_End,
                [this] { GoToPage(PageCount() - 1); });
    view->addSeparator();
    // Each step multiplies by 1.25 (1.0, 1.25, 1.5625…) and Zoom Out divides by it again; SetZoom
    // stops both at the bounds.
    page_action(QStringLiteral("Zoom &In"), QStringLiteral("ZoomIn"), QKeySequence::ZoomIn,
                [this] { SetZoom(m_zoom * 1.25); });
    page_action(QStringLiteral("Zoom &Out"), QStringLiteral("ZoomOut"), QKeySequence::ZoomOut,
                [this] { SetZoom(m_zoom / 1.25); });
    page_action(QStringLiteral("&Actual Size"), QStringLiteral("ActualSize"),
                QKeySequence(Qt::CTRL | Qt::Key_0), [this] { SetZoom(1.0); });
    page_action(QStringLiteral("Fit &Width"), QStringLiteral("FitWidth"),
                QKeySequence(Qt::CTRL | Qt::Key_2), [this] {
                    // Width stays 0 when nothing is open or the renderer cannot measure the page,
                    // and then the zoom is left alone. Example: an available width of 753 and a
                    // page 612 wide give a zoom of about 1.23.
                    double width = 0, height = 0;
                    if (!m_documents.empty()) {
                        try {
                            m_documents.back().renderer->PageSize(m_page, width, height);
                        } catch (const HostError&) {
                        }
                    }
                    if (width > 0) {
                        SetZoom(m_view->AvailableWidth() / width);
                    }
                });
    view->addSeparator();
    m_rulers = view->addAction(QStringLiteral("&Rulers"));
    m_rulers->setObjectName(QStringLiteral("Rulers"));
    m_rulers->setCheckable(true);
    m_rulers->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Checking the item, whether by menu, shortcut or SetRulersVisible, comes back through
    // SetRulersVisible, which then saves and applies the state.
    connect(m_rulers, &QAction::toggled, this, &MainWindow::SetRulersVisible);
    QMenu* units = view->addMenu(QStringLiteral("Ruler &Units"));
    units->setObjectName(QStringLiteral("Units"));
    // Each unit item carries its index (0, 1 or 2) as data, which SetUnits compares to move the
    // check mark.
    m_unit_actions = new QActionGroup(this);
    const QString unit_names[] = {QStringLiteral("&Points"), QStringLiteral("&Inches"),
                                  QStringLiteral("&Millimetres")};
    for (int i = 0; i < 3; ++i) {
        QAction* action = units->addAction(unit_names[i]);
        action->setCheckable(true);
        action->setChecked(i == m_units);
        action->setData(i);
        m_unit_actions->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { SetUnits(i); });
    }

    // Rebuilt by UpdateState with one item per open document.
    m_window_menu = menuBar()->addMenu(QStringLiteral("&Window"));
    m_window_menu->setObjectName(QStringLiteral("Window"));

    // Left empty here; plug-ins find it by its object name.
    QMenu* extensions = menuBar()->addMenu(QStringLiteral("E&xtensions"));
    extensions->setObjectName(QStringLiteral("Extensions"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help"));
    help->addMenu(QStringLiteral("&Using Extensions"))
        ->setObjectName(QStringLiteral("UsingExtensions"));
    help->addMenu(QStringLiteral("&About Extensions"))
        ->setObjectName(QStringLiteral("AboutExtensions"));
}

bool MainWindow::OpenDocument(const std::string& path) {
    const QString shown = QString::fromStdString(path);
    // The absolute path is the document's identity, so "a.pdf" and the same file given by its full
    // path count as one document.
    const std::string absolute = QFileInfo(shown).absoluteFilePath().toStdString();
    // A document already open is shown again rather than opened twice.
    for (size_t i = 0; i < m_documents.size(); ++i) {
        if (m_documents[i].path == absolute) {
            Activate(i);
            return true;
        }
    }
    Document document;
    document.path = absolute;
    // A protected document is asked for its password until one opens it or the person gives up;
    // giving up is no error.
    std::string password;
    // The first try uses an empty password without asking. `wrong` is false for the first prompt
    // and true for every prompt after a typed password failed. Example: a wrong password makes the
    // second Open throw Password again, and the next dialog shows the wrong-password line.
    for (bool wrong = false; !document.renderer; wrong = true) {
        try {
            document.renderer = HostPageRenderer::Open(absolute, password);
        } catch (const HostError& e) {
            // Any failure other than a needed or wrong password ends the attempt with a message.
            if (e.code() != HostError::Code::Password) {
                report_error(QStringLiteral("The document %1 could not be opened.\n%2")
                                 .arg(shown, QString::fromStdString(e.what())));
                return false;
            }
            PasswordDialog dialog(QFileInfo(shown).fileName(), wrong, this);
            if (dialog.exec() != QDialog::Accepted) {
                return false;
            }
            password = dialog.Password().toStdString();
        }
    }
    // The page of the document losing focus is saved so Activate or CloseDocument can return to
    // it.
    if (!m_documents.empty()) {
        m_documents.back().page = m_page;
    }
    m_documents.push_back(std::move(document));
    m_page = 0;
    ShowActive();
    return true;
}

void MainWindow::Activate(size_t index) {
    // An index past the end, or the index of the active document, changes nothing.
    if (index >= m_documents.size() || index + 1 == m_documents.size()) {
        return;
    }
    m_documents.back().page = m_page;
    // Moves the chosen document to the end and keeps the others in order: [A, B, C] with
    // Activate(0) becomes [B, C, A], and A's saved page is restored.
    Document document = std::move(m_documents[index]);
    m_documents.erase(m_documents.begin() + static_cast<long>(index));
    m_page = document.page;
    m_documents.push_back(std::move(document));
    ShowActive();
}

void MainWindow::CloseDocument() {
    if (m_documents.empty()) {
        return;
    }
    m_documents.pop_back();
    // The newly active document resumes at its saved page. With none left, ShowActive clears the
    // view.
    m_page = m_documents.empty() ? 0 : m_documents.back().page;
    ShowActive();
}

std::optional<std::string> MainWindow::ActiveDocumentPath() const {
    if (m_documents.empty()) {
        return std::nullopt;
    }
    return m_documents.back().path;
}

int MainWindow::PageCount() const {
    // A count of 0 stands for "no document", and GoToPage relies on it.
    return m_documents.empty() ? 0 : m_documents.back().renderer->PageCount();
}

void MainWindow::SetZoom(double zoom) {
    // The zoom is saved and the page redrawn even when the clamped value did not change.
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    ProgramSettings().setValue(QStringLiteral("View/Zoom"), m_zoom);
    ShowActive();
}

void MainWindow::GoToPage(int page_index) {
    const int count = PageCount();
    if (count == 0) {
        return;
    }
    // Requests out of range land on the nearest page: -1 gives 0, and 12 in a 10-page document
    // gives 9. Only a real change redraws.
    const int page = std::clamp(page_index, 0, count - 1);
    if (page != m_page) {
        m_page = page;
        ShowActive();
    }
}

QMenu* MainWindow::FindMenu(const QString& name) const {
    // findChild searches all descendants, so submenus such as "UsingExtensions" under Help are
    // found too; the first match wins.
    return menuBar()->findChild<QMenu*>(name);
}

QAction* MainWindow::FindMenuItem(const QString& name) const {
    // Walks every menu under the menu bar, submenus included, and returns the first action with
    // that object name.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name) {
                return action;
            }
        }
    }
    return nullptr;
}

void MainWindow::SetUnits(int units) {
    m_units = std::clamp(units, 0, 2);
    ProgramSettings().setValue(QStringLiteral("View/Units"), m_units);
    // Keeps the check marks right when SetUnits is called from outside the menu.
    for (QAction* action : m_unit_actions->actions()) {
        action->setChecked(action->data().toInt() == m_units);
    }
    m_view->SetUnits(m_units);
}

void MainWindow::SetRulersVisible(bool visible) {
    // All the work happens on the pass where the states already match, so the setting and the view
    // are updated once per change.
    if (m_rulers->isChecked() != visible) {
        m_rulers->setChecked(visible); // calls back here through toggled
        return;
    }
    ProgramSettings().setValue(QStringLiteral("View/Rulers"), visible);
    m_view->SetRulersVisible(visible);
}

bool MainWindow::RulersVisible() const {
    return m_rulers->isChecked();
}

void MainWindow::ShowActive() {
    // With no document, a null renderer makes the view show nothing. Page and zoom changes also
    // pass through here, so ActiveDocumentChanged fires for them as well.
    m_view->ShowPage(m_documents.empty() ? nullptr : m_documents.back().renderer.get(), m_page,
                     m_zoom);
    UpdateState();
    emit ActiveDocumentChanged();
}

void MainWindow::UpdateState() {
    const bool open = !m_documents.empty();
    m_close->setEnabled(open);
    for (QAction* action : m_page_actions) {
        action->setEnabled(open);
    }
    if (open) {
        const QString name = QFileInfo(QString::fromStdString(m_documents.back().path)).fileName();
        setWindowTitle(QStringLiteral("%1 - Tessaril").arg(name));
        // Example: page index 2 of 10 at zoom 1.25 reads "Page 3 of 10    125%".
        m_page_label->setText(QStringLiteral("Page %1 of %2    %3%")
                                  .arg(m_page + 1)
                                  .arg(PageCount())
                                  .arg(std::lround(m_zoom * 100)));
    } else {
        setWindowTitle(QStringLiteral("Tessaril"));
        m_page_label->setText(QString());
    }
    // Rebuilt from scratch so the menu follows the current order: most recently active first, with
    // the active document checked.
    m_window_menu->clear();
    // Counting down with i-- > 0 visits size-1 down to 0 without wrapping the unsigned index.
    for (size_t i = m_documents.size(); i-- > 0;) {
        QAction* action = m_window_menu->addAction(
            QFileInfo(QString::fromStdString(m_documents[i].path)).fileName(), this,
            [this, path = m_documents[i].path] {
                for (size_t j = 0; j < m_documents.size(); ++j) {
                    if (m_documents[j].path == path) {
                        Activate(j);
                        return;
                    }
                }
            });
        action->setCheckable(true);
        action->setChecked(i + 1 == m_documents.size());
    }
    m_window_menu->setEnabled(open);
}

void MainWindow::ChooseAndOpen() {
    // Beside the document shown, else in the documents folder.
    const auto shown = ActiveDocumentPath();
    // With nothing open, an empty string is passed on.
    const QString folder = DialogStartFolder(
        shown ? QFileInfo(QString::fromStdString(*shown)).absolutePath().toStdString() : "");
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Open"), folder, QStringLiteral("PDF Files (*.pdf *.PDF)"));
    // Files open in the order chosen, so the last one ends up active, and each failure gets its
    // own message.
    for (const QString& file : files) {
        OpenDocument(file.toStdString());
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // One local PDF among the dragged URLs is enough to accept; otherwise the event is left
    // unaccepted.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && IsPdfName(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    // Remote and non-PDF URLs in the same drop are skipped.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && IsPdfName(url.toLocalFile())) {
            OpenDocument(url.toLocalFile().toStdString());
        }
    }
    event->acceptProposedAction();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Right and Space page forward, Left and Backspace page back, all clamped by GoToPage.
    case Qt::Key_Right:
    case Qt::Key_Space:
        GoToPage(m_page + 1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        GoToPage(m_page - 1);
        return;
    default:
        // Every other key gets the window's default handling.
        QMainWindow::keyPressEvent(event);
    }
}

} // namespace tessaril
