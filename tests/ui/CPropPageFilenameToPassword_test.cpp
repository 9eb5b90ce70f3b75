// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageFilenameToPassword.h"

#include "MethodPageTestServices.h"
#include "passwords/FileTable.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace tessaril {

using test::ReadFileBytes;
using test::ScriptedServices;
using test::TempDir;
using test::WriteFileBytes;

namespace {

// The filter passed to both the open and the save dialog: description and pattern pairs separated
// by |, ending in ||, offering csv, txt and all files.
const char kFilter[] = "Comma-Separated Values File (*.csv)|*.csv|Tab-delimited Text File "
                       "(*.txt)|*.txt|All Files (*.*)|*.*||";

// A page on `settings`, initialised and active as the sheet leaves it when the tab is chosen.
struct OpenPage {
    // Declared before page, which is constructed from it; members are built in declaration order.
    ScriptedServices services;
    CPropPageFilenameToPassword page{services};
    QPlainTextEdit* box = nullptr;

    explicit OpenPage(JobSettings& settings) {
        page.SetSettings(&settings);
        page.resize(600, 420);
        page.show();
        page.EnsureInitialised();
        page.OnSetActive();
        box = page.findChild<QPlainTextEdit*>(QStringLiteral("FilenameTable"));
    }
    void Click(const char* button) {
        QTest::mouseClick(page.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
};

} // namespace

class CPropPageFilenameToPasswordTest : public QObject {
    Q_OBJECT
private slots:
    // The box shows the table sorted by key, one line per entry with a newline after each. A key
    // holding a comma is shown in quotes.
    void ShowsTheTableOnEveryActivation() {
        JobSettings settings;
        settings.Security.FileMapping = {{"smith, john.pdf", "pw"}, {"document1.pdf", "6142Tmob"}};
        OpenPage p(settings);
        QVERIFY(p.box);
        QCOMPARE(p.page.Caption(), QStringLiteral("Filename-to-Password Table"));
        QCOMPARE(p.box->toPlainText(),
                 QStringLiteral("document1.pdf, 6142Tmob\n\"smith, john.pdf\", pw\n"));
        // A table changed elsewhere (Load Settings on the General page) shows on the next visit.
        settings.Security.FileMapping = {{"a.pdf", "1"}};
        // Leaving stores the box again, which replaces the a.pdf table just set. The b.pdf table
        // set afterwards is what the next OnSetActive must show.
        p.page.OnKillActive();
        settings.Security.FileMapping = {{"b.pdf", "2"}};
        p.page.OnSetActive();
        // TableText holds the same content with CR LF line ends.
        QCOMPARE(p.page.TableText(), std::string("b.pdf, 2\r\n"));
    }

    // Each row is the text typed into the box and the table expected after leaving, flattened as
    // key, password, key, password.
    void LeavingReadsTheText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("table"); // key, password, key, password...
        // Keys are folded to lower case and the space after the comma is optional, so both lines
        // give the one key document1.pdf.
        QTest::newRow("capitals and spacing give one entry")
            << "Document1.pdf, 6142Tmob\nDOCUMENT1.PDF,6142Tmob"
            << QStringList{"document1.pdf", "6142Tmob"};
        QTest::newRow("quoted name with a comma")
            << "\"Smith, John.pdf\", pw" << QStringList{"smith, john.pdf", "pw"};
        // Blank lines, and lines without a non-blank password, store nothing.
        QTest::newRow("incomplete lines dropped") << "a.pdf\nb.pdf,\nc.pdf,   \n\n"
                                                  << QStringList{};
        QTest::newRow("third field ignored") << "a.pdf, one, two" << QStringList{"a.pdf", "one"};
        QTest::newRow("a tab is no separator") << "a.pdf\tpw" << QStringList{};
        QTest::newRow("a path is one name")
            << "C:\\Docs\\a.pdf, pw" << QStringList{"c:\\docs\\a.pdf", "pw"};
        // q1:a.pdf and q1_a.pdf stay two keys in the table, although the load warnings below say
        // they match the same documents.
        QTest::newRow("names the key rule makes one stay apart")
            << "q1:a.pdf, one\nq1_a.pdf, two" << QStringList{"q1:a.pdf", "one", "q1_a.pdf", "two"};
        // The precomposed and the decomposed spelling of the umlaut give one key, stored in
        // precomposed form. The later line's password wins.
        QTest::newRow("one name in two Unicode forms")
            << "M\u00FCller.pdf, one\nMu\u0308ller.pdf, two"
            << QStringList{"m\u00FCller.pdf", "two"};
        QTest::newRow("the later line wins")
            << "a.pdf, one\nA.pdf, two" << QStringList{"a.pdf", "two"};
    }
    void LeavingReadsTheText() {
        QFETCH(QString, typed);
        QFETCH(QStringList, table);
        JobSettings settings;
        settings.Security.FileMapping = {{"old.pdf", "old"}};
        OpenPage p(settings);
        p.box->setPlainText(typed);
        QVERIFY(p.page.OnKillActive());
        FileMappingTable expected;
        // The check i + 1 < size stops at the last full pair, so an empty list builds an empty
        // table.
        for (int i = 0; i + 1 < table.size(); i += 2) {
            expected[table[i].toStdString()] = table[i + 1].toStdString();
        }
        QCOMPARE(settings.Security.FileMapping, expected);
        // The next visit shows the table as stored: invalid lines are gone.
        p.page.OnSetActive();
        // The next visit shows FormatFileTable of the stored table, so dropped lines do not come
        // back.
        QCOMPARE(p.page.TableText(), FormatFileTable(expected));
    }

    void OkReadsTheText() {
        JobSettings settings;
        OpenPage p(settings);
        p.box->setPlainText(QStringLiteral("x.pdf, 1"));
        // OnOK reads the box into the record just as leaving does.
        p.page.OnOK();
        QCOMPARE(settings.Security.FileMapping, (FileMappingTable{{"x.pdf", "1"}}));
    }

    // Each row gives the box before loading, the file's raw bytes, the box after, and the expected
    // warning lines. An empty warning means no alert at all.
    void LoadFromFileAddsItsLines_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("warning"); // the lines to check, after the file's name
        QTest::newRow("after the shown table")
            << "a.pdf, 1\n"
            << QByteArray("  b.pdf, 2 \r\n\r\n\t\r\nc.pdf,3\r\n") << "a.pdf, 1\nb.pdf, 2\nc.pdf,3"
            << "Line 1: the white space around the password was removed.";
        QTest::newRow("blank lines in the box cleaned up")
            << "a.pdf, 1\n\n  \n\nz.pdf, 9\n"
            << QByteArray("b.pdf, 2") << "a.pdf, 1\nz.pdf, 9\nb.pdf, 2"
            << "";
        QTest::newRow("last typed line without a break")
            << "a.pdf, 1" << QByteArray("b.pdf, 2\n") << "a.pdf, 1\nb.pdf, 2"
            << "";
        // The three bytes before the first name do not reach the box. The tab line is kept as text
        // with no warning, though leaving would drop it.
        QTest::newRow("into an empty box") << ""
                                           << QByteArray("\xEF\xBB\xBF"
                                                         "b.pdf\tpw\n")
                                           << "b.pdf\tpw"
                                           << "";
        QTest::newRow("a header, a name twice and names of one key")
            << ""
            << QByteArray("File name,Password\r\nq1:a.pdf, one\r\n\r\nq1_a.pdf, two\r\n"
                          "Q1:A.PDF, three\r\n")
            << "File name,Password\nq1:a.pdf, one\nq1_a.pdf, two\nQ1:A.PDF, three"
            << "Line 1 looks like a column header, not a file name and its password (\"File "
               "name,Password\"); it was stored as an entry. Remove it from the table if it is a "
               "header.\n"
               "Line 5: the file name \"Q1:A.PDF\" is also on line 2; the password of line 5 is "
               "used.\n"
               "Lines 4 and 5: the file names \"q1_a.pdf\" and \"Q1:A.PDF\" match the same "
               "documents; their passwords differ, so such a document gets no password from the "
               "table.";
    }
    void LoadFromFileAddsItsLines() {
        QFETCH(QString, before);
        QFETCH(QByteArray, file);
        QFETCH(QString, after);
        QFETCH(QString, warning);
        TempDir dir;
        const std::string path = dir.file("table.txt");
        WriteFileBytes(path, file.toStdString());
        JobSettings settings;
        settings.Security.FileMapping = {{"kept.pdf", "k"}};
        OpenPage p(settings);
        p.box->setPlainText(before);
        // The scripted open dialog answers the next request with this path.
        p.services.AnswerOpenWith({path});
        p.Click("LoadFromFile");
        QCOMPARE(p.box->toPlainText(), after);
        QCOMPARE(p.services.open_requests.size(), size_t(1));
        QCOMPARE(p.services.open_requests[0].filter, std::string(kFilter));
        QCOMPARE(p.services.open_requests[0].default_extension, std::string("txt"));
        QCOMPARE(p.services.open_requests[0].multiple, false);
        // All warnings for one file come in a single alert: a heading naming the path, then the
        // row's lines.
        if (warning.isEmpty()) {
            QVERIFY(p.services.app.alerts.empty());
        } else {
            QCOMPARE(p.services.app.alerts,
                     std::vector<std::string>{"Check these lines of " + path + ":\n" +
                                              warning.toStdString()});
        }
        // Only leaving the page changes the table.
        QCOMPARE(settings.Security.FileMapping, (FileMappingTable{{"kept.pdf", "k"}}));
    }

    // A Latin-1 export loads with U+FFFD in place of its letters, and the page says so.
    void LoadFromFileNamesLinesThatAreNotUtf8() {
        TempDir dir;
        const std::string path = dir.file("latin1.txt");
        // The two bytes in the first name are not UTF-8 and each becomes one U+FFFD. The alert
        // counts the affected lines, here 1.
        WriteFileBytes(path, "Gr\xFC\xDF"
                             "e.pdf, pw\r\nok.pdf, 1\r\n");
        JobSettings settings;
        OpenPage p(settings);
        p.services.AnswerOpenWith({path});
        p.Click("LoadFromFile");
        QCOMPARE(p.box->toPlainText(), QStringLiteral("Gr\uFFFD\uFFFDe.pdf, pw\nok.pdf, 1"));
        QCOMPARE(p.services.app.alerts,
                 std::vector<std::string>{
                     "1 line of " + path +
                     " held bytes that are not UTF-8 and were read as the replacement character "
                     "U+FFFD; save the file as UTF-8 and load it again."});
    }

    void LoadFromFileFailures() {
        TempDir dir;
        JobSettings settings;
        OpenPage p(settings);
        p.box->setPlainText(QStringLiteral("a.pdf, 1"));
        // Three answers serve three clicks: a cancelled dialog, a missing file and a folder.
        // Cancelling is silent. The other two each raise the same alert and leave the box as it
        // was.
        p.services.AnswerOpenWith({std::nullopt, dir.file("missing.csv"), dir.path()});
        for (int i = 0; i < 3; ++i) {
            p.Click("LoadFromFile");
        }
        QCOMPARE(p.box->toPlainText(), QStringLiteral("a.pdf, 1"));
        QCOMPARE(p.services.app.alerts,
                 (std::vector<std::string>{"Cannot open input file.", "Cannot open input file."}));
    }

    void PasteAddsTheClipboardOnANewLine_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        // Pasted text is cleaned like a loaded file: lines trimmed, blank lines dropped, CR LF
        // turned into newline. It is placed on a new line after the box's existing text.
        QTest::newRow("after the shown table") << "a.pdf, 1\n"
                                               << "  b.pdf, 2\r\n\r\n  \r\nc.pdf, 3\r\n\r\n"
                                               << "a.pdf, 1\nb.pdf, 2\nc.pdf, 3";
        QTest::newRow("after a line without a break") << "a.pdf, 1"
                                                      << "b.pdf, 2"
                                                      << "a.pdf, 1\nb.pdf, 2";
        // With an empty clipboard, the box's trailing blank lines still collapse to a single line
        // break.
        QTest::newRow("empty clipboard") << "a.pdf, 1\n\n\n"
                                         << ""
                                         << "a.pdf, 1\n";
    }
    void PasteAddsTheClipboardOnANewLine() {
        QFETCH(QString, before);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        JobSettings settings;
        OpenPage p(settings);
        p.box->setPlainText(before);
        p.services.clipboard = clipboard.toStdString();
        p.Click("Paste");
        QCOMPARE(p.box->toPlainText(), after);
        // Pasting only edits the box; the record stays empty until the page is left.
        QVERIFY(settings.Security.FileMapping.empty());
    }

    void SaveToFileWritesTheText() {
        TempDir dir;
        const std::string path = dir.file("saved.txt");
        JobSettings settings;
        settings.Security.FileMapping = {{"a.pdf", "1"}, {"smith, john.pdf", "2"}};
        OpenPage p(settings);
        // appendPlainText starts a new paragraph after the table's trailing newline, leaving a
        // blank line before the invalid line.
        p.box->appendPlainText(QStringLiteral("not a valid line"));
        p.services.save_answers = {path};
        p.Click("SaveToFile");
        // The box is written as shown, blank and invalid lines included, with CR LF line ends and
        // no final line break.
        QCOMPARE(ReadFileBytes(path),
                 std::string("a.pdf, 1\r\n\"smith, john.pdf\", 2\r\n\r\nnot a valid line"));
        QCOMPARE(p.services.save_requests.size(), size_t(1));
        const FileDialogRequest& request = p.services.save_requests[0];
        QCOMPARE(request.initial_name, std::string("Files-to-Password Mapping Table"));
        QCOMPARE(request.filter, std::string(kFilter));
        QCOMPARE(request.default_extension, std::string("txt"));
        QVERIFY(p.services.app.alerts.empty());
        // What was saved loads back as it was.
        p.box->clear();
        p.services.AnswerOpenWith({path});
        p.Click("LoadFromFile");
        QCOMPARE(p.box->toPlainText(),
                 QStringLiteral("a.pdf, 1\n\"smith, john.pdf\", 2\nnot a valid line"));
    }

    void SaveToFileFailures() {
        TempDir dir;
        JobSettings settings;
        OpenPage p(settings);
        // A cancelled save is silent. A path inside a folder that does not exist raises the
        // create-file alert.
        p.services.save_answers = {std::nullopt, dir.file("no/such/folder/t.txt")};
        p.Click("SaveToFile");
        QVERIFY(p.services.app.alerts.empty());
        p.Click("SaveToFile");
        QCOMPARE(p.services.app.alerts,
                 std::vector<std::string>{
                     "Can't create output file. Please specify a different file name or folder."});
    }

    // A three-entry table fills the box. The example label and the three button widths are checked
    // before the screenshot is saved.
    void Texts() {
        JobSettings settings;
        settings.Security.FileMapping = {{"document1.pdf", "6142Tmob"},
                                         {"document2.pdf", "R7ZD46wN"},
                                         {"document3.pdf", "HMZ5194-k607"}};
        OpenPage p(settings);
        QStringList labels;
        for (auto* label : p.page.findChildren<QLabel*>()) {
            labels << label->text();
        }
        QVERIFY(labels.contains(QStringLiteral("Type comma-separated filenames and corresponding "
                                               "passwords on separate lines. For example:")));
        QVERIFY(labels.contains(QStringLiteral(
            "Document1.pdf, 6142Tmob\nDocument2.pdf, R7ZD46wN\nDocument3.pdf, HMZ5194-k607")));
        for (const char* name : {"LoadFromFile", "Paste", "SaveToFile"}) {
            auto* button = p.page.findChild<QPushButton*>(QLatin1String(name));
            QVERIFY(button && button->width() >= button->sizeHint().width());
        }
        test::SaveScreenshot(p.page, QStringLiteral("page-filename-to-password-table"));
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CPropPageFilenameToPasswordTest)
#include "CPropPageFilenameToPassword_test.moc"
