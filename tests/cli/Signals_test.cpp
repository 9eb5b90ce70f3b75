// SPDX-License-Identifier: AGPL-3.0-or-later
// SIGINT and SIGTERM cancel a run cleanly, with or without a terminal: the document in hand is
// finished, the logs end with whole lines, the --log report is written, and the exit status is 1.
// Real processes, real signals: `timeout -s INT`, `kill -TERM`, and signals sent twice.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tessaril {
namespace {

constexpr int kDocuments = 400;

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class RunSignals : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir.file("in"));
        test::WriteTextPdf(m_dir.file("in/0000.pdf"), {"Document"});
        for (int i = 1; i < kDocuments; ++i) {
            std::filesystem::copy_file(m_dir.file("in/0000.pdf"),
                                       m_dir.file(fmt::format("in/{:04}.pdf", i)));
        }
        JobSettings settings;
        settings.Method = AutoGenerate;
        // The revision-6 hashing makes each document take a few milliseconds: the batch is
        // still running when the signal comes.
        settings.Security.EncryptionMethod = AesWith256BitKey;
        settings.OutputFolder = m_dir.file("out/");
        settings.PasswordFile = m_dir.file("out/Passwords.csv");
        ASSERT_TRUE(SaveSettingsFile(settings, m_dir.file("job.tessaril")));
    }

    // Starts `argv` with standard output and error into files, no terminal, and its own process
    // group (as a script or a service manager starts it).
    pid_t Start(std::vector<std::string> argv) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_dir.file("stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, m_dir.file("stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        pid_t pid = -1;
        const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(error, 0) << args[0];
        return pid;
    }

    std::vector<std::string> RunArgs() {
        return {test::BuiltProgram("tessaril"),
                "run",
                "--settings",
                m_dir.file("job.tessaril"),
                "--input-folder",
                m_dir.file("in"),
                "--report",
                "--log",
                m_dir.file("run.log")};
    }

    // Waits until the batch has secured a few documents.
    void WaitUntilSecuring() {
        const std::string log = m_dir.file("out/TessarilProcessingLog.txt");
        for (int i = 0; i < 3000; ++i) {
            if (test::FileExists(log) &&
                CountOf(test::ReadFileBytes(log), "Input document secured") >= 3) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the batch never started securing";
    }

    // Exit status, or 128 + the signal that ended the process.
    static int Wait(pid_t pid) {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Every line of the file ends with CR LF and has the shape `line`.
    void ExpectWholeLines(const std::string& path, const std::regex& line) {
        const std::string text = test::ReadFileBytes(path);
        ASSERT_FALSE(text.empty()) << path;
        EXPECT_TRUE(text.ends_with("\r\n")) << path << " ends in the middle of a line";
        std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line))
                << path << ": " << text.substr(start, end - start);
        }
    }

    // What a cleanly cancelled run leaves: exit 1, whole logs that close, a report, and a
    // password record for every secured copy and for nothing else.
    void ExpectCleanCancel(int status) {
        EXPECT_EQ(status, 1) << test::ReadFileBytes(m_dir.file("stderr"));
        const std::string log_path = m_dir.file("out/TessarilProcessingLog.txt");
        ExpectWholeLines(log_path, std::regex(R"(\d+: .*)"));
        const std::string log = test::ReadFileBytes(log_path);
        const int secured = CountOf(log, "Input document secured");
        EXPECT_GT(secured, 0);
        EXPECT_LT(secured, kDocuments) << "the run was not cancelled";
        EXPECT_NE(log.find(fmt::format(": Number of documents processed : {}\r\n", kDocuments)),
                  std::string::npos);
        EXPECT_NE(log.find(fmt::format(": Number of documents secured : {}\r\n", secured)),
                  std::string::npos);
        EXPECT_NE(log.find(": Software build date: "), std::string::npos) << "the log is closed";
        // The documents a cancel left are not tried, and the report and summary say how many.
        EXPECT_NE(
            log.find(fmt::format(": Processing job cancelled : {} documents were not tried\r\n",
                                 kDocuments - secured)),
            std::string::npos);
        EXPECT_NE(test::ReadFileBytes(m_dir.file("stdout"))
                      .find(fmt::format("The job was cancelled: {} files were not tried.\n",
                                        kDocuments - secured)),
                  std::string::npos);

        const std::string cancelled = fmt::format("Cancelled: {} of {} documents were not secured.",
                                                  kDocuments - secured, kDocuments);
        EXPECT_EQ(test::ReadFileBytes(m_dir.file("stderr")), "tessaril: " + cancelled + "\n");
        ExpectWholeLines(m_dir.file("run.log"), std::regex(R"(\d\d/\d\d/\d{4} , .*)"));
        EXPECT_NE(test::ReadFileBytes(m_dir.file("run.log")).find("Error:  " + cancelled + "\r\n"),
                  std::string::npos);

        ExpectWholeLines(m_dir.file("out/Passwords.csv"), std::regex(R"([^,]+,[^,]+,".*",".*")"));
        EXPECT_EQ(CountOf(test::ReadFileBytes(m_dir.file("out/Passwords.csv")), "\r\n"), secured);
        // The secured copies, the password log and the processing log; no half-made file.
        EXPECT_EQ(static_cast<int>(test::ListFolder(m_dir.file("out")).size()), secured + 2);
    }

    test::TempDir m_dir;
};

// `timeout` sends SIGINT to the program and again to its process group: one request.
TEST_F(RunSignals, TimeoutInterruptsCleanly) {
    // timeout's own clock sends the signal, so the batch must outlast it whatever the machine:
    // one job and half a second leave it a few times the time it needs to be cut mid-way here
    // (with a job per core the 400 documents took about a second, as long as the timeout).
    std::vector<std::string> argv = {"timeout", "--preserve-status", "-s", "INT", "0.5"};
    for (const std::string& arg : RunArgs()) {
        argv.push_back(arg);
    }
    argv.insert(argv.end(), {"--jobs", "1"});
    ExpectCleanCancel(Wait(Start(argv)));
}

// SIGTERM, a SIGINT sent twice in a row, and a SIGTERM followed at once by SIGINT: each one
// clean cancel.
TEST_F(RunSignals, TerminateAndDoubleSignalsCancelCleanly) {
    const std::vector<std::vector<int>> cases = {{SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGINT}};
    for (const auto& signals : cases) {
        SCOPED_TRACE(signals.size());
        std::filesystem::remove_all(m_dir.file("out"));
        std::filesystem::remove(m_dir.file("run.log"));
        const pid_t pid = Start(RunArgs());
        WaitUntilSecuring();
        for (const int signal_number : signals) {
            ::kill(pid, signal_number);
        }
        ExpectCleanCancel(Wait(pid));
    }
}

// The line of /proc/PID/status that begins with `field` ("State:", "ShdPnd:").
std::string ProcStatus(pid_t pid, const std::string& field) {
    const std::string text = test::ReadFileBytes(fmt::format("/proc/{}/status", pid));
    const std::size_t at = text.find("\n" + field);
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// A second signal well after the first ends the program at once, yet no log line is cut. The
// program is stopped once it has taken the first signal, so that it cannot finish the cancel
// before the late second one; should it have finished in the moment before the stop, the run
// must have ended as a clean cancel instead.
TEST_F(RunSignals, LateSecondSignalEndsAtOnceWithWholeLines) {
    const pid_t pid = Start(RunArgs());
    WaitUntilSecuring();
    ::kill(pid, SIGINT);
    for (int i = 0; i < 1000; ++i) { // until the signal is taken (no longer pending)
        const std::string pending = ProcStatus(pid, "ShdPnd:") + ProcStatus(pid, "SigPnd:");
        if (pending.find("0000000000000002") == std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGSTOP);
    const bool exited = ProcStatus(pid, "State:").find("Z") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    ::kill(pid, SIGINT);
    ::kill(pid, SIGCONT);
    const int status = Wait(pid);
    RecordProperty("ended", exited ? "by the cancel" : "at once");
    if (exited) {
        ExpectCleanCancel(status);
        return;
    }
    EXPECT_EQ(status, 128 + SIGINT);
    ExpectWholeLines(m_dir.file("out/TessarilProcessingLog.txt"), std::regex(R"(\d+: .*)"));
    ExpectWholeLines(m_dir.file("out/Passwords.csv"), std::regex(R"([^,]+,[^,]+,".*",".*")"));
}

} // namespace
} // namespace tessaril
