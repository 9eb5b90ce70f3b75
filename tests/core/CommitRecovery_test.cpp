// SPDX-License-Identifier: AGPL-3.0-or-later
// Finishing the commit of a run that died after its group's records reached the log and before
// its copies were renamed: the run is a child process that writes the journal and the records
// and ends at once. RecoverInterruptedCommits then renames the copies, takes records back whose
// name another file took meanwhile (when files may not be replaced), cuts off records that were
// torn while written, and leaves alone copies that a living process holds.

#include "core/logs/CommitRecovery.h"

#include "BatchFixture.h"
#include "PasswordLog.h"
#include "core/batch/BatchContext.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/JobSettings.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace tessaril {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The output paths of the records of a log, in order.
std::vector<std::string> RecordPaths(const std::string& file) {
    std::vector<std::string> paths;
    const std::string text = ReadFileBytes(file);
    if (file.ends_with(".xml")) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS) << text;
        for (auto* r = doc.RootElement() ? doc.RootElement()->FirstChildElement("record") : nullptr;
             r; r = r->NextSiblingElement("record")) {
            paths.push_back(r->FirstChildElement("filepath")->GetText());
        }
        return paths;
    }
    for (const std::string& line : test::CrLfLines(text)) {
        const auto first = line.find(',');
        paths.push_back(line.substr(first + 1, line.find(',', first + 1) - first - 1));
    }
    return paths;
}

// A run that writes the journal and the records of a group of copies and dies before renaming
// them.
void DieAfterRecords(const std::string& log, const std::vector<PendingCopy>& copies) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        JobSettings settings;
        settings.PasswordFile = log;
        ProcessingLog processing;
        BatchContext batch(settings, processing);
        std::string message;
        bool ok = OpenPasswordLog(batch, message);
        std::vector<PasswordRecord> records;
        for (const PendingCopy& copy : copies) {
            records.push_back({"T", copy.final_path, "open", ""});
        }
        std::vector<PasswordRecordPlace> places;
        ok = ok && batch.PasswordLogStream->AppendHeld(records, places, message, copies);
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CommitRecovery, FinishesTheCommitOfARunThatDied) {
    enum class Meanwhile { Nothing, NameTaken, CopyHeld, RecordTorn };
    struct Case {
        const char* what;
        Meanwhile meanwhile;
        bool may_replace;
        std::size_t completed;
        std::size_t taken_back;
        std::vector<std::string> records; // of the three copies, by name
    } cases[] = {
        {"every name free", Meanwhile::Nothing, false, 3, 0, {"a.pdf", "b.pdf", "c.pdf"}},
        {"a name taken, no overwriting", Meanwhile::NameTaken, false, 1, 2, {"a.pdf"}},
        {"a name taken, overwriting",
         Meanwhile::NameTaken,
         true,
         3,
         0,
         {"a.pdf", "b.pdf", "c.pdf"}},
        {"a copy held by a living run",
         Meanwhile::CopyHeld,
         false,
         2,
         0,
         {"a.pdf", "b.pdf", "c.pdf"}},
        {"the last record torn", Meanwhile::RecordTorn, false, 2, 0, {"a.pdf", "b.pdf"}},
    };
    for (const char* log_name : {"Passwords.csv", "Passwords.xml"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}: {}", log_name, c.what));
            TempDir dir;
            const std::string log = dir.file(log_name);
            std::vector<PendingCopy> copies;
            for (const char* name : {"a", "b", "c"}) {
                copies.push_back({dir.file(fmt::format(".{}.pdf.tmp-abcd1234", name)),
                                  dir.file(fmt::format("{}.pdf", name)), c.may_replace});
                WriteFileBytes(copies.back().temporary, fmt::format("copy {}", name));
            }
            DieAfterRecords(log, copies);
            ASSERT_TRUE(test::FileExists(dir.file(std::string(".") + log_name + ".journal")));
            int held = -1;
            switch (c.meanwhile) {
            case Meanwhile::Nothing:
                break;
            case Meanwhile::NameTaken:
                WriteFileBytes(copies[1].final_path, "someone else's");
                break;
            case Meanwhile::CopyHeld:
                held = ::open(copies[2].temporary.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
                break;
            case Meanwhile::RecordTorn: {
                // The power went while the records were written: the end of the last is lost.
                const std::string text = ReadFileBytes(log);
                const std::size_t end = text.rfind("c.pdf") + 5;
                WriteFileBytes(log, text.substr(0, end));
                break;
            }
            }
            CommitRecoveryReport report = RecoverInterruptedCommits(log, SystemFileIo());
            EXPECT_EQ(report.completed, c.completed);
            EXPECT_EQ(report.taken_back, c.taken_back);
            if (c.meanwhile == Meanwhile::CopyHeld) {
                // Left alone, and said so; once its holder is gone it is finished.
                ASSERT_EQ(report.errors.size(), 1u);
                EXPECT_NE(report.errors[0].find("still being written by another run"),
                          std::string::npos);
                EXPECT_TRUE(test::FileExists(copies[2].temporary));
                ::close(held);
                report = RecoverInterruptedCommits(log, SystemFileIo());
                EXPECT_EQ(report.completed, 1u);
            }
            EXPECT_EQ(report.errors, std::vector<std::string>{});
            EXPECT_EQ(report.notes.size(), report.completed + report.taken_back +
                                               (c.meanwhile == Meanwhile::RecordTorn ? 1 : 0))
                << ::testing::PrintToString(report.notes);
            std::vector<std::string> expected;
            for (const std::string& name : c.records) {
                expected.push_back(dir.file(name));
            }
            EXPECT_EQ(RecordPaths(log), expected);
            for (std::size_t i = 0; i < copies.size(); ++i) {
                EXPECT_FALSE(test::FileExists(copies[i].temporary)) << copies[i].temporary;
                const bool recorded = i < c.records.size();
                if (c.meanwhile == Meanwhile::NameTaken && !c.may_replace && i == 1) {
                    EXPECT_EQ(ReadFileBytes(copies[i].final_path), "someone else's");
                } else if (recorded) {
                    EXPECT_EQ(ReadFileBytes(copies[i].final_path),
                              fmt::format("copy {}", "abc"[i]));
                } else {
                    EXPECT_FALSE(test::FileExists(copies[i].final_path));
                }
            }
            EXPECT_FALSE(test::FileExists(dir.file(std::string(".") + log_name + ".journal")));
            // Nothing is left to do: a second repair does nothing.
            report = RecoverInterruptedCommits(log, SystemFileIo());
            EXPECT_EQ(report.completed + report.taken_back + report.notes.size(), 0u);
        }
    }
}

} // namespace
} // namespace tessaril
