// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/UnattendedRun.h"

#include "BatchFixture.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HeadlessApplication.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <stdlib.h>

namespace tessaril {
namespace {

using test::BatchSettings;
using test::CrLfLines;
using test::MakePdfs;
using test::TempDir;

// The cases show the rule: one quote is taken off each end of the raw text, then blanks are
// trimmed, so blanks outside the quotes keep the quotes.
TEST(UnattendedRun, StripQuotes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"\"", "\""}, // one character: left as it is
        {"x", "x"},
        {"\"\"", ""},
        {"\"/tmp/my job.tessaril\"", "/tmp/my job.tessaril"},
        {"  /tmp/a  ", "/tmp/a"},
        {"\"/tmp/a", "/tmp/a"},
        {"/tmp/a\"", "/tmp/a"},
        {" \"/tmp/a\" ", "\"/tmp/a\""}, // the quotes must stand at the very ends
        {"\"a\"b\"", "a\"b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripQuotes(c.in), c.out) << c.in;
    }
}

// The variables are cleared again straight after reading so that other tests in the process do not
// see them.
TEST(UnattendedRun, EnvironmentIsReadAndCleaned) {
    setenv("TESSARIL_CONFIG_FILE", "\"/tmp/my job.tessaril\"", 1);
    setenv("TESSARIL_INPUT_FILE", " /tmp/in.pdf ", 1);
    unsetenv("TESSARIL_INPUT_FOLDER");
    setenv("TESSARIL_LOG_FILE", "\"", 1);
    // Each value passes through StripQuotes; an unset variable reads as empty, and a lone quote
    // stays as it is.
    const UnattendedEnvironment env = UnattendedEnvironment::FromProcess();
    for (const char* name : {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_LOG_FILE"}) {
        unsetenv(name);
    }
    EXPECT_EQ(env.config_file, "/tmp/my job.tessaril");
    EXPECT_EQ(env.input_file, "/tmp/in.pdf");
    EXPECT_EQ(env.input_folder, "");
    EXPECT_EQ(env.log_file, "\"");
    // config_named records that the variable was set, whatever its value after stripping.
    EXPECT_TRUE(env.config_named);
}

// A settings variable of nothing but quotes still starts the run, which reports the empty path.
TEST(UnattendedRun, QuotesAloneAreReported) {
    TempDir dir;
    setenv("TESSARIL_CONFIG_FILE", "\"\"", 1);
    // Two quotes strip to an empty path, but the variable still counts as named, so OnStartup
    // schedules the run.
    UnattendedEnvironment env = UnattendedEnvironment::FromProcess();
    unsetenv("TESSARIL_CONFIG_FILE");
    EXPECT_EQ(env.config_file, "");
    env.log_file = dir.file("run.log");
    HeadlessApplication app(nullptr);
    QuietProgressMonitor monitor;
    UnattendedRun run(app, monitor, env);
    ASSERT_TRUE(run.OnStartup());
    // One direct idle call does the whole run here, without a host loop.
    run.IdleProcedure();
    EXPECT_EQ(run.Report(), std::vector<std::string>{"Failed to load settings from:  "});
    EXPECT_EQ(run.ExitStatus(), 1);
    // substr(3) skips the byte-order mark; the log holds exactly the one report line.
    EXPECT_EQ(CrLfLines(test::ReadFileBytes(env.log_file).substr(3)).size(), 1u);
}

TEST(UnattendedRun, TimestampPutsTheDayFirst) {
    std::tm t{};
    // std::tm counts months from 0 and years from 1900, so tm_mon 2 is March and tm_year 124 is
    // 2024.
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 124;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(RunLogTimestamp(t), "05/03/2024 , 14:07:09");
}

// UTF-8 with one byte-order mark, written only into an empty file; CR LF after every line.
TEST(UnattendedRun, AppendRunLog) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    ASSERT_TRUE(AppendRunLog(log, {"Using settings file: /a b", "Error:  Größe"}));
    // The file is no longer empty, so this append adds no second byte-order mark.
    ASSERT_TRUE(AppendRunLog(log, {"Input file:  x.pdf"}));
    const std::string text = test::ReadFileBytes(log);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto lines = CrLfLines(text.substr(3));
    ASSERT_EQ(lines.size(), 3u);
    // Every line starts with the day-first timestamp followed by a colon and a blank.
    const std::string stamp = R"(\d\d/\d\d/\d{4} , \d\d:\d\d:\d\d: )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + "Using settings file: /a b")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "Error:  Größe")));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + "Input file:  x\\.pdf")));
    // A folder that does not exist is not created: the append fails.
    EXPECT_FALSE(AppendRunLog(dir.file("missing/run.log"), {"x"}));
}

// The whole run as the program starts it: start-up notification, idle procedure, quit.
TEST(UnattendedRun, RunsOnceFromTheEnvironment) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"in/a.pdf", "in/b.pdf", "other/c.pdf"});
    std::filesystem::create_directories(dir.file("bad"));
    // The file starts like a PDF but has no trailer, so opening it fails and the case expects the
    // library's recovery message.
    test::WriteFileBytes(dir.file("bad/broken.pdf"), "%PDF-1.4 not really");
    const std::string good = dir.file("good.tessaril");
    ASSERT_TRUE(SaveSettingsFile(BatchSettings(dir), good));
    const std::string invalid = dir.file("invalid.tessaril");
    JobSettings short_passwords = BatchSettings(dir);
    // A minimum length of 2 is below the generator's range, so the check refuses this file with an
    // alert.
    short_passwords.Generator.MinLength = 2;
    ASSERT_TRUE(SaveSettingsFile(short_passwords, invalid));
    // Never created, so loading it fails.
    const std::string missing = dir.file("missing.tessaril");

    struct Case {
        const char* name;
        // Environment fields in order: settings file, input file, input folder, log file.
        UnattendedEnvironment env;
        std::vector<std::string> report;
        int exit_status;
        std::vector<std::string> secured; // names in the output folder
    } cases[] = {
        {"missing settings",
         {missing, pdfs[2], "", ""},
         {"Failed to load settings from:  " + missing},
         1,
         {}},
        {"invalid settings",
         {invalid, pdfs[2], "", ""},
         {"Incomplete or invalid settings file:  " + invalid},
         1,
         {}},
        // Nothing to secure is no success for the calling script.
        {"no input", {good, "", "", ""}, {"Using settings file: " + good}, 1, {}},
        {"one file",
         {good, pdfs[2], "", ""},
         {"Using settings file: " + good, "Input file:  " + pdfs[2]},
         0,
         {"c.pdf"}},
        {"folder over file",
         {good, pdfs[2], dir.file("in"), ""},
         {"Using settings file: " + good, "Input folder:  " + dir.file("in"),
          "Number of PDF files:  2"},
         0,
         {"a.pdf", "b.pdf"}},
        {"failed document",
         {good, "", dir.file("bad"), ""},
         {"Using settings file: " + good, "Input folder:  " + dir.file("bad"),
          "Number of PDF files:  1",
          "Error:  Can't open input document: " + dir.file("bad/broken.pdf") +
              " (damaged beyond repair: unable to find trailer dictionary while recovering "
              "damaged file)."},
         1,
         {}},
        {"missing folder",
         {good, "", dir.file("nowhere"), ""},
         {"Using settings file: " + good, "Input folder:  " + dir.file("nowhere"),
          "Number of PDF files:  0", "Error:  No input PDF files selected."},
         1,
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the output folder per case leaves only that case's copies to compare.
        std::filesystem::remove_all(dir.file("out"));
        c.env.log_file = dir.file(std::string(c.name) + ".log");
        HeadlessApplication app(nullptr);
        // A 1 ms idle interval keeps app.Run short.
        app.SetIdleIntervalMs(1);
        QuietProgressMonitor monitor;
        UnattendedRun run(app, monitor, c.env);
        // OnStartup only schedules the idle procedure; app.Run then calls it until the run asks to
        // quit.
        app.RegisterStartupFinished([&] { EXPECT_TRUE(run.OnStartup()); });
        app.Run(); // returns only once the run has asked to quit
        EXPECT_EQ(run.Report(), c.report);
        EXPECT_EQ(run.ExitStatus(), c.exit_status);
        EXPECT_FALSE(run.RunLogFailed());
        // Only the failed check raises an alert; a settings file that cannot be loaded is reported
        // in the log alone.
        EXPECT_EQ(app.AlertCount(), std::string(c.name) == "invalid settings" ? 1 : 0);
        std::vector<std::string> outputs;
        for (const auto& name : test::FileExists(dir.file("out"))
                                    ? test::ListFolder(dir.file("out"))
                                    : std::vector<std::string>{}) {
            // The password log goes to the output folder too, but it is not a secured copy.
            if (name != "Passwords.csv") {
                outputs.push_back(name);
            }
        }
        EXPECT_EQ(outputs, c.secured);
        // substr(3) skips the byte-order mark.
        const auto lines = CrLfLines(test::ReadFileBytes(c.env.log_file).substr(3));
        ASSERT_EQ(lines.size(), c.report.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            // The stamp "05/03/2024 , 14:07:09: " is 10 + 3 + 8 + 2 = 23 characters, so substr(23)
            // leaves the report line.
            EXPECT_EQ(lines[i].substr(23), c.report[i]);
        }
        // A later idle call does nothing.
        run.IdleProcedure();
        // The run is finished, so the extra idle call adds no line to the log.
        EXPECT_EQ(CrLfLines(test::ReadFileBytes(c.env.log_file).substr(3)).size(), lines.size());
    }
}

// A log file that cannot be opened is skipped, and the run says so to a host that can tell.
TEST(UnattendedRun, UnwritableLogFileIsNoted) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"in/a.pdf"});
    const std::string good = dir.file("good.tessaril");
    ASSERT_TRUE(SaveSettingsFile(BatchSettings(dir), good));
    HeadlessApplication app(nullptr);
    app.SetIdleIntervalMs(1);
    QuietProgressMonitor monitor;
    // The log lies under folders that do not exist, so every append fails as in AppendRunLog.
    UnattendedRun run(app, monitor, {good, pdfs[0], "", dir.file("no/such/folder/run.log")});
    app.RegisterStartupFinished([&] { run.OnStartup(); });
    app.Run();
    // A failed log does not change the exit status of the batch.
    EXPECT_EQ(run.ExitStatus(), 0) << "the batch itself succeeded";
    EXPECT_TRUE(run.RunLogFailed());
}

// Without a settings file, or on a host that is too old, the idle procedure is never scheduled.
TEST(UnattendedRun, StaysDormant) {
    HeadlessApplication app(nullptr);
    QuietProgressMonitor monitor;
    // An empty settings path means nothing is scheduled.
    UnattendedRun without(app, monitor, {"", "/tmp/a.pdf", "", ""});
    EXPECT_FALSE(without.OnStartup());
    // Version 4.0 is refused as too old, even though a settings file is named.
    app.SetVersion({4, 0});
    UnattendedRun old(app, monitor, {"/tmp/x.tessaril", "/tmp/a.pdf", "", ""});
    EXPECT_FALSE(old.OnStartup());
    app.Run(); // nothing registered: returns at once
    // A run refused for the host's version still exits 1.
    EXPECT_EQ(old.ExitStatus(), 1);
}

} // namespace
} // namespace tessaril
