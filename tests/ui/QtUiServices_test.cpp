// SPDX-License-Identifier: AGPL-3.0-or-later
// The desktop's services: help pages and files handed to the desktop, and file dialog filters.

#include "QtUiServices.h"

#include "host/HeadlessApplication.h"
#include "support/EnvGuard.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QUrl>

#include <filesystem>

#include <stdlib.h>

namespace tessaril {

// Receives what would go to the desktop's default programs.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the slot, in arrival order; the test compares the whole list at the end.
    QList<QUrl> urls;
public slots:
    // The slot name must match the "Open" string given to QDesktopServices::setUrlHandler, which
    // invokes it by name for each file URL.
    void Open(const QUrl& url) { urls << url; }
};

class QtUiServicesTest : public QObject {
    Q_OBJECT
private slots:
    // The expected list holds three URLs: the empty topic opens index.html, the installed page
    // opens itself, the shell path opens as given, and the two refused topics add nothing.
    void HelpPagesAndFiles() {
        test::TempDir help;
        test::WriteFileBytes(help.file("index.html"), "<html></html>");
        test::WriteFileBytes(help.file("Passwords.htm"), "<html></html>");
        // The help folder comes from this variable; it is set before the services are built and
        // removed after the calls, so later code sees no help folder.
        setenv("TESSARIL_HELP_DIR", help.path().c_str(), 1);
        UrlCatcher catcher;
        // Routes every file URL to the catcher instead of a real desktop program, so nothing is
        // actually launched.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        HeadlessApplication app(nullptr);
        QtUiServices ui(app);
        QVERIFY(ui.ShowHelp(""));
        QVERIFY(ui.ShowHelp("Passwords.htm"));
        QVERIFY(!ui.ShowHelp("Security.htm"));  // not installed
        // A topic that climbs out of the help folder is refused even though it names an .html
        // file.
        QVERIFY(!ui.ShowHelp("../index.html")); // only pages of the help folder
        // Spaces and parentheses in the path must come through as a plain local file URL, as the
        // last expected entry shows.
        QVERIFY(ui.OpenWithShell("/tmp/out/TessarilProcessingLog (1).txt"));
        // The handler is removed before the comparison, because a failing QCOMPARE returns from
        // the slot and would leave it registered.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        unsetenv("TESSARIL_HELP_DIR");
        QCOMPARE(
            catcher.urls,
            (QList<QUrl>{
                QUrl::fromLocalFile(QString::fromStdString(help.file("index.html"))),
                QUrl::fromLocalFile(QString::fromStdString(help.file("Passwords.htm"))),
                QUrl::fromLocalFile(QStringLiteral("/tmp/out/TessarilProcessingLog (1).txt"))}));
        // App() must return the very application object given to the constructor, compared by
        // address.
        QCOMPARE(&ui.App(), static_cast<ApplicationServices*>(&app));
    }

    // Each filter string alternates label and pattern, split by "|" and closed by "||"; the cases
    // show "*.*" turning into "*", ";" separators into spaces, repeated patterns collapsing, and
    // an empty string giving no filters.
    void NameFilters() {
        const struct {
            const char* filter;
            QStringList expected;
        } cases[] = {
            {"Adobe Acrobat Files (*.pdf)|*.pdf||",
             {QStringLiteral("Adobe Acrobat Files (*.pdf)")}},
            {"Text Files (*.txt;*.csv)|*.txt; *.csv|All Files (*.*)|*.*||",
             {QStringLiteral("Text Files (*.txt *.csv)"), QStringLiteral("All Files (*)")}},
            // A pattern given twice for one label shows once.
            {"Tessaril Settings File (*.tessaril)|*.tessaril; *.tessaril|All Files (*.*)|*.*||",
             {QStringLiteral("Tessaril Settings File (*.tessaril)"),
              QStringLiteral("All Files (*)")}},
            {"CSV Password Output File (*.csv)|*.csv; *.csv|XML Password Output File "
             "(*.xml)|*.xml; *.xml|All Files (*.*)|*.*||",
             {QStringLiteral("CSV Password Output File (*.csv)"),
              QStringLiteral("XML Password Output File (*.xml)"), QStringLiteral("All Files (*)")}},
            {"", {}},
        };
        for (const auto& c : cases) {
            QCOMPARE(QtNameFilters(c.filter), c.expected);
        }
    }

    // A dialog opens in the folder asked for, else in the documents folder (else the home
    // folder), never in the program's working folder; a name with a folder opens there.
    void DialogsOpenInAFolderOfTheUser() {
        test::TempDir home;
        std::filesystem::create_directories(home.file("Documents"));
        std::filesystem::create_directories(home.file("work"));
        std::filesystem::create_directories(home.file("elsewhere"));
        const test::EnvGuard home_env("HOME", home.path());
        const test::EnvGuard config_env("XDG_CONFIG_HOME", home.file("config"));
        const QString cwd = QDir::currentPath();
        // The working folder moves to "work", which no case expects, so a dialog falling back to
        // it fails the check; it is restored at the end.
        QDir::setCurrent(QString::fromStdString(home.file("work")));
        const struct {
            const char* what;
            std::string folder;
            std::string initial_name;
            std::string expected;
        } cases[] = {
            {"asked", home.file("elsewhere"), "", home.file("elsewhere")},
            {"none asked", "", "Passwords", home.file("Documents")},
            {"missing", home.file("gone"), "", home.file("Documents")},
            {"name with a folder", "", home.file("elsewhere/Passwords.csv"),
             home.file("elsewhere")},
        };
        for (const auto& c : cases) {
            QFileDialog dialog;
            // Uses Qt's own dialog widget, so no platform dialog is involved and directory() reads
            // the widget's folder.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            FileDialogRequest request;
            request.folder = c.folder;
            request.initial_name = c.initial_name;
            // The "missing" case shows a folder that does not exist falls back to Documents, and a
            // folder inside initial_name is used when no folder is asked.
            PrepareFileDialog(dialog, request);
            QVERIFY2(dialog.directory().absolutePath() == QString::fromStdString(c.expected),
                     c.what);
        }
        // With Documents gone, the start folder for an empty request falls back to HOME itself.
        std::filesystem::remove_all(home.file("Documents"));
        QCOMPARE(DialogStartFolder(""), QString::fromStdString(home.path()));
        QDir::setCurrent(cwd);
    }
};

} // namespace tessaril

// Builds the main function that creates the Qt application and runs each private slot as a test.
QTEST_MAIN(tessaril::QtUiServicesTest)
#include "QtUiServices_test.moc"
