// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageKeywordToPassword.h"

#include "MethodPageTestServices.h"
#include "support/TestSupport.h"
#include "util/TextConv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <map>

namespace tessaril {

using test::ReadFileBytes;
using test::ScriptedServices;
using test::TempDir;
using test::WriteFileBytes;

namespace {

using Table = std::map<std::u16string, std::u16string>;

// Filter shared by the Load and Save dialogs: pairs of description and pattern separated by "|"
// and closed by "||". The Browse dialog expects a different first description, so this string
// cannot be reused there.
const char kLoadFilter[] =
    "Comma-delimited Text File (*.csv)|*.csv|Text File (*.txt)|*.txt|All Files (*.*)|*.*||";

// Opens a page on a given settings record and keeps pointers to the controls it finds by object
// name. The services member is declared before the page so that it is constructed first, since the
// page is built with a reference to it.
struct OpenPage {
    ScriptedServices services;
    CPropPageKeywordToPassword page{services};
    QPlainTextEdit* box = nullptr;
    QCheckBox* dynamic = nullptr;
    QLineEdit* path = nullptr;

    // The record is attached before the page is shown, initialised and activated, so activation
    // fills the controls from it. The lookups run last, and findChild leaves a pointer null when
    // no child has that name; ShowsTheSortedTable checks this.
    explicit OpenPage(JobSettings& settings) {
        page.SetSettings(&settings);
        page.resize(600, 460);
        page.show();
        page.EnsureInitialised();
        page.OnSetActive();
        box = page.findChild<QPlainTextEdit*>(QStringLiteral("KeywordTable"));
        dynamic = page.findChild<QCheckBox*>(QStringLiteral("DynamicLoad"));
        path = page.findChild<QLineEdit*>(QStringLiteral("CsvPath"));
    }
    QPushButton* Button(const char* name) {
        return page.findChild<QPushButton*>(QLatin1String(name));
    }
    // Clicks through QTest rather than calling click(), so a disabled button ignores the click as
    // a user's would.
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Enabled states of: table, Load, Paste, Save, path, Browse.
    QList<bool> States() {
        // The order here fixes the meaning of each position in the expected lists of
        // TheOptionSwitchesTheControls.
        return {box->isEnabled(),
                Button("LoadFromFile")->isEnabled(),
                Button("Paste")->isEnabled(),
                Button("SaveToFile")->isEnabled(),
                path->isEnabled(),
                Button("Browse")->isEnabled()};
    }
};

} // namespace

class CPropPageKeywordToPasswordTest : public QObject {
    Q_OBJECT
private slots:
    // The keywords are given out of order. The expected text puts the quoted "Smith, John" line
    // first, which fits ordering by the written line, where a quote sorts before a digit. A
    // keyword holding a comma is written in quotes; the password is not.
    void ShowsTheSortedTable() {
        JobSettings settings;
        settings.KeywordToPassword.Keywords = {
            {u"509-22-9876", u"R7ZD46wN"}, {u"Smith, John", u"pw"}, {u"503-24-1234", u"6142Tmob"}};
        OpenPage p(settings);
        QVERIFY(p.box && p.dynamic && p.path);
        QCOMPARE(p.page.Caption(), QStringLiteral("Keyword-to-Password Method"));
        // The box uses "\n" between lines while TableText ends every line, including the last,
        // with "\r".
        QCOMPARE(p.box->toPlainText(), QStringLiteral("\"Smith, John\", pw\n503-24-1234, "
                                                      "6142Tmob\n509-22-9876, R7ZD46wN\n"));
        QCOMPARE(p.page.TableText(), u"\"Smith, John\", pw\r503-24-1234, 6142Tmob\r"
                                     u"509-22-9876, R7ZD46wN\r");
    }

    // Only an existing regular file is shown as a bare path. A missing file, an empty path and a
    // folder each get the "FILE IS MISSING: " prefix. For the empty path, only the prefix is
    // shown.
    void PathBoxShowsTheFileOrThatItIsMissing() {
        TempDir dir;
        const std::string existing = dir.file("keys.csv");
        WriteFileBytes(existing, "k, p\n");
        struct Case {
            std::string path;
            QString shown;
        } cases[] = {
            {existing, QString::fromStdString(existing)},
            {dir.file("gone.csv"),
             QStringLiteral("FILE IS MISSING: ") + QString::fromStdString(dir.file("gone.csv"))},
            {"", QStringLiteral("FILE IS MISSING: ")},
            {dir.path(), QStringLiteral("FILE IS MISSING: ") + QString::fromStdString(dir.path())},
        };
        for (const Case& c : cases) {
            JobSettings settings;
            settings.KeywordToPasswordCSVFile = Utf8ToUtf16(c.path);
            OpenPage p(settings);
            QCOMPARE(p.path->text(), c.shown);
            QVERIFY(p.path->isReadOnly());
        }
    }

    // Turning dynamic loading on disables the table and its three buttons and enables the path and
    // Browse. Turning it off does the reverse. The checkbox only switches controls; the record
    // changes when the page is left.
    void TheOptionSwitchesTheControls() {
        JobSettings settings;
        settings.AlwaysLoadKeywordToPasswordTableFromCSV = true;
        OpenPage p(settings);
        QVERIFY(p.dynamic->isChecked());
        QCOMPARE(p.States(), (QList<bool>{false, false, false, false, true, true}));
        QTest::mouseClick(p.dynamic, Qt::LeftButton);
        QCOMPARE(p.States(), (QList<bool>{true, true, true, true, false, false}));
        // A click changes nothing in the record.
        QCOMPARE(settings.AlwaysLoadKeywordToPasswordTableFromCSV, true);
        QTest::mouseClick(p.dynamic, Qt::LeftButton);
        QCOMPARE(p.States(), (QList<bool>{false, false, false, false, true, true}));
    }

    // Each row gives the checkbox state, the text typed into the box and the table expected after
    // leaving, flattened as keyword, password pairs.
    void LeavingStoresTheOptionAndTheTable_data() {
        QTest::addColumn<bool>("dynamic");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("table"); // keyword, password, ...
        QTest::newRow("the examples")
            << false << "503-24-1234, 6142Tmob\n509-22-9876, R7ZD46wN"
            << QStringList{"503-24-1234", "6142Tmob", "509-22-9876", "R7ZD46wN"};
        // Outer spaces are trimmed, straight and curly quotes are removed, and the run of spaces
        // inside "New   York" is collapsed to one.
        QTest::newRow("quotes and spaces")
            << false << "  \"Smith, John\" , pw \n\u201CACME\u201D, 2\nNew   York, 3"
            << QStringList{"Smith, John", "pw", "ACME", "2", "New York", "3"};
        // A line with no comma, an empty password, an empty keyword and a blank line are all
        // dropped. The stored table ends up empty.
        QTest::newRow("incomplete lines") << false << "a\nb,\n, c\n\n" << QStringList{};
        // With dynamic loading on, the stored table is emptied even though the box holds a
        // complete line.
        QTest::newRow("dynamic: the table is emptied") << true << "k, p" << QStringList{};
    }
    // The record starts with the pair "old" -> "x", so each comparison also shows that leaving
    // replaces the table rather than merging into it.
    void LeavingStoresTheOptionAndTheTable() {
        QFETCH(bool, dynamic);
        QFETCH(QString, typed);
        QFETCH(QStringList, table);
        JobSettings settings;
        settings.KeywordToPassword.Keywords = {{u"old", u"x"}};
        OpenPage p(settings);
        p.box->setPlainText(typed);
        p.dynamic->setChecked(dynamic);
        // OnKillActive must return true for the page to be left; storing happens here, not while
        // typing.
        QVERIFY(p.page.OnKillActive());
        Table expected;
        // Walks the flat list two at a time. The i + 1 guard stops before an unpaired trailing
        // entry.
        for (int i = 0; i + 1 < table.size(); i += 2) {
            expected[table[i].toStdU16String()] = table[i + 1].toStdU16String();
        }
        QCOMPARE(settings.KeywordToPassword.Keywords, expected);
        QCOMPARE(settings.AlwaysLoadKeywordToPasswordTableFromCSV, dynamic);
    }

    void OkStoresAsLeavingDoes() {
        JobSettings settings;
        OpenPage p(settings);
        p.box->setPlainText(QStringLiteral("k, p"));
        p.page.OnOK();
        QCOMPARE(settings.KeywordToPassword.Keywords, (Table{{u"k", u"p"}}));
    }

    // Dynamic loading is on so that Browse is enabled. The first answer (nullopt) cancels and
    // leaves both the record and the shown missing path. The second writes the record at once,
    // unlike the table, which waits for the page to be left.
    void BrowseSetsTheFileAtOnce() {
        TempDir dir;
        const std::string chosen = dir.file("keys.csv");
        WriteFileBytes(chosen, "k, p\n");
        JobSettings settings;
        settings.AlwaysLoadKeywordToPasswordTableFromCSV = true;
        settings.KeywordToPasswordCSVFile = u"/old.csv";
        OpenPage p(settings);
        p.services.AnswerOpenWith({std::nullopt, chosen});
        p.Click("Browse");
        QCOMPARE(settings.KeywordToPasswordCSVFile, std::u16string(u"/old.csv"));
        QCOMPARE(p.path->text(), QStringLiteral("FILE IS MISSING: /old.csv"));
        p.Click("Browse");
        QCOMPARE(settings.KeywordToPasswordCSVFile, Utf8ToUtf16(chosen));
        QCOMPARE(p.path->text(), QString::fromStdString(chosen));
        QCOMPARE(p.services.open_requests.size(), size_t(2));
        QCOMPARE(p.services.open_requests[1].title, std::string("Select CSV File"));
        QCOMPARE(p.services.open_requests[1].filter,
                 std::string("CSV Text File (*.csv)|*.csv|Text File (*.txt)|*.txt|All Files "
                             "(*.*)|*.*||"));
    }

    // Each row gives the box text before the click, the file's raw bytes and the box text after
    // loading.
    void LoadFromFileAddsItsLines_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("after");
        // File lines are trimmed and blank or whitespace-only lines are dropped. CRLF becomes a
        // single break. "c,3" stays without a space, so lines are not rewritten.
        QTest::newRow("after the shown table")
            << "a, 1\n"
            << QByteArray("  b, 2 \r\n\r\n\t\r\nc,3\r\n") << "a, 1\nb, 2\nc,3";
        // Blank lines already in the box are removed too, and the loaded lines follow the last
        // kept one.
        QTest::newRow("blank lines in the box cleaned up")
            << "\n\na, 1\n\n \t\nz, 9\n"
            << QByteArray("b, 2") << "a, 1\nz, 9\nb, 2";
        QTest::newRow("last typed line without a break")
            << "a, 1" << QByteArray("b, 2") << "a, 1\nb, 2";
        // A little-endian UTF-16 file with its byte order mark is decoded. The explicit length of
        // 12 keeps the embedded zero bytes that would otherwise end the literal.
        QTest::newRow("UTF-16 file into an empty box") << ""
                                                       << QByteArray("\xFF\xFE"
                                                                     "k\0,\0 \0p\0\n\0",
                                                                     12)
                                                       << "k, p";
        // An empty file adds nothing, but the box still loses its trailing break.
        QTest::newRow("empty file") << "a, 1\n" << QByteArray() << "a, 1";
    }
    // Loading only edits the box. The record keeps its pair "kept" -> "k" until the page is left,
    // and a clean file raises no alert.
    void LoadFromFileAddsItsLines() {
        QFETCH(QString, before);
        QFETCH(QByteArray, file);
        QFETCH(QString, after);
        TempDir dir;
        const std::string path = dir.file("table.csv");
        WriteFileBytes(path, file.toStdString());
        JobSettings settings;
        settings.KeywordToPassword.Keywords = {{u"kept", u"k"}};
        OpenPage p(settings);
        p.box->setPlainText(before);
        p.services.AnswerOpenWith({path});
        p.Click("LoadFromFile");
        QCOMPARE(p.box->toPlainText(), after);
        QCOMPARE(p.services.open_requests.size(), size_t(1));
        QCOMPARE(p.services.open_requests[0].filter, std::string(kLoadFilter));
        QCOMPARE(p.services.open_requests[0].default_extension, std::string("txt"));
        QVERIFY(p.services.app.alerts.empty());
        QCOMPARE(settings.KeywordToPassword.Keywords, (Table{{u"kept", u"k"}}));
    }

    // A Latin-1 export loads with U+FFFD in place of its letters, and the page says so.
    void LoadFromFileNamesLinesThatAreNotUtf8() {
        TempDir dir;
        const std::string path = dir.file("latin1.csv");
        // Each of the two bytes that are not UTF-8 becomes its own U+FFFD. The message counts
        // lines, not bytes, so it reads "1 line".
        WriteFileBytes(path, "Gr\xFC\xDF"
                             "e, pw\r\nok, 1\r\n");
        JobSettings settings;
        OpenPage p(settings);
        p.services.AnswerOpenWith({path});
        p.Click("LoadFromFile");
        QCOMPARE(p.box->toPlainText(), QStringLiteral("Gr\uFFFD\uFFFDe, pw\nok, 1"));
        QCOMPARE(p.services.app.alerts,
                 std::vector<std::string>{
                     "1 line of " + path +
                     " held bytes that are not UTF-8 and were read as the replacement character "
                     "U+FFFD; save the file as UTF-8 and load it again."});
    }

    // The first answer cancels silently. The second names a file that does not exist and raises
    // exactly one alert. In both cases the box keeps its text.
    void LoadFromFileFailures() {
        TempDir dir;
        JobSettings settings;
        OpenPage p(settings);
        p.box->setPlainText(QStringLiteral("a, 1"));
        p.services.AnswerOpenWith({std::nullopt, dir.file("missing.csv")});
        p.Click("LoadFromFile");
        p.Click("LoadFromFile");
        QCOMPARE(p.box->toPlainText(), QStringLiteral("a, 1"));
        QCOMPARE(p.services.app.alerts, std::vector<std::string>{"Cannot open input file."});
    }

    // Clipboard lines are trimmed, blank lines are dropped, and the pasted text starts on a fresh
    // line after the box's last non-blank line.
    void PasteAddsTheClipboardOnANewLine_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("after the shown table") << "a, 1\n"
                                               << " b, 2\r\n\r\n \t\r\nc, 3\r\n\r\n"
                                               << "a, 1\nb, 2\nc, 3";
        QTest::newRow("into an empty box") << ""
                                           << "\r\nb, 2"
                                           << "b, 2";
        QTest::newRow("after a line without a break") << "a, 1"
                                                      << "b, 2"
                                                      << "a, 1\nb, 2";
        // An empty clipboard adds nothing, but the box's trailing blank lines are still removed.
        QTest::newRow("empty clipboard") << "a, 1\n\n"
                                         << ""
                                         << "a, 1";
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
        // Pasting, like loading, leaves the record untouched.
        QVERIFY(settings.KeywordToPassword.Keywords.empty());
    }

    // The page shows the record's table, so saving writes it as UTF-8 after a byte order mark.
    // Each line ends with "\r", and the keyword holding a comma is quoted.
    void SaveToFileWritesTheText() {
        TempDir dir;
        const std::string path = dir.file("saved.csv");
        JobSettings settings;
        settings.KeywordToPassword.Keywords = {{u"\u00C4rger, Karl", u"1"}, {u"b", u"2"}};
        OpenPage p(settings);
        p.services.save_answers = {path};
        p.Click("SaveToFile");
        QCOMPARE(ReadFileBytes(path), std::string("\xEF\xBB\xBF\"\xC3\x84rger, Karl\", 1\rb, 2\r"));
        const FileDialogRequest& request = p.services.save_requests.at(0);
        QCOMPARE(request.initial_name, std::string("Keyword to Password Mapping Table"));
        QCOMPARE(request.default_extension, std::string("csv"));
        QCOMPARE(request.filter, std::string(kLoadFilter));
        // What was saved loads back, and is read as the same table.
        p.box->clear();
        p.services.AnswerOpenWith({path});
        p.Click("LoadFromFile");
        // Leaving the page is what parses the box back into the record. The comparison below
        // therefore checks the whole save, load and parse round trip.
        p.page.OnKillActive();
        QCOMPARE(settings.KeywordToPassword.Keywords,
                 (Table{{u"\u00C4rger, Karl", u"1"}, {u"b", u"2"}}));
        // A file that cannot be created.
        p.services.save_answers = {dir.file("no/such/folder/t.csv")};
        p.Click("SaveToFile");
        QCOMPARE(p.services.app.alerts,
                 std::vector<std::string>{
                     "Can't create output file. Please specify a different file name or folder."});
    }

    // Checks the instruction and example labels and the checkbox caption. It also checks that the
    // checkbox is at least as wide as its size hint, so the caption is not clipped, then saves a
    // screenshot of the page.
    void Texts() {
        TempDir dir;
        JobSettings settings;
        settings.KeywordToPassword.Keywords = {{u"503-24-1234", u"6142Tmob"},
                                               {u"509-22-9876", u"R7ZD46wN"}};
        settings.KeywordToPasswordCSVFile = Utf8ToUtf16(dir.file("Keyword Tables/clients.csv"));
        OpenPage p(settings);
        QStringList labels;
        for (auto* label : p.page.findChildren<QLabel*>()) {
            labels << label->text();
        }
        QVERIFY(labels.contains(QStringLiteral("Type comma-separated keywords and corresponding "
                                               "passwords on separate lines. For example:")));
        QVERIFY(labels.contains(QStringLiteral("503-24-1234, 6142Tmob\n509-22-9876, R7ZD46wN")));
        QCOMPARE(
            p.dynamic->text(),
            QStringLiteral("Dynamically load keyword-to-password table from the following file:"));
        QVERIFY(p.dynamic->width() >= p.dynamic->sizeHint().width());
        test::SaveScreenshot(p.page, QStringLiteral("page-keyword-to-password-method"));
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CPropPageKeywordToPasswordTest)
#include "CPropPageKeywordToPassword_test.moc"
