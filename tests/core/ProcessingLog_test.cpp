// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/logs/ProcessingLog.h"

#include "BatchFixture.h"
#include "host/HeadlessApplication.h"
#include "support/TestSupport.h"
#include "util/BuildVersion.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace tessaril {
namespace {

using test::CrLfLines;

TEST(ProcessingLog, WritesNumberedLinesAndContinuesAcrossJobs) {
    test::TempDir dir;
    HeadlessApplication app(nullptr);
    ProcessingLog log;
    // Nothing is written here, so the numbering in first.txt still starts at 1.
    log.LogLine("before any log is open"); // ignored, and does not count
    // An empty path does not open a log.
    EXPECT_FALSE(log.LogOpen("", app));

    ASSERT_TRUE(log.LogOpen(dir.file("first.txt"), app));
    log.LogSeparator();
    log.LogValue(app.HostProgram(), "");
    // The trailing 1 puts a tab before the line, and an empty value still leaves " : " after the
    // name.
    log.LogValue("Error 1:", "", 1);
    log.LogValue("Input document secured", "a.pdf (saved as b.pdf)", 1);
    log.LogNumber("Number of documents failed", 3);
    log.LogTimestamp("Processing job finished");
    EXPECT_TRUE(log.LogClose(app, "Tessaril"));

    const auto first = CrLfLines(test::ReadFileBytes(dir.file("first.txt")));
    // That is LogOpen's start line, six lines from the calls above, and five from LogClose: the
    // stop line, Plugin, Host application, Language and the build line.
    ASSERT_EQ(first.size(), 12u);
    // The start line's date and time may lack leading zeros, unlike the two-digit fields of
    // LogTimestamp.
    EXPECT_TRUE(std::regex_match(
        first[0],
        std::regex(R"(1: LOG STARTED: [1-9]\d?/[1-9]\d?/\d{4} , TIME: \d{1,2}:\d{1,2}:\d{1,2})")))
        << first[0];
    EXPECT_EQ(first[1], "2: " + std::string(76, '-'));
    EXPECT_EQ(first[2], "3: Tessaril command line : ");
    EXPECT_EQ(first[3], "4: \tError 1: : ");
    EXPECT_EQ(first[4], "5: \tInput document secured : a.pdf (saved as b.pdf)");
    EXPECT_EQ(first[5], "6: Number of documents failed : 3");
    EXPECT_TRUE(std::regex_match(
        first[6], std::regex(R"(7: Processing job finished : \d\d/\d\d/\d{4} , \d\d:\d\d:\d\d)")));
    EXPECT_TRUE(first[7].rfind("8: LOG STOPPED: ", 0) == 0);
    EXPECT_EQ(first[8], "9: Plugin : Tessaril");
    EXPECT_EQ(first[9], "10: Host application : Tessaril command line");
    EXPECT_TRUE(first[10].rfind("11: Language : ", 0) == 0);
    EXPECT_EQ(first[11], "12: Software build date: " + BuildDate() + ", host version: 10.0 ");

    // A second job continues the numbering; opening over an open log closes it without "Plugin".
    ASSERT_TRUE(log.LogOpen(dir.file("second.txt"), app));
    ASSERT_TRUE(log.LogOpen(dir.file("third.txt"), app));
    const auto second = CrLfLines(test::ReadFileBytes(dir.file("second.txt")));
    ASSERT_EQ(second.size(), 5u);
    EXPECT_TRUE(second[0].rfind("13: LOG STARTED", 0) == 0);
    EXPECT_TRUE(second[2].rfind("15: Host application : Tessaril command line", 0) == 0);
    EXPECT_EQ(log.NextLineNumber(), 19);
    log.LogClose(app);
    EXPECT_TRUE(log.LogClose(app)) << "closing a closed log is fine";
    // A folder that does not exist makes the open fail and leaves the log closed.
    EXPECT_FALSE(log.LogOpen(dir.file("missing/folder/log.txt"), app));
    EXPECT_FALSE(log.IsOpen());
}

TEST(ProcessingLog, BuildDateForm) {
    // The build date is a three-letter month, a two-digit day and a four-digit year.
    EXPECT_TRUE(std::regex_match(BuildDate(), std::regex(R"([A-Z][a-z]{2} \d\d \d{4})")));
}

} // namespace
} // namespace tessaril
