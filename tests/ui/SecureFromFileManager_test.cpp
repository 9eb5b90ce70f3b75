// SPDX-License-Identifier: AGPL-3.0-or-later
// The desktop program started by a file manager with files or a folder to secure
// (`tessaril-gui --secure PATH...`), on a virtual X display: it secures them with the saved
// settings, shows the summary and quits once the summary is answered, and says through a desktop
// notification that the batch has ended when its window is not in front. The summary's message
// box is answered by keyboard, as a person would (answer-message-boxes.sh).

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostFolders.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QUrl>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessaril {

namespace {

// The password log's records: output path to password.
std::map<std::string, std::string> PasswordRecords(const std::string& csv) {
    std::map<std::string, std::string> records;
    const std::string text = test::ReadFileBytes(csv);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        const size_t first = line.find(',');
        const size_t open = line.find(",\"", first + 1);
        const size_t close = line.find('"', open + 2);
        if (first == std::string::npos || open == std::string::npos) {
            continue;
        }
        records[line.substr(first + 1, open - first - 1)] = line.substr(open + 2, close - open - 2);
    }
    return records;
}

} // namespace

class SecureFromFileManagerTest : public QObject {
    Q_OBJECT
private slots:
    // Inputs in/a.pdf, in/b.pdf, in/c.pdf and in/sub/d.pdf; the arguments and the sub-folder
    // setting choose which of them are secured.
    void SecuresWhatWasGiven_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("sub_folders");
        QTest::addColumn<QStringList>("secured");
        QTest::newRow("two files")
            << QStringList{"in/a.pdf", "in/sub/d.pdf"} << false << QStringList{"a.pdf", "d.pdf"};
        QTest::newRow("folder") << QStringList{"in"} << false
                                << QStringList{"a.pdf", "b.pdf", "c.pdf"};
        QTest::newRow("folder with sub-folders")
            << QStringList{"in"} << true << QStringList{"a.pdf", "b.pdf", "c.pdf", "d.pdf"};
    }
    void SecuresWhatWasGiven() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, sub_folders);
        QFETCH(QStringList, secured);
        QNEED_TOOLS("xvfb-run", "timeout", "pdfinfo", "xdotool", "xprop", "xwininfo");
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("in/sub"));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "sub/d.pdf"}) {
            test::WriteTextPdf(dir.file(std::string("in/") + name), {name});
        }
        // The program's own settings, as the settings sheet saved them.
        JobSettings settings;
        settings.InputType = CurrentDocument;
        settings.LastInputFolder = dir.file("somewhere");
        settings.UseSubFolders = sub_folders;
        settings.Method = AutoGenerate;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        settings.Security.EncryptionMethod = AesWith128BitKey;
        settings.OutputFolder = dir.file("out/");
        settings.PasswordFile = dir.file("out/Passwords.csv");
        const std::string own = dir.file("config/Quillmark/Tessaril/Tessaril.cfs");
        QVERIFY(EnsureParentFolder(own));
        QVERIFY(SaveSettingsFile(settings, own));

        // The summary's box is answered as a person would: Return, which takes its default button
        // (show the processing details).
        const std::string answerer = TESSARIL_SOURCE_DIR "/tests/ui/answer-message-boxes.sh";
        std::vector<std::string> argv = {"timeout", "120",    "xvfb-run", "-a",
                                         "bash",    answerer, "Tessaril"};
        argv.push_back(test::BuiltProgram("tessaril-gui"));
        argv.push_back("--secure");
        for (const QString& argument : arguments) {
            argv.push_back(dir.file(argument.toStdString()));
        }
        // A notify-send and an xdg-open that write down what they were asked to show.
        std::filesystem::create_directories(dir.file("bin"));
        for (const char* tool : {"notify-send", "xdg-open"}) {
            const std::string path = dir.file(std::string("bin/") + tool);
            test::WriteFileBytes(path,
                                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path + ".called'\n");
            std::filesystem::permissions(path, std::filesystem::perms(0755));
        }
        test::ProcessOptions options;
        options.env = {{"PATH", dir.file("bin") + ":" + std::getenv("PATH")},
                       {"XDG_CONFIG_HOME", dir.file("config")},
                       {"HOME", dir.file("home")}};
        options.unset_env = {"QT_QPA_PLATFORM",     "TESSARIL_PLUGIN_DIR",   "TESSARIL_CONFIG_FILE",
                             "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER", "TESSARIL_LOG_FILE"};
        const auto result = test::RunProcess(argv, options);
        // It quit once the summary was answered, well before the time-out, and says that every
        // document was secured. The summary was the only message box.
        QVERIFY2(result.status == 0, (std::to_string(result.status) + ": " + result.err).c_str());
        QVERIFY2(result.err.find("answered Tessaril") != std::string::npos, result.err.c_str());
        QVERIFY2(result.err.find("answered Tessaril") == result.err.rfind("answered Tessaril"),
                 result.err.c_str());
        // The answer was to see the details: the processing log was handed to the desktop
        // (xdg-open, started detached, so it may still be writing).
        const std::string opened = dir.file("bin/xdg-open.called");
        const std::string log = dir.file("out/TessarilProcessingLog.txt");
        QTRY_VERIFY_WITH_TIMEOUT(test::FileExists(opened) &&
                                     test::ReadFileBytes(opened).find('\n') != std::string::npos,
                                 10000);
        QCOMPARE(QUrl(QString::fromStdString(test::ReadFileBytes(opened)).trimmed()).toLocalFile(),
                 QString::fromStdString(log));
        QVERIFY(test::FileExists(log));

        // With no window manager on the virtual display the window is never in front: the end of
        // the batch was told through notify-send (started detached, so it may still be writing).
        const std::string expected_note =
            "Tessaril\nTotal number of input files: " + std::to_string(secured.size());
        const std::string notified = dir.file("bin/notify-send.called");
        QTRY_VERIFY_WITH_TIMEOUT(test::FileExists(notified) &&
                                     test::ReadFileBytes(notified).find(expected_note) !=
                                         std::string::npos,
                                 10000);
        // One record for each document given, and each copy opens with its password in
        // poppler as well as in MuPDF.
        const auto records = PasswordRecords(settings.PasswordFile);
        QCOMPARE(static_cast<int>(records.size()), static_cast<int>(secured.size()));
        for (const QString& name : secured) {
            const std::string output = dir.file("out/" + name.toStdString());
            const auto record = records.find(output);
            QVERIFY2(record != records.end(), output.c_str());
            QCOMPARE(test::PdfInfo(output, "-upw", record->second).status, 0);
            QVERIFY(test::PdfInfo(output, "-upw", "wrong").status != 0);
            QVERIFY(test::MuPdfText(output, record->second).has_value());
        }

        // The input type of the menu command is left as it was saved.
        JobSettings after;
        QVERIFY(LoadSettingsFile(after, own));
        QCOMPARE(after.InputType, static_cast<int>(CurrentDocument));
        QCOMPARE(after.LastInputFolder, dir.file("somewhere"));
    }

    void WithoutPathsItRefuses() {
        const auto result = test::RunProcess({test::BuiltProgram("tessaril-gui"), "--secure"}, {});
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.find("--secure needs the files or folders to secure") !=
                     std::string::npos,
                 result.err.c_str());
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::SecureFromFileManagerTest)
#include "SecureFromFileManager_test.moc"
