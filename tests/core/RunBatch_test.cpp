#include "core/RunBatch.h"

#include "BatchFixture.h"
#include "host/HeadlessApplication.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

using test::BatchSettings;
using test::CrLfLines;
using test::MakePdfs;
using test::ScriptedMonitor;
using test::TempDir;

// A batch that cannot start adds one message, leaves the monitor untouched and writes no
// password log.
TEST(RunBatch, BatchThatCannotStart) {
    TempDir dir;
    test::WriteFileBytes(dir.file("plain"), "not a folder");
    const auto pdfs = MakePdfs(dir, {"a.pdf"});
    struct Case {
        std::vector<std::string> inputs;
        std::string password_file;
        std::string message;
    } cases[] = {
        {{}, dir.file("out/Passwords.csv"), "No input PDF files selected."},
        {pdfs, dir.file("plain/Passwords.csv"),
         "Can't create output file for storing passwords: " + dir.file("plain/Passwords.csv")},
    };
    for (const auto& c : cases) {
        JobSettings settings = BatchSettings(dir);
        settings.PasswordFile = c.password_file;
        HeadlessApplication app(nullptr);
        ScriptedMonitor monitor;
        std::vector<std::string> errors{"left over from an earlier batch"};
        int secured = 7;
        EXPECT_FALSE(RunBatch(settings, c.inputs, errors, secured, app, monitor));
        EXPECT_EQ(errors, std::vector<std::string>{c.message});
        EXPECT_EQ(secured, 0);
        EXPECT_TRUE(monitor.calls.empty());
        EXPECT_FALSE(test::FileExists(c.password_file));
    }
}

// A missing file and the active-document marker without a document fail on their own; the
// documents around them are secured, and the monitor sees the calls in the documented order.
TEST(RunBatch, FailedDocumentsLetTheBatchContinue) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf", "c.pdf"});
    const std::string missing = dir.file("missing.pdf");
    JobSettings settings = BatchSettings(dir);
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor;
    std::vector<std::string> errors;
    int secured = 0;
    ASSERT_TRUE(RunBatch(settings, {pdfs[0], missing, kActiveDocumentMarker, pdfs[1]}, errors,
                         secured, app, monitor));
    EXPECT_EQ(secured, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{"Can't open input document: " + missing + ".",
                                                "No active PDF document is available."}));
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{
                                 "Show", "Heading Securing documents...", "Total 4",
                                 "Position 0", "IsCancelled", "Status Securing and saving a.pdf...",
                                 "Position 1", "IsCancelled",
                                 "Position 2", "IsCancelled",
                                 "Position 3", "IsCancelled", "Status Securing and saving c.pdf...",
                                 "Hide"}));
    EXPECT_EQ(test::ListFolder(dir.file("out")),
              (std::vector<std::string>{"Passwords.csv", "a.pdf", "c.pdf"}));
    EXPECT_EQ(CrLfLines(test::ReadFileBytes(settings.PasswordFile)).size(), 2u);
    EXPECT_TRUE(settings.UsedPasswords.empty()) << "the used passwords do not outlive the batch";
    EXPECT_EQ(settings.PasswordLogStream, nullptr) << "the password log is closed";
}

// A cancel while the first of three documents is secured stops the loop before the second; the
// password log keeps the first record.
TEST(RunBatch, CancelDuringTheFirstOfThree) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf", "b.pdf", "c.pdf"});
    JobSettings settings = BatchSettings(dir);
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor(1);
    std::vector<std::string> errors;
    int secured = 0;
    EXPECT_TRUE(RunBatch(settings, pdfs, errors, secured, app, monitor));
    EXPECT_EQ(secured, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(monitor.calls.back(), "Hide");
    EXPECT_EQ(monitor.calls.at(monitor.calls.size() - 2), "IsCancelled");
    EXPECT_EQ(test::ListFolder(dir.file("out")),
              (std::vector<std::string>{"Passwords.csv", "a.pdf"}));
    const auto records = CrLfLines(test::ReadFileBytes(settings.PasswordFile));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find(dir.file("out/a.pdf")), std::string::npos) << records[0];
    EXPECT_TRUE(settings.UsedPasswords.empty());
}

} // namespace
} // namespace tessaril
