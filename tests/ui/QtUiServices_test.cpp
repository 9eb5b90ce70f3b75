// The desktop's services: help pages and files handed to the desktop, and file dialog filters.

#include "ui/QtUiServices.h"

#include "host/HeadlessApplication.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <stdlib.h>

namespace tessaril {

// Receives what would go to the desktop's default programs.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

class QtUiServicesTest : public QObject {
    Q_OBJECT
private slots:
    void HelpPagesAndFiles() {
        test::TempDir help;
        test::WriteFileBytes(help.file("index.html"), "<html></html>");
        test::WriteFileBytes(help.file("Passwords.htm"), "<html></html>");
        setenv("TESSARIL_HELP_DIR", help.path().c_str(), 1);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        HeadlessApplication app(nullptr);
        QtUiServices ui(app);
        QVERIFY(ui.ShowHelp(""));
        QVERIFY(ui.ShowHelp("Passwords.htm"));
        QVERIFY(!ui.ShowHelp("Security.htm"));  // not installed
        QVERIFY(!ui.ShowHelp("../index.html")); // only pages of the help folder
        QVERIFY(ui.OpenWithShell("/tmp/out/TessarilProcessingLog (1).txt"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        unsetenv("TESSARIL_HELP_DIR");
        QCOMPARE(
            catcher.urls,
            (QList<QUrl>{
                QUrl::fromLocalFile(QString::fromStdString(help.file("index.html"))),
                QUrl::fromLocalFile(QString::fromStdString(help.file("Passwords.htm"))),
                QUrl::fromLocalFile(QStringLiteral("/tmp/out/TessarilProcessingLog (1).txt"))}));
        QCOMPARE(&ui.App(), static_cast<ApplicationServices*>(&app));
    }

    void NameFilters() {
        const struct {
            const char* filter;
            QStringList expected;
        } cases[] = {
            {"Adobe Acrobat Files (*.pdf)|*.pdf||",
             {QStringLiteral("Adobe Acrobat Files (*.pdf)")}},
            {"Text Files (*.txt;*.csv)|*.txt; *.csv|All Files (*.*)|*.*||",
             {QStringLiteral("Text Files (*.txt *.csv)"), QStringLiteral("All Files (*)")}},
            {"", {}},
        };
        for (const auto& c : cases) {
            QCOMPARE(QtNameFilters(c.filter), c.expected);
        }
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::QtUiServicesTest)
#include "QtUiServices_test.moc"
