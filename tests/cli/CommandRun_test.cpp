// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run end to end: bad inputs each give their message and leave nothing behind, and a
// batch killed at any moment never leaves a secured file whose password is not in the log.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "support/ExpectHostError.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

class RunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_TOOLS("mutool", "pdfinfo", "qpdf");
        settings.Method = AutoGenerate;
        settings.ResetGenerator();
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = true;
        settings.Security.EncryptionMethod = AesWith128BitKey;
        settings.OutputFolder = home.file("out");
        settings.PasswordFile = home.file("passwords.csv");
        settings.DoNotOverwrite = true;
        settings.AppendPasswords = true;
    }

    std::string SettingsFile() {
        const std::string file = home.file("job.tessaril");
        EXPECT_TRUE(SaveSettingsFile(settings, file));
        return file;
    }

    std::vector<std::string> RunArgs(const std::vector<std::string>& more) {
        std::vector<std::string> args = {test::BuiltProgram("tessaril"), "run", "--settings",
                                         SettingsFile()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    test::ProcessResult Run(const std::vector<std::string>& more) {
        test::ProcessOptions options;
        options.env = Environment();
        return test::RunProcess(RunArgs(more), options);
    }

    std::map<std::string, std::string> Environment() const {
        return {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file(".config")}};
    }

    test::TempDir home;
    JobSettings settings;
};

TEST_F(RunCommand, BadInputsGiveTheirMessageAndLeaveNothing) {
    const std::string in = home.file("in");
    fs::create_directories(in);
    const std::string good = in + "/good.pdf";
    test::WriteTextPdf(good, {"Page one", "Page two"});
    const std::string pdf = ReadFileBytes(good);

    struct Case {
        const char* name;
        std::optional<std::string> bytes; // nullopt: not created
        const char* message;              // "%s": the input path; "%n": its file name
    };
    const std::string locked = home.file("locked.pdf");
    test::WriteTextPdf(locked, {"x"}, {"user", "owner", true});
    const std::string owner_only = home.file("owner.pdf");
    test::WriteTextPdf(owner_only, {"x"}, {"", "owner", false});
    const Case cases[] = {
        {"missing.pdf", std::nullopt, "Can't open input document: %s (No such file or directory)."},
        {"empty.pdf", std::string(), "Can't open input document: %s (the file is empty)."},
        {"text.pdf", std::string("Quarterly figures, not a PDF\n"),
         "Can't open input document: %s (not a PDF file)."},
        {"truncated.pdf", pdf.substr(0, 60),
         "Can't open input document: %s (damaged beyond repair: unable to find trailer "
         "dictionary while recovering damaged file)."},
        {"locked.pdf", ReadFileBytes(locked),
         "Can't open input document: %s (it needs a password to open)."},
        {"owner.pdf", ReadFileBytes(owner_only),
         "The security settings do not allow password protecting %n."},
    };
    std::vector<std::string> inputs;
    std::string expected_errors;
    std::map<std::string, std::string> before;
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = in + "/" + c.name;
        if (c.bytes) {
            test::WriteFileBytes(path, *c.bytes);
            before[path] = *c.bytes;
        }
        inputs.insert(inputs.end(), {"--input", path});
        std::string message = c.message;
        message = std::regex_replace(message, std::regex("%s"), path);
        message = std::regex_replace(message, std::regex("%n"), c.name);
        expected_errors += "Error " + std::to_string(++n) + ": " + message + "\n";
    }
    inputs.insert(inputs.end(), {"--input", good});
    before[good] = pdf;

    const auto r = Run(inputs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("Error 1:")), expected_errors) << r.err;
    // Only the good input was secured and logged.
    EXPECT_EQ(test::ListFolder(settings.OutputFolder), std::vector<std::string>{"good.pdf"});
    const std::string log = ReadFileBytes(settings.PasswordFile);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("," + settings.OutputFolder + "/good.pdf,"), std::string::npos) << log;
    for (const auto& [path, bytes] : before) {
        EXPECT_EQ(ReadFileBytes(path), bytes) << path;
    }
}

// Three machines split one folder: each secures its share into its own output folder and
// password log, and together they secure every file exactly once.
TEST_F(RunCommand, ShardsSplitAFolderBetweenRuns) {
    const std::string in = home.file("in");
    fs::create_directories(in);
    std::vector<std::string> all;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "doc" + std::to_string(i) + ".pdf";
        test::WriteTextPdf(in + "/" + name, {"Document " + std::to_string(i)});
        all.push_back(name);
    }
    std::vector<std::string> secured;
    for (int k = 1; k <= 3; ++k) {
        settings.OutputFolder = home.file("out" + std::to_string(k));
        settings.PasswordFile = home.file("passwords" + std::to_string(k) + ".csv");
        const std::string shard = std::to_string(k) + "/3";
        const auto r = Run({"--input-folder", in, "--shard", shard});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Shard " + shard + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" of 8 files"), std::string::npos) << r.out;
        const auto outputs = fs::exists(settings.OutputFolder)
                                 ? test::ListFolder(settings.OutputFolder)
                                 : std::vector<std::string>{};
        // An empty share (these eight names leave share 2 empty) is a finished share.
        EXPECT_EQ(r.out.find("Shard " + shard + ": 0 of 8 files") != std::string::npos,
                  outputs.empty())
            << r.out;
        if (outputs.empty()) {
            EXPECT_NE(r.out.find("Nothing to secure in this share."), std::string::npos) << r.out;
        }
        if (!outputs.empty()) {
            const std::string log = ReadFileBytes(settings.PasswordFile);
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(outputs.size()))
                << log;
        }
        secured.insert(secured.end(), outputs.begin(), outputs.end());
    }
    std::sort(secured.begin(), secured.end());
    EXPECT_EQ(secured, all);

    for (const char* bad : {"4/3", "0/3", "1/0", "half"}) {
        const auto r = Run({"--input-folder", in, "--shard", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--shard '" + std::string(bad) + "'"), std::string::npos) << r.err;
    }
}

// A started child process, killed or reaped when the test is done with it.
pid_t Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!env.count(key)) {
            env_strings.push_back(entry);
        }
    }
    for (const auto& [key, value] : env) {
        env_strings.push_back(key + "=" + value);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (auto& e : env_strings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// path -> open password, from the CSV or XML password log; false when the log is damaged.
bool ReadLog(const std::string& file, std::map<std::string, std::string>& passwords, int& records) {
    records = 0;
    if (!fs::exists(file)) {
        return true;
    }
    const std::string text = ReadFileBytes(file);
    if (file.ends_with(".xml")) {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
            return false;
        }
        for (auto* r = doc.RootElement()->FirstChildElement("record"); r;
             r = r->NextSiblingElement("record")) {
            const auto* path = r->FirstChildElement("filepath");
            const auto* open = r->FirstChildElement("password_open");
            if (!path || !open) {
                return false;
            }
            passwords[path->GetText() ? path->GetText() : ""] =
                open->GetText() ? open->GetText() : "";
            ++records;
        }
        return true;
    }
    // Generated passwords and these paths hold no comma or quote: plain fields.
    static const std::regex line(
        R"re(\d\d/\d\d/\d\d \d\d:\d\d:\d\d,([^,"]+),"([^"]*)","([^"]*)"\r\n)re");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        passwords[(*it)[1]] = (*it)[2];
        ++records;
    }
    // Every line is a whole record.
    return std::count(text.begin(), text.end(), '\n') == records &&
           (text.empty() || text.ends_with("\r\n"));
}

std::string DocName(int i) {
    return (i < 10 ? "doc-0" : "doc-") + std::to_string(i) + ".pdf";
}

TEST_F(RunCommand, KilledBatchesNeverLoseAPassword) {
    const std::string in = home.file("in");
    fs::create_directories(in);
    test::WriteTextPdf(in + "/doc-00.pdf", {"Crash test"});
    for (int i = 1; i < 30; ++i) {
        fs::copy_file(in + "/doc-00.pdf", in + "/" + DocName(i));
    }
    std::mt19937 random(20240607);
    const std::regex temporary_name(R"(\..+\.pdf\.tmp-[a-z0-9]{8})");

    for (const char* log_name : {"passwords.csv", "passwords.xml"}) {
        SCOPED_TRACE(log_name);
        fs::remove_all(settings.OutputFolder);
        settings.PasswordFile = home.file(log_name);
        // Several documents in flight at once: a kill finds copies at every step of their commit.
        const auto args = RunArgs({"--input-folder", in, "--jobs", "3"});

        // One whole run first: how long a batch takes here sets the range of kill moments.
        const auto started = std::chrono::steady_clock::now();
        test::ProcessOptions options;
        options.env = Environment();
        ASSERT_EQ(test::RunProcess(args, options).status, 0);
        const auto whole = std::chrono::steady_clock::now() - started;
        // The first run reads every file cold and takes longer than the runs after it: kills
        // drawn from its whole length would often come after a later run had ended.
        const auto range_us = std::max<long>(
            1000, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() / 2);

        int kills = 0;
        for (int i = 0; i < 20; ++i) {
            const pid_t pid = Start(args, Environment());
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long>(0, range_us)(random)));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            kills += WIFSIGNALED(status) ? 1 : 0;
        }
        EXPECT_GT(kills, 10);

        std::map<std::string, std::string> passwords;
        int records = 0;
        ASSERT_TRUE(ReadLog(settings.PasswordFile, passwords, records))
            << ReadFileBytes(settings.PasswordFile);
        int outputs = 0;
        for (const std::string& name : test::ListFolder(settings.OutputFolder)) {
            const std::string path = settings.OutputFolder + "/" + name;
            if (name.front() == '.') {
                // A temporary file of a killed save: hidden and never named like a PDF.
                EXPECT_TRUE(std::regex_match(name, temporary_name)) << name;
                continue;
            }
            ++outputs;
            ASSERT_TRUE(passwords.count(path)) << "no record for " << path;
            const std::string& password = passwords[path];
            std::unique_ptr<HostDocument> doc;
            EXPECT_TRUE(CatchHostError([&] { doc = HostDocument::Open(path, password); })) << path;
            EXPECT_HOST_ERROR(HostDocument::Open(path, ""), HostError::Code::Password,
                              "invalid password")
                << path;
        }
        EXPECT_GE(outputs, 30);
        // The next batch removes the leftovers of the killed ones.
        ASSERT_EQ(test::RunProcess(args, options).status, 0);
        for (const std::string& name : test::ListFolder(settings.OutputFolder)) {
            EXPECT_NE(name.front(), '.') << name;
        }
        // Some outputs checked with a second reader too.
        for (int i = 0; i < 3; ++i) {
            const std::string path = settings.OutputFolder + "/" + DocName(i);
            EXPECT_TRUE(test::MuPdfText(path, passwords[path])) << path;
        }
    }
}

// The same kills over a folder secured before, with DoNotOverwrite off: each killed run
// replaces the copies of the earlier ones, so a run killed between the sync of a group's records
// and their renames would leave newest records that do not open the files under their names.
// The next run on the same log (here with one other document) finishes those renames first.
TEST_F(RunCommand, KilledBatchesOverASecuredFolderKeepTheNewestRecordRight) {
    const std::string in = home.file("in");
    const std::string other = home.file("other");
    fs::create_directories(in);
    fs::create_directories(other);
    test::WriteTextPdf(in + "/doc-00.pdf", {"Crash test"});
    for (int i = 1; i < 30; ++i) {
        fs::copy_file(in + "/doc-00.pdf", in + "/" + DocName(i));
    }
    fs::copy_file(in + "/doc-00.pdf", other + "/other.pdf");
    std::mt19937 random(20261214);
    settings.DoNotOverwrite = false;

    for (const char* log_name : {"passwords.csv", "passwords.xml"}) {
        SCOPED_TRACE(log_name);
        fs::remove_all(settings.OutputFolder);
        settings.PasswordFile = home.file(log_name);
        const auto args = RunArgs({"--input-folder", in, "--jobs", "3"});
        test::ProcessOptions options;
        options.env = Environment();
        // The folder secured before; its time sets the range of kill moments.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(test::RunProcess(args, options).status, 0);
        const auto whole = std::chrono::steady_clock::now() - started;
        const auto range_us = std::max<long>(
            1000, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() / 2);
        for (int i = 0; i < 20; ++i) {
            const pid_t pid = Start(args, Environment());
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<long>(0, range_us)(random)));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        ASSERT_EQ(test::RunProcess(RunArgs({"--input-folder", other}), options).status, 0);

        std::map<std::string, std::string> newest; // the later record of a name wins
        int records = 0;
        ASSERT_TRUE(ReadLog(settings.PasswordFile, newest, records))
            << ReadFileBytes(settings.PasswordFile);
        EXPECT_EQ(newest.size(), 31u);
        for (const auto& [path, password] : newest) {
            std::unique_ptr<HostDocument> doc;
            EXPECT_TRUE(CatchHostError([&] { doc = HostDocument::Open(path, password); }))
                << "the newest record for " << path << " does not open it";
            EXPECT_HOST_ERROR(HostDocument::Open(path, ""), HostError::Code::Password,
                              "invalid password")
                << path;
        }
        for (const std::string& name : test::ListFolder(settings.OutputFolder)) {
            EXPECT_NE(name.front(), '.') << name << " was left behind";
        }
        EXPECT_FALSE(fs::exists(home.file(std::string(".") + log_name + ".journal")));
        const std::string path = settings.OutputFolder + "/" + DocName(7);
        EXPECT_TRUE(test::MuPdfText(path, newest[path])) << path;
    }
}

} // namespace
} // namespace tessaril
