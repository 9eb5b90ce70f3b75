// SPDX-License-Identifier: AGPL-3.0-or-later
// Settings made on the sheet and saved with "Save Settings..." are the settings a user would make
// with `tessaril settings set`: the two files show the same, and `tessaril run` secures the same
// documents with each into the same names, with the same encryption and permissions.

#include "ScriptedUiServices.h"
#include "SheetTestSupport.h"

#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <filesystem>
#include <map>
#include <regex>
#include <tinyxml2.h>

namespace tessaril {

namespace {

// One secured copy: its name, its passwords from the password log and what qpdf says of its
// encryption, opened with the permissions password (password lines left out).
struct Secured {
    // The open password and the permissions password as the password log records them; either is
    // empty when the record lacks that element.
    std::string open, perms;
    QStringList encryption;
};

// Runs the built tessaril program against the temporary directory. It holds a reference to the
// directory, so the TempDir must outlive the Runner.
class Runner {
public:
    explicit Runner(const test::TempDir& dir) : m_dir(dir) {}

    // Takes the arguments by value so the program path can be put in front without touching the
    // caller's list.
    test::ProcessResult Tessaril(std::vector<std::string> args) const {
        args.insert(args.begin(), test::BuiltProgram("tessaril"));
        test::ProcessOptions options;
        // HOME and XDG_CONFIG_HOME point into the temporary directory, and the TESSARIL_ variables
        // are removed, so a run reads no configuration, input or log setting from the user's own
        // environment.
        options.env = {{"HOME", m_dir.path()}, {"XDG_CONFIG_HOME", m_dir.file(".config")}};
        options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                             "TESSARIL_LOG_FILE"};
        // Relative paths given to a run resolve inside the temporary directory.
        options.cwd = m_dir.path();
        return test::RunProcess(args, options);
    }

private:
    const test::TempDir& m_dir;
};

// The records of an XML password log, by output file name.
std::map<std::string, Secured> ReadXmlLog(const std::string& path) {
    // Keyed by bare file name, so two records whose paths differ only in folder would leave just
    // the last one.
    std::map<std::string, Secured> records;
    tinyxml2::XMLDocument doc;
    // A missing or unparsable log yields an empty map rather than a failure; the caller's count
    // check then catches it.
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        return records;
    }
    const auto* root = doc.FirstChildElement("records");
    // A document without a records root gives no records at all.
    for (const auto* r = root ? root->FirstChildElement("record") : nullptr; r;
         r = r->NextSiblingElement("record")) {
        // Reads one child's text, giving an empty string when the element or its text is absent.
        const auto text = [r](const char* name) {
            const auto* e = r->FirstChildElement(name);
            return std::string(e && e->GetText() ? e->GetText() : "");
        };
        const std::string name = std::filesystem::path(text("filepath")).filename().string();
        // The encryption lines are filled in later, once the secured file has been opened with
        // qpdf.
        records[name] = {text("password_open"), text("password_perms"), {}};
    }
    return records;
}

// Lists what qpdf reports about a file's encryption, opened with the given password. The exit
// status is not checked, so a failed open shows up as missing lines in the caller's checks.
QStringList EncryptionLines(const std::string& pdf, const std::string& password) {
    const test::ProcessResult r =
        test::RunProcess({"qpdf", "--show-encryption", "--password=" + password, pdf});
    QStringList lines;
    for (const QString& line : QString::fromStdString(r.out).split(QLatin1Char('\n'))) {
        // Lines that mention a password are dropped, so the two runs' lists can be compared even
        // though each run generates its own passwords. Blank lines are dropped too.
        if (!line.contains(QLatin1String("password"), Qt::CaseInsensitive) && !line.isEmpty()) {
            lines << line;
        }
    }
    return lines;
}

} // namespace

class SettingsSheetRunTest : public QObject {
    Q_OBJECT
private slots:
    void sheetSettingsRunLikeCommandLineSettings();
};

void SettingsSheetRunTest::sheetSettingsRunLikeCommandLineSettings() {
    QNEED_TOOLS("mutool", "pdfinfo", "qpdf");
    test::TempDir dir;
    const Runner runner(dir);
    std::filesystem::create_directories(dir.file("in"));
    // Three one-page inputs, each with its own text, so each output has exactly one counterpart.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        test::WriteTextPdf(dir.file(std::string("in/") + name), {std::string("Document ") + name});
    }
    const std::string out = dir.file("out");

    // On the sheet, as a user would.
    test::ScriptedUiServices ui;
    // The scripted answers are used in the order the buttons ask for them. The folder answers
    // BrowseOutputFolder. The first save answer goes to BrowsePasswordFile and the second to
    // SaveSettings, so these pushes must follow the click order below.
    ui.app.folders.push_back(out);
    ui.save_answers.push_back(out + "/Passwords.xml");
    ui.save_answers.push_back(dir.file("sheet.tessaril"));
    JobSettings settings;
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    const bool ok = test::RunSheet(sheet, [&](QDialog& dialog) {
        // The null pointer argument only fixes T; a missing control ends the test at once, before
        // anything is dereferenced.
        const auto find = [&dialog]<class T>(T*, const char* name) {
            T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
            if (!widget) {
                qFatal("no control %s", name);
            }
            return widget;
        };
        find(static_cast<QPushButton*>(nullptr), "BrowseOutputFolder")->click();
        find(static_cast<QPushButton*>(nullptr), "BrowsePasswordFile")->click();

        test::ChooseTab(dialog, "Security");
        find(static_cast<QCheckBox*>(nullptr), "HasPermissionPassword")->click();
        // The leading and trailing spaces are typed on purpose. The command line sets "Owner
        // pass", so the comparison of the two files requires the sheet to store the password
        // trimmed.
        QTest::keyClicks(find(static_cast<QLineEdit*>(nullptr), "PermPassword"), "  Owner pass ");
        find(static_cast<QComboBox*>(nullptr), "Printing")->setCurrentIndex(1); // low resolution
        // The command line's counterpart of this choice is CanEdit, CanEditNotes, CanAssemble and
        // CanCreateTemplates all false, with form filling left on.
        find(static_cast<QComboBox*>(nullptr), "DocumentEditing")
            ->setCurrentIndex(2); // forms and signing
        // The command line sets CanCopy=false, so this click must clear a box that starts checked.
        find(static_cast<QCheckBox*>(nullptr), "CanCopy")->click();
        find(static_cast<QComboBox*>(nullptr), "EncryptionMethod")->setCurrentIndex(2); // AES-128

        test::ChooseTab(dialog, "Output File Naming");
        QTest::keyClicks(find(static_cast<QLineEdit*>(nullptr), "InsertBefore"), "Secured-");
        QTest::keyClicks(find(static_cast<QLineEdit*>(nullptr), "AppendAfter"), "-copy");

        test::ChooseTab(dialog, "How To Get Passwords");
        // The counterpart of Method=0 on the command line.
        find(static_cast<QRadioButton*>(nullptr), "MethodAutoGenerate")->click();
        test::ChooseTab(dialog, "Generate Passwords");
        find(static_cast<QComboBox*>(nullptr), "PasswordType")
            ->setCurrentIndex(4); // custom pattern
        // Minimum 12 and maximum 9 are typed the wrong way round. The command line sets 9 and 12,
        // so matching shown settings require the sheet to store the smaller value as the minimum.
        for (const auto& [name, value] : {std::pair{"MinLength", "12"}, {"MaxLength", "9"}}) {
            QLineEdit* field =
                find(static_cast<QAbstractSpinBox*>(nullptr), name)->findChild<QLineEdit*>();
            // The spin box's inner line edit is cleared and typed into, so the value goes through
            // the spin box's own text parsing, as with a user.
            field->clear();
            QTest::keyClicks(field, value);
        }
        QLineEdit* pattern = find(static_cast<QLineEdit*>(nullptr), "Pattern");
        pattern->clear();
        // The command line sets "U9LLLA", so the sheet has to store this pattern upper-cased, with
        // the question mark stored as A.
        QTest::keyClicks(pattern, "u9lll?");

        // Leaving the Generate Passwords page stores its fields into the record before
        // SaveSettings writes the file.
        test::ChooseTab(dialog, "General");
        find(static_cast<QPushButton*>(nullptr), "SaveSettings")->click();
        test::PressOk(dialog);
    });
    QVERIFY(ok);
    // Any alert would mean a page rejected a value, even if OK still closed the sheet.
    QVERIFY(ui.app.alerts.empty());

    // The same with the command line.
    const std::string cli = dir.file("cli.tessaril");
    test::ProcessResult r = runner.Tessaril({"settings", "new", cli});
    QVERIFY2(r.status == 0, r.err.c_str());
    // OutputFolder carries a trailing slash, while the sheet was given the folder without one. The
    // equal show outputs thus require the sheet to store the folder with a slash added.
    r = runner.Tessaril({"settings",
                         "set",
                         cli,
                         "OutputFolder=" + out + "/",
                         "PasswordFile=" + out + "/Passwords.xml",
                         "Method=0",
                         "Policy.HasPermissionPassword=true",
                         "Policy.Security.PermPassword=Owner pass",
                         "Policy.Security.HiResPrinting=false",
                         "Policy.Security.CanEdit=false",
                         "Policy.Security.CanEditNotes=false",
                         "Policy.Security.CanAssemble=false",
                         "Policy.Security.CanCreateTemplates=false",
                         "Policy.Security.CanCopy=false",
                         "Policy.Security.EncryptionMethod=2",
                         "Password.Method=4",
                         "Password.Pattern=U9LLLA",
                         "Password.MinLength=9",
                         "Password.MaxLength=12",
                         "InsertBefore=Secured-",
                         "AppendAfter=-copy"});
    QVERIFY2(r.status == 0, r.err.c_str());

    // --show-secrets puts the passwords into the output, so they take part in the comparison.
    const test::ProcessResult sheet_show =
        runner.Tessaril({"settings", "show", "--show-secrets", dir.file("sheet.tessaril")});
    const test::ProcessResult cli_show =
        runner.Tessaril({"settings", "show", "--show-secrets", cli});
    QVERIFY2(sheet_show.status == 0, sheet_show.err.c_str());
    QCOMPARE(QString::fromStdString(sheet_show.out), QString::fromStdString(cli_show.out));

    // Both secure the same documents the same way.
    std::map<std::string, Secured> results[2];
    const std::string files[2] = {dir.file("sheet.tessaril"), cli};
    for (int i = 0; i < 2; ++i) {
        // Each run starts with no output folder, so its files and password log come from that run
        // alone.
        std::filesystem::remove_all(out);
        r = runner.Tessaril({"run", "--settings", files[i], "--input-folder", dir.file("in")});
        QVERIFY2(r.status == 0, (r.out + r.err).c_str());
        results[i] = ReadXmlLog(out + "/Passwords.xml");
        for (auto& [name, secured] : results[i]) {
            const std::string pdf = out + "/" + name;
            // The pattern U9LLLA yields an upper-case letter, a digit and three lower-case
            // letters. The remaining characters, .{4,7}, bring the total to the 9 to 12 the
            // lengths allow, e.g. 5 + 4 = 9 and 5 + 7 = 12.
            QVERIFY2(std::regex_match(secured.open, std::regex("[A-Z][0-9][a-z]{3}.{4,7}")),
                     secured.open.c_str());
            QVERIFY(secured.perms != secured.open && secured.perms.size() >= 9);
            // The file must open with the logged open password.
            QVERIFY(test::MuPdfText(pdf, secured.open).has_value());
            // Opened with the permissions password, so qpdf reports the file's permissions.
            secured.encryption = EncryptionLines(pdf, secured.perms);
            // AESv2 is what qpdf reports for the AES-128 method chosen as index 2.
            QVERIFY(secured.encryption.contains(QStringLiteral("stream encryption method: AESv2")));
            QVERIFY(secured.encryption.contains(QStringLiteral("print low resolution: allowed")));
            QVERIFY(
                secured.encryption.contains(QStringLiteral("print high resolution: not allowed")));
            QVERIFY(secured.encryption.contains(
                QStringLiteral("extract for any purpose: not allowed")));
            QVERIFY(secured.encryption.contains(QStringLiteral("modify forms: allowed")));
            QVERIFY(secured.encryption.contains(QStringLiteral("modify other: not allowed")));
        }
    }
    // One record per input file.
    QCOMPARE(results[0].size(), size_t(3));
    // The name is prefix, stem, suffix and extension: "Secured-" + "a" + "-copy" + ".pdf".
    QVERIFY(results[0].count("Secured-a-copy.pdf"));
    // The passwords differ between runs because each run generates them. Only the names and the
    // password-free encryption lines are compared.
    for (const auto& [name, secured] : results[0]) {
        QVERIFY2(results[1].count(name), name.c_str());
        QCOMPARE(secured.encryption, results[1].at(name).encryption);
    }
}

} // namespace tessaril

QTEST_MAIN(tessaril::SettingsSheetRunTest)
#include "SettingsSheetRun_test.moc"
