// SPDX-License-Identifier: AGPL-3.0-or-later
// A batch gives the same results whatever the number of jobs: the same output names (the
// numbering of names that are taken included), the same password log less its time stamps and
// generated values, the same processing log less its times, the same errors in the same order.

#include "core/job/JobReport.h"

#include "BatchFixture.h"
#include "core/logs/ProcessingLog.h"
#include "host/HeadlessApplication.h"
#include "passwords/FileTable.h"
#include "support/PdfReaders.h"
#include "util/TextConv.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::CrLfLines;
using test::ScriptedMonitor;
using test::TempDir;

// The inputs: documents with the account number and a keyword on their first page, two pairs
// of documents whose names are the same in other folders, a file that is not a PDF, a missing
// one, and a document that gives no password by text search or keyword.
std::vector<std::string> MakeInputs(const TempDir& dir) {
    std::vector<std::string> inputs;
    const auto add = [&](const std::string& name, const std::string& text) {
        inputs.push_back(dir.file("in/" + name));
        fs::create_directories(fs::path(inputs.back()).parent_path());
        test::WriteTextPdf(inputs.back(), {text, "Second page"});
    };
    for (int i = 0; i < 9; ++i) {
        add(fmt::format("doc{}.pdf", i), fmt::format("Statement for account {}\nRegion {}",
                                                     5500 + i, i % 2 ? "north" : "south"));
        if (i == 3) {
            add("a/same.pdf", "Statement for account 7001\nRegion north");
            inputs.push_back(dir.file("in/missing.pdf"));
        }
        if (i == 6) {
            add("b/same.pdf", "Statement for account 7002\nRegion south");
            test::WriteFileBytes(dir.file("in/broken.pdf"), "%PDF-1.4\nnot really a PDF\n");
            inputs.push_back(dir.file("in/broken.pdf"));
            add("plain.pdf", "Nothing to find here");
        }
    }
    add("c/same.pdf", "Statement for account 7003\nRegion north");
    return inputs;
}

JobSettings MethodSettings(int method, const std::string& out, const std::string& log_name) {
    JobSettings settings;
    settings.Method = method;
    settings.HasOpenPassword = true;
    settings.HasPermissionPassword = true;
    settings.Security.PermPassword = "owner-secret";
    settings.Security.EncryptionMethod = AesWith128BitKey;
    settings.OutputFolder = out;
    settings.PasswordFile = out + "/" + log_name;
    settings.AppendPasswords = false;
    settings.DoNotOverwrite = true;
    switch (method) {
    case AutoGenerate:
        break;
    case FilenameTable:
        // Not every document has an entry: those without fail.
        settings.Security.FileMapping =
            ParseFileTable("doc0.pdf, t0\ndoc1.pdf, t1\ndoc2.pdf, t2\ndoc4.pdf, t4\n"
                           "doc5.pdf, t5\ndoc7.pdf, t7\nsame.pdf, ts\nplain.pdf, tp\n");
        break;
    case TextSearch:
        settings.Security.SearchRegex = "account (\\d+)";
        settings.Security.SearchRegexFormat = "\\1";
        break;
    case KeywordTable:
        settings.KeywordToPassword.AddKeyword(u"north", u"kw-north");
        settings.KeywordToPassword.AddKeyword(u"south", u"kw-south");
        break;
    }
    return settings;
}

// The password log with its time stamps as "T", and with generated passwords as "G".
std::string Masked(const std::string& text, bool generated) {
    std::string masked =
        std::regex_replace(text, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"), "T");
    if (generated) {
        masked = std::regex_replace(
            masked, std::regex(R"(,"[A-Za-z0-9]{10,14}","[A-Za-z0-9]{10,14}")"), ",\"G\",\"G\"");
        masked = std::regex_replace(
            masked, std::regex(R"(<password_(open|perms)>[A-Za-z0-9]{10,14}<)"), "<password_$1>G<");
    }
    return masked;
}

// The processing log with its times as "T".
std::string MaskedProcessingLog(const std::string& text) {
    std::string masked = std::regex_replace(
        text, std::regex(R"(\d{1,2}/\d{1,2}/\d{4} , (TIME: )?\d{1,2}:\d{1,2}:\d{1,2})"), "T");
    return masked;
}

struct RunResult {
    std::vector<std::string> outputs;
    std::string password_log;
    std::string processing_log;
    std::vector<std::string> errors;
    int secured = 0;
};

RunResult RunWith(const TempDir& dir, const JobSettings& base,
                  const std::vector<std::string>& inputs, int jobs) {
    const std::string out = base.OutputFolder;
    fs::remove_all(out);
    fs::create_directories(out);
    // A file of somebody else's under one of the names: the batch numbers its copy instead.
    test::WriteFileBytes(out + "/doc2.pdf", "not ours");
    JobSettings settings = base;
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor;
    ProcessingLog log;
    JobOptions options;
    options.batch.jobs = jobs;
    options.batch.log = &log;
    const JobOutcome outcome = RunJob(settings, inputs, app, monitor, options);
    RunResult result;
    result.outputs = test::ListFolder(out);
    result.password_log = test::ReadFileBytes(settings.PasswordFile);
    result.processing_log = test::ReadFileBytes(outcome.log_path);
    result.errors = outcome.errors;
    result.secured = outcome.secured;
    (void)dir;
    return result;
}

TEST(ParallelBatch, SameResultsForAnyNumberOfJobs) {
    TempDir dir;
    const std::vector<std::string> inputs = MakeInputs(dir);
    for (const int method : {AutoGenerate, FilenameTable, TextSearch, KeywordTable}) {
        for (const std::string log_name : {"Passwords.csv", "Passwords.xml"}) {
            const JobSettings settings = MethodSettings(method, dir.file("out"), log_name);
            const RunResult one = RunWith(dir, settings, inputs, 1);
            const std::string what = fmt::format("method {} log {}", method, log_name);
            ASSERT_GT(one.secured, 0) << what;
            ASSERT_FALSE(one.errors.empty()) << what;
            EXPECT_NE(std::find(one.outputs.begin(), one.outputs.end(), "same_1.pdf"),
                      one.outputs.end())
                << what << ": names taken in the batch are numbered";
            for (const int jobs : {2, 4, 8}) {
                const RunResult many = RunWith(dir, settings, inputs, jobs);
                const std::string label = fmt::format("{}, {} jobs", what, jobs);
                EXPECT_EQ(many.outputs, one.outputs) << label;
                EXPECT_EQ(many.errors, one.errors) << label;
                EXPECT_EQ(many.secured, one.secured) << label;
                EXPECT_EQ(Masked(many.password_log, method == AutoGenerate),
                          Masked(one.password_log, method == AutoGenerate))
                    << label;
                EXPECT_EQ(MaskedProcessingLog(many.processing_log),
                          MaskedProcessingLog(one.processing_log))
                    << label;
            }
        }
    }
}

// Generated passwords stay unique across the workers, and every copy opens with the password
// its record gives.
TEST(ParallelBatch, GeneratedPasswordsAreUniqueAndOpenTheirCopies) {
    NEED_TOOLS("mutool", "pdfinfo", "qpdf");
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back(fmt::format("in/d{:02}.pdf", i));
    }
    const auto inputs = test::MakePdfs(dir, names);
    JobSettings settings = MethodSettings(AutoGenerate, dir.file("out"), "Passwords.csv");
    settings.HasPermissionPassword = true;
    const RunResult run = RunWith(dir, settings, inputs, 4);
    ASSERT_EQ(run.secured, 24);
    std::set<std::string> passwords;
    for (const std::string& line : CrLfLines(run.password_log)) {
        std::smatch m;
        ASSERT_TRUE(
            std::regex_match(line, m, std::regex(R"re([^,]+,([^,]+),"([^"]+)","([^"]+)")re")))
            << line;
        EXPECT_TRUE(passwords.insert(m[2]).second) << "repeated " << m[2];
        EXPECT_TRUE(passwords.insert(m[3]).second) << "repeated " << m[3];
        EXPECT_TRUE(test::MuPdfText(m[1], m[2]).has_value()) << m[1];
        EXPECT_FALSE(test::MuPdfText(m[1], "").has_value()) << m[1];
    }
    EXPECT_EQ(passwords.size(), 48u);
}

} // namespace
} // namespace tessaril
