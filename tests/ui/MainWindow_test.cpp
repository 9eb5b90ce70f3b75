// SPDX-License-Identifier: AGPL-3.0-or-later
// The viewer window of the desktop program: opening documents, paging, zoom, rulers and their
// units, closing; with the plug-in loaded, pictures of the window, its menus and the toolbar.

#include "DesktopTestSupport.h"
#include "PageView.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <stdlib.h>

namespace tessaril {

// Tests the desktop viewer window with the scripted desktop from the test support header. Before
// each test `init` makes a new temporary directory and points XDG_CONFIG_HOME into it, so the
// program's settings (rulers, units) start empty and cannot leak between tests. Each test writes
// its PDFs with the fixture helpers, builds a test::Desktop, drives the window through its menu
// actions, key presses, drag and drop events and callbacks that answer modal dialogs, and checks
// the window's state and the errors it reported. The plug-in is loaded only for the screenshots.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> m_dir;

private slots:
    // QTest runs this before every test slot; TESSARIL_CONFIG_FILE is removed so no test starts
    // with it set.
    void init() {
        m_dir = std::make_unique<test::TempDir>();
        setenv("XDG_CONFIG_HOME", m_dir->file("config").c_str(), 1);
        unsetenv("TESSARIL_CONFIG_FILE");
    }
    // Runs after every test slot and drops that test's temporary directory object.
    void cleanup() { m_dir.reset(); }

    void OpensPagesZoomsAndCloses() {
        const std::string first = m_dir->file("three.pdf");
        test::WriteTextPdf(first, {"One", "Two", "Three"});
        const std::string second = m_dir->file("one.pdf");
        test::WritePdf(second, {{300, 400, 90, std::nullopt, {}}});
        test::Desktop desktop;
        MainWindow& window = desktop.window;
        QVERIFY(!window.ActiveDocumentPath());
        // With no document open, Close is disabled.
        QVERIFY(!window.FindMenuItem(QStringLiteral("Close"))->isEnabled());

        QVERIFY(window.OpenDocument(first));
        QCOMPARE(window.ActiveDocumentPath(), std::optional<std::string>(first));
        QCOMPARE(window.PageCount(), 3);
        QCOMPARE(window.windowTitle(), QStringLiteral("three.pdf - Tessaril"));
        window.FindMenuItem(QStringLiteral("NextPage"))->trigger();
        window.FindMenuItem(QStringLiteral("NextPage"))->trigger();
        window.FindMenuItem(QStringLiteral("NextPage"))->trigger();
        // Pages count from 0: the first two NextPage steps go 0 to 1 to 2, the third stays on 2,
        // the last of three.
        QCOMPARE(window.CurrentPage(), 2); // stops at the last page
        window.FindMenuItem(QStringLiteral("FirstPage"))->trigger();
        QCOMPARE(window.CurrentPage(), 0);

        window.SetZoom(1.0);
        const QSize page = window.View()->Canvas()->PageRect().size();
        // At zoom 1.0 the page rectangle is 612 by 792 pixels.
        QCOMPARE(page, QSize(612, 792));
        window.FindMenuItem(QStringLiteral("ZoomIn"))->trigger();
        // One ZoomIn step from 1.0 gives a width of 765, which is 612 × 1.25.
        QCOMPARE(window.View()->Canvas()->PageRect().width(), 765);

        // A second document becomes the active one; its page is drawn as displayed (rotated).
        QVERIFY(window.OpenDocument(second));
        QCOMPARE(window.ActiveDocumentPath(), std::optional<std::string>(second));
        window.SetZoom(1.0);
        QCOMPARE(window.View()->Canvas()->PageRect().size(), QSize(400, 300));
        // Closing the active second document makes the first one active again.
        window.FindMenuItem(QStringLiteral("Close"))->trigger();
        QCOMPARE(window.ActiveDocumentPath(), std::optional<std::string>(first));
        window.CloseDocument();
        QVERIFY(!window.ActiveDocumentPath());
        QVERIFY(desktop.errors.empty());
    }

    void RefusesWhatDoesNotOpen() {
        const std::string junk = m_dir->file("junk.pdf");
        test::WriteFileBytes(junk, "not a PDF");
        test::Desktop desktop;
        for (const std::string& path : {junk, m_dir->file("missing.pdf")}) {
            QVERIFY(!desktop.window.OpenDocument(path));
        }
        // One error per refused path; only the first message's text is checked.
        QCOMPARE(desktop.errors.size(), size_t{2});
        QVERIFY(desktop.errors[0].find("not a PDF document") != std::string::npos);
        QVERIFY(!desktop.window.ActiveDocumentPath());
    }

    // A secured copy opens through the password prompt with either of its passwords; a wrong
    // one is asked again with a note, Cancel opens nothing and shows no message.
    void OpensProtectedDocumentsThroughThePasswordPrompt() {
        // The file name and the open password both contain a non-ASCII letter, so both go through
        // the prompt and the title as Unicode.
        const std::string locked = m_dir->file("Payslip M\u00fcller.pdf");
        test::FixtureOptions options;
        options.user_password = "M\u00fcller-1987";
        options.owner_password = "owner pw";
        test::WriteTextPdf(locked, {"Payslip of J\u00fcrgen M\u00fcller, March"}, options);
        const QString user = QString::fromStdString(options.user_password);
        const QString owner = QString::fromStdString(options.owner_password);
        const QString prompt = QStringLiteral(
            "\u201CPayslip M\u00fcller.pdf\u201D is protected. Enter its password to open it:");
        // Each case lists the answers in the order the prompts show; nullopt presses Cancel.
        const struct Case {
            const char* name;
            std::vector<std::optional<QString>> answers; // in turn; nothing: Cancel
            bool opens;
        } cases[] = {
            {"cancelled", {std::nullopt}, false},
            {"a wrong one, then cancelled", {QStringLiteral("wrong"), std::nullopt}, false},
            {"wrong twice, then the open password",
             {QStringLiteral("wrong"), QStringLiteral("M\u00fcller-1988"), user},
             true},
            {"the permissions password", {owner}, true},
        };
        // A fresh desktop per case, so no document or prompt state carries over.
        for (const Case& c : cases) {
            test::Desktop desktop;
            desktop.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&desktop.window));
            std::vector<QString> titles;
            std::vector<QString> prompts;
            std::vector<bool> wrong_notes;
            // Shared by reference with the callback: it counts the prompts answered so far and
            // picks the next answer.
            size_t next = 0;
            // A named std::function so the callback can arm itself again for the next prompt; its
            // by-reference captures stay valid because OpenDocument returns within the same loop
            // pass.
            std::function<void(QWidget*)> answer = [&](QWidget* shown) {
                auto* dialog = static_cast<QDialog*>(shown);
                titles.push_back(dialog->windowTitle());
                prompts.push_back(dialog->findChild<QLabel*>(QStringLiteral("Prompt"))->text());
                wrong_notes.push_back(
                    dialog->findChild<QLabel*>(QStringLiteral("WrongPassword"))->isVisible());
                test::SaveScreenshot(*dialog, wrong_notes.back()
                                                  ? QStringLiteral("password-dialog-wrong")
                                                  : QStringLiteral("password-dialog"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                const std::optional<QString> given = c.answers.at(next++);
                // Armed again before OK or Cancel, and only while answers remain, so a watcher is
                // already waiting when the next prompt shows.
                if (next < c.answers.size()) {
                    test::WhenModalShows(QStringLiteral("PasswordDialog"), answer);
                }
                if (!given) {
                    buttons->button(QDialogButtonBox::Cancel)->click();
                    return;
                }
                // Typed: keyClicks takes only ASCII.
                dialog->findChild<QLineEdit*>(QStringLiteral("Password"))->insert(*given);
                buttons->button(QDialogButtonBox::Ok)->click();
            };
            test::WhenModalShows(QStringLiteral("PasswordDialog"), answer);
            QCOMPARE(desktop.window.OpenDocument(locked), c.opens);
            // Every scripted answer was used: there were as many prompts as answers.
            QCOMPARE(next, c.answers.size());
            QCOMPARE(titles, std::vector<QString>(c.answers.size(), QStringLiteral("Password")));
            QCOMPARE(prompts, std::vector<QString>(c.answers.size(), prompt));
            // The first prompt has no wrong-password note; each later one shows it.
            std::vector<bool> expected_notes(c.answers.size(), true);
            expected_notes.front() = false;
            QCOMPARE(wrong_notes, expected_notes);
            // Neither cancelling nor a wrong password produces an error message.
            QVERIFY2(desktop.errors.empty(), c.name);
            if (!c.opens) {
                QVERIFY2(!desktop.window.ActiveDocumentPath(), c.name);
                // When nothing opens, the title stays the bare program name.
                QCOMPARE(desktop.window.windowTitle(), QStringLiteral("Tessaril"));
                continue;
            }
            QCOMPARE(desktop.window.ActiveDocumentPath(), std::optional<std::string>(locked));
            QCOMPARE(desktop.window.PageCount(), 1);
            PageCanvas* canvas = desktop.window.View()->Canvas();
            const QImage page = canvas->grab(canvas->PageRect()).toImage();
            // Counts pixels with a gray value below 0x80; more than 100 of them means the text was
            // drawn.
            int dark = 0;
            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x) {
                    dark += qGray(page.pixel(x, y)) < 0x80 ? 1 : 0;
                }
            }
            QVERIFY2(dark > 100, c.name); // the text is drawn
            QTest::qWait(50); // the status bar lays out its new page count, as a person sees it
            test::SaveScreenshot(desktop.window, QStringLiteral("protected-document-open"));
        }
    }

    void OpensDroppedPdfs() {
        const std::string pdf = m_dir->file("Dropped.PDF");
        test::WriteTextPdf(pdf, {"Dropped"});
        test::Desktop desktop;
        desktop.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop.window));
        QMimeData data;
        // One of the two URLs is a PDF with an upper-case extension, the other a text file.
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pdf)),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
        // The events are sent straight to the window instead of simulating a real drag.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&desktop.window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&desktop.window, &drop);
        QCOMPARE(desktop.window.ActiveDocumentPath(), std::optional<std::string>(pdf));
    }

    // Ctrl+R shows the rulers; both they and the units are kept in the program's settings.
    void RulersAndUnitsPersist() {
        {
            // Scoped so this desktop is destroyed before `again` is built, which then sees only
            // what the program kept in its settings.
            test::Desktop desktop;
            desktop.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&desktop.window));
            QVERIFY(!desktop.window.RulersVisible());
            QTest::keyClick(&desktop.window, Qt::Key_R, Qt::ControlModifier);
            QVERIFY(desktop.window.RulersVisible());
            QVERIFY(desktop.window.View()->RulersVisible());
            desktop.window.SetUnits(UnitsMillimetres);
            // Setting the units on the window also sets the application's preference.
            QCOMPARE(desktop.app.UnitsPreference(), static_cast<int>(UnitsMillimetres));
        }
        test::Desktop again;
        QVERIFY(again.window.RulersVisible());
        QCOMPARE(again.window.Units(), static_cast<int>(UnitsMillimetres));
        // The units are kept under View/Units in the settings file, which lies in the temporary
        // config folder set in init.
        QCOMPARE(QSettings(QStringLiteral("Quillmark"), QStringLiteral("tessaril-gui"))
                     .value(QStringLiteral("View/Units"))
                     .toInt(),
                 2);
    }

    // Pictures of the program with the plug-in: the window with a document, its menus and the
    // toolbar (only when TESSARIL_SCREENSHOT_DIR asks for them).
    void Screenshots() {
        // Without the variable SaveScreenshot would save nothing, so the test is skipped.
        if (!std::getenv("TESSARIL_SCREENSHOT_DIR")) {
            QSKIP("TESSARIL_SCREENSHOT_DIR is not set");
        }
        const std::string pdf = m_dir->file("Invoice 2024-117.pdf");
        test::WriteTextPdf(pdf,
                           {"Invoice 2024-117\n\nCustomer: Example Ltd.\nAmount due: 1,250.00 EUR"
                            "\n\nPayment within 30 days.",
                            "Page two"});
        test::Desktop desktop;
        // When loading fails, the host's last error becomes the failure message.
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        desktop.window.resize(900, 700);
        desktop.window.SetUnits(UnitsMillimetres);
        desktop.window.SetRulersVisible(true);
        desktop.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop.window));
        QVERIFY(desktop.window.OpenDocument(pdf));
        desktop.window.SetZoom(1.0);
        // The short wait lets the window lay out and paint before it is grabbed.
        QTest::qWait(50);
        test::SaveScreenshot(desktop.window, QStringLiteral("main-window"));
        // The README's picture: the same window at a size that suits a page of text.
        desktop.window.grab()
            .scaledToWidth(640, Qt::SmoothTransformation)
            .save(QString::fromLocal8Bit(std::getenv("TESSARIL_SCREENSHOT_DIR")) +
                  QStringLiteral("/main-window-small.png"));
        auto* toolbar = desktop.window.findChild<QToolBar*>(QStringLiteral("QLMK:TessarilToolbar"));
        test::SaveScreenshot(*toolbar, QStringLiteral("toolbar"));
        for (const char* name :
             {"File", "View", "Extensions", "Help", "UsingExtensions", "AboutExtensions"}) {
            QMenu* menu = desktop.window.FindMenu(QString::fromLatin1(name));
            // A menu that has never been shown is given its size before the picture is taken.
            menu->adjustSize();
            test::SaveScreenshot(*menu, QStringLiteral("menu-%1").arg(QString::fromLatin1(name)));
        }
    }
};

} // namespace tessaril

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed for
// the Q_OBJECT class in this file.
QTEST_MAIN(tessaril::MainWindowTest)
#include "MainWindow_test.moc"
