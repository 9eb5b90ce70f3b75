// SPDX-License-Identifier: AGPL-3.0-or-later
// The desktop program started by a script for an unattended run, on a virtual X display: it
// secures the folder named in its environment, appends its report and quits by itself.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostFolders.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <QTest>

#include <filesystem>
#include <string>

namespace tessaril {

// Each slot starts the built desktop program as a child process under xvfb-run and judges it only
// by its exit status, standard error and the files it leaves, so a slot never touches the
// program's widgets. Every run waits on the process to finish, which makes a run that stops at a
// dialog show up as a time-out rather than a pass.
class UnattendedDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void RunsOnceAndQuits() {
        // Without xvfb-run and timeout on the path the slot cannot start the program at all.
        QNEED_TOOLS("xvfb-run", "timeout");
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("in"));
        for (const char* name : {"a.pdf", "b.pdf"}) {
            test::WriteTextPdf(dir.file(std::string("in/") + name), {name});
        }
        JobSettings settings;
        settings.Method = AutoGenerate;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        settings.Security.EncryptionMethod = AesWith128BitKey;
        settings.OutputFolder = dir.file("out/");
        settings.PasswordFile = dir.file("out/Passwords.csv");
        QVERIFY(SaveSettingsFile(settings, dir.file("job.tessaril")));
        // The program's own settings, which an unattended run leaves as they are.
        JobSettings interactive;
        interactive.OutputFolder = dir.file("interactive/");
        interactive.LastInputFolder = dir.file("somewhere");
        // XDG_CONFIG_HOME is pointed at dir/config below, so this is where the program looks for
        // its own settings; writing them first lets the last check prove the unattended run did
        // not save over them.
        const std::string own = dir.file("config/Quillmark/Tessaril/Tessaril.cfs");
        QVERIFY(EnsureParentFolder(own));
        QVERIFY(SaveSettingsFile(interactive, own));
        const std::string own_before = test::ReadFileBytes(own);
        const std::string log = dir.file("run.log");
        // The log already starts with a UTF-8 mark and a CR LF line, so the checks further down
        // can tell appending from overwriting and catch a second mark written after the old text.
        test::WriteFileBytes(log, "\xEF\xBB\xBF"
                                  "earlier line\r\n");

        test::ProcessOptions options;
        // The settings path is wrapped in double quotes, yet the log line checked below names it
        // without them, so the run must take the quotes off before opening the file.
        options.env = {{"TESSARIL_CONFIG_FILE", "\"" + dir.file("job.tessaril") + "\""},
                       {"TESSARIL_INPUT_FOLDER", dir.file("in")},
                       {"TESSARIL_LOG_FILE", log},
                       {"XDG_CONFIG_HOME", dir.file("config")}};
        // QT_QPA_PLATFORM is removed so Qt uses the X display that xvfb-run provides, and the
        // other two are removed so only the variables set above steer the run.
        options.unset_env = {"QT_QPA_PLATFORM", "TESSARIL_PLUGIN_DIR", "TESSARIL_INPUT_FILE"};
        // xvfb-run -a picks a free display number; timeout ends a run that waits for a click after
        // 120 seconds, and its non-zero status then fails the check below.
        const auto result = test::RunProcess(
            {"timeout", "120", "xvfb-run", "-a", test::BuiltProgram("tessaril-gui")}, options);
        // It quit by itself, well before the time-out.
        QVERIFY2(result.status == 0, (std::to_string(result.status) + ": " + result.err).c_str());
        QVERIFY2(result.err.find("no plug-in") == std::string::npos, result.err.c_str());

        // Two records in the password log; each output opens with its password.
        const std::string passwords = test::ReadFileBytes(dir.file("out/Passwords.csv"));
        int records = 0;
        // Each record ends in CR LF; the path lies between the first comma and the sequence
        // comma-quote, and the password between that quote and the next one. For a record such as
        // x,/o/a.pdf,"pw", first is 1 and open is 10, giving path /o/a.pdf and password pw.
        for (size_t start = 0; start < passwords.size();) {
            const size_t end = passwords.find("\r\n", start);
            const std::string line = passwords.substr(start, end - start);
            start = end + 2;
            const size_t first = line.find(',');
            const size_t open = line.find(",\"", first + 1);
            const size_t close = line.find('"', open + 2);
            const std::string path = line.substr(first + 1, open - first - 1);
            // MuPDF must extract text from the output using the password recorded for it.
            QVERIFY(test::MuPdfText(path, line.substr(open + 2, close - open - 2)).has_value());
            ++records;
        }
        QCOMPARE(records, 2);

        // The report is appended after the earlier line, without a second byte-order mark.
        const std::string text = test::ReadFileBytes(log);
        // An rfind from position 0 that returns 0 means the file still starts with the seeded mark
        // and line.
        QVERIFY(text.rfind("\xEF\xBB\xBF"
                           "earlier line\r\n",
                           0) == 0);
        // The search starts at 3, past the leading mark, so any later mark fails the check.
        QCOMPARE(text.find("\xEF\xBB\xBF", 3), std::string::npos);
        for (const std::string& expected :
             {": Using settings file: " + dir.file("job.tessaril") + "\r\n",
              ": Input folder:  " + dir.file("in") + "\r\n",
              std::string(": Number of PDF files:  2\r\n")}) {
            QVERIFY2(text.find(expected) != std::string::npos, text.c_str());
        }
        // A run given a log file must write its report there and not into the output folder.
        QVERIFY(!test::FileExists(dir.file("out/TessarilProcessingLog.txt")));
        QCOMPARE(test::ReadFileBytes(own), own_before);
    }

    // Settings that pass the check with a warning: the warning goes to standard error and the
    // run log, the documents are secured and the program quits, with no message box waiting
    // for a click.
    void WarningsDoNotWait_data() {
        // Each row names one setting that passes the check with a warning, the log permissions
        // that go with it, and the text the warning must contain.
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<bool>("readable_log");
        QTest::addColumn<QString>("warning");
        QTest::newRow("restrictions without permissions password")
            << true << false
            << "Printing, copying or editing is restricted, but no permissions "
               "password is set";
        QTest::newRow("password log others can read")
            << false << true << "can be read by other users of this computer";
    }
    void WarningsDoNotWait() {
        QFETCH(bool, restricted);
        QFETCH(bool, readable_log);
        QFETCH(QString, warning);
        QNEED_TOOLS("xvfb-run", "timeout");
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("in"));
        test::WriteTextPdf(dir.file("in/a.pdf"), {"a"});
        JobSettings settings;
        settings.Method = AutoGenerate;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        // With printing restricted and no permissions password, the first row produces the warning
        // about restrictions.
        settings.Security.CanPrint = !restricted;
        settings.OutputFolder = dir.file("out/");
        settings.PasswordFile = dir.file("out/Passwords.csv");
        QVERIFY(SaveSettingsFile(settings, dir.file("job.tessaril")));
        std::filesystem::create_directories(dir.file("out"));
        // The password log exists empty before the run, with mode 0644 so other users can read it,
        // or 0600 so only the owner can; the second row relies on the readable mode for its
        // warning.
        test::WriteFileBytes(settings.PasswordFile, "");
        std::filesystem::permissions(settings.PasswordFile, readable_log
                                                                ? std::filesystem::perms(0644)
                                                                : std::filesystem::perms(0600));
        const std::string log = dir.file("run.log");

        test::ProcessOptions options;
        options.env = {{"TESSARIL_CONFIG_FILE", dir.file("job.tessaril")},
                       {"TESSARIL_INPUT_FOLDER", dir.file("in")},
                       {"TESSARIL_LOG_FILE", log},
                       {"XDG_CONFIG_HOME", dir.file("config")}};
        options.unset_env = {"QT_QPA_PLATFORM", "TESSARIL_PLUGIN_DIR", "TESSARIL_INPUT_FILE"};
        // The timeout of 60 seconds is what turns a waiting message box into a failure.
        const auto result = test::RunProcess(
            {"timeout", "60", "xvfb-run", "-a", test::BuiltProgram("tessaril-gui")}, options);
        QVERIFY2(result.status == 0, (std::to_string(result.status) + ": " + result.err).c_str());
        const std::string expected = warning.toStdString();
        QVERIFY2(result.err.find("Warning: ") != std::string::npos &&
                     result.err.find(expected) != std::string::npos,
                 result.err.c_str());
        const std::string text = test::ReadFileBytes(log);
        QVERIFY2(text.find(": Warning:  ") != std::string::npos &&
                     text.find(expected) != std::string::npos,
                 text.c_str());
        // The warning must be logged after the line naming the settings file.
        QVERIFY(text.find(": Using settings file: " + dir.file("job.tessaril")) <
                text.find(": Warning:  "));
        const std::string passwords = test::ReadFileBytes(settings.PasswordFile);
        // The password log was empty before the run, so the first comma-quote belongs to the
        // record this run appended for a.pdf.
        const size_t open = passwords.find(",\"");
        QVERIFY2(open != std::string::npos, passwords.c_str());
        const std::string password =
            passwords.substr(open + 2, passwords.find('"', open + 2) - open - 2);
        QVERIFY(test::MuPdfText(dir.file("out/a.pdf"), password).has_value());
    }

    // A script learns from the exit status that a document was not secured (or that the
    // settings did not load), as it does from `tessaril`.
    void FailuresEndWithStatusOne() {
        QNEED_TOOLS("xvfb-run", "timeout");
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("in"));
        test::WriteTextPdf(dir.file("in/good.pdf"), {"good"});
        // The file begins with a PDF header but has no body, so it cannot be secured, while
        // good.pdf can.
        test::WriteFileBytes(dir.file("in/broken.pdf"), "%PDF-1.4 not really");
        JobSettings settings;
        settings.Method = AutoGenerate;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        settings.OutputFolder = dir.file("out/");
        settings.PasswordFile = dir.file("out/Passwords.csv");
        QVERIFY(SaveSettingsFile(settings, dir.file("job.tessaril")));
        // One settings file loads and one does not exist; both runs must end with status 1.
        for (const std::string& config : {dir.file("job.tessaril"), dir.file("missing.tessaril")}) {
            test::ProcessOptions options;
            options.env = {{"TESSARIL_CONFIG_FILE", config},
                           {"TESSARIL_INPUT_FOLDER", dir.file("in")},
                           {"XDG_CONFIG_HOME", dir.file("config")}};
            // TESSARIL_LOG_FILE is also removed, so these runs have no run log.
            options.unset_env = {"QT_QPA_PLATFORM", "TESSARIL_PLUGIN_DIR", "TESSARIL_INPUT_FILE",
                                 "TESSARIL_LOG_FILE"};
            const auto result = test::RunProcess(
                {"timeout", "120", "xvfb-run", "-a", test::BuiltProgram("tessaril-gui")}, options);
            QVERIFY2(result.status == 1,
                     (config + ": " + std::to_string(result.status) + ": " + result.err).c_str());
        }
        // The document that could be secured was.
        QVERIFY(test::FileExists(dir.file("out/good.pdf")));
    }
};

} // namespace tessaril

// QTEST_MAIN supplies main, which creates the application object and runs each private slot as a
// test.
QTEST_MAIN(tessaril::UnattendedDesktopTest)
#include "UnattendedDesktop_test.moc"
