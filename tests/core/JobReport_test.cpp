// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/JobReport.h"

#include "BatchFixture.h"
#include "core/logs/ProcessingLog.h"
#include "host/HeadlessApplication.h"
#include "util/BuildVersion.h"

#include <gtest/gtest.h>
#include <regex>

namespace tessaril {
namespace {

using test::BatchSettings;
using test::CrLfLines;
using test::MakePdfs;
using test::ScriptedMonitor;
using test::TempDir;

// The processing log's lines without their numbers; checks that they count up from `first`.
std::vector<std::string> Texts(const std::string& path, int first) {
    std::vector<std::string> texts;
    for (const auto& line : CrLfLines(test::ReadFileBytes(path))) {
        const std::string number = fmt::format("{}: ", first++);
        EXPECT_EQ(line.substr(0, number.size()), number) << line;
        texts.push_back(line.substr(std::min(number.size(), line.size())));
    }
    return texts;
}

// Every line of a report, with the time stamps and build facts as patterns.
void ExpectReport(const std::vector<std::string>& texts, const std::vector<std::string>& middle,
                  const JobSettings& settings, int inputs) {
    const std::string stamp = R"(\d\d/\d\d/\d{4} , \d\d:\d\d:\d\d)";
    const std::string loose = R"(\d{1,2}/\d{1,2}/\d{4} , TIME: \d{1,2}:\d{1,2}:\d{1,2})";
    std::vector<std::string> expected = {
        "LOG STARTED: " + loose,
        std::string(76, '-'),
        "Tessaril command line : ",
        "Processing job started : " + stamp,
        "Password generation method : " + settings.DescribeMethod(),
        fmt::format("Number of input documents : {}", inputs),
        "Output folder : " + settings.OutputFolder,
        "Output password storage file : " + settings.PasswordFile,
    };
    expected.insert(expected.end(), middle.begin(), middle.end());
    for (const std::string& line : {"Processing job finished : " + stamp, std::string(76, '-'),
                                    "LOG STOPPED: " + loose, std::string("Plugin : Tessaril"),
                                    std::string("Host application : Tessaril command line")}) {
        expected.push_back(line);
    }
    ASSERT_EQ(texts.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        const bool pattern = expected[i].find('\\') != std::string::npos;
        if (pattern) {
            EXPECT_TRUE(std::regex_match(texts[i], std::regex(expected[i]))) << texts[i];
        } else {
            EXPECT_EQ(texts[i], expected[i]);
        }
    }
    EXPECT_EQ(texts[expected.size()].rfind("Language : ", 0), 0u);
    EXPECT_EQ(texts.back(), "Software build date: " + BuildDate() + ", host version: 10.0 ");
}

// The report around a batch: secured documents at indent 1 in input order, every error at
// indent 1, and the counts (processed = inputs, also after a cancel). Every job gets a new log,
// numbered when the name is taken, whose line numbers continue from the job before.
TEST(JobReport, ReportsEveryJob) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"});
    const std::string missing = dir.file("missing.pdf");
    const std::string out = dir.file("out");
    struct Case {
        std::vector<std::string> inputs;
        std::string output_folder;
        int cancel_on_status;
        std::string log_name;
        std::vector<std::string> middle;
        int secured;
    } cases[] = {
        {{pdfs[0], missing, pdfs[1]},
         out + "/",
         0,
         "TessarilProcessingLog.txt",
         {"\tInput document secured : " + pdfs[0] + " (saved as " + out + "/a.pdf)",
          "\tInput document secured : " + pdfs[1] + " (saved as " + out + "/b.pdf)",
          "\tError 1: : Can't open input document: " + missing + " (No such file or directory).",
          "Number of documents processed : 3", "Number of documents secured : 2",
          "Number of documents failed : 1"},
         2},
        // A folder without PDF files: still a full report.
        {{},
         out,
         0,
         "TessarilProcessingLog (1).txt",
         {"\tError 1: : No input PDF files selected.", "Number of documents processed : 0",
          "Number of documents secured : 0", "Number of documents failed : 0"},
         0},
        // Cancelled when the first documents are committed: those in hand are finished, the
        // others never start (the lines are made from the count, below).
        {pdfs, out, 1, "TessarilProcessingLog (2).txt", {}, -1},
    };
    HeadlessApplication app(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log_name);
        JobSettings settings = BatchSettings(dir);
        settings.OutputFolder = c.output_folder;
        ScriptedMonitor monitor(c.cancel_on_status);
        const int first = ProcessingLog::Instance().NextLineNumber();
        const JobOutcome outcome = RunJobWithReport(settings, c.inputs, app, monitor);
        EXPECT_EQ(outcome.log_path, out + "/" + c.log_name) << "one slash between folder and name";
        EXPECT_EQ(outcome.processed, static_cast<int>(c.inputs.size()));
        std::vector<std::string> middle = c.middle;
        if (c.secured < 0) {
            const char* names[] = {"a", "b", "c", "d", "e"};
            // (How many were in hand depends on the workers; RunBatch's tests show that no
            // document starts after a cancel.)
            EXPECT_GE(outcome.secured, 1);
            for (std::size_t i = 0; i < static_cast<std::size_t>(outcome.secured); ++i) {
                // a and b are taken by the first job.
                middle.push_back("\tInput document secured : " + pdfs[i] + " (saved as " + out +
                                 "/" + names[i] + (i < 2 ? "_1" : "") + ".pdf)");
            }
            middle.push_back("Number of documents processed : 5");
            middle.push_back(fmt::format("Number of documents secured : {}", outcome.secured));
            middle.push_back(fmt::format("Number of documents failed : {}", 5 - outcome.secured));
            // A cancel that left documents untried says so after the counts.
            EXPECT_EQ(outcome.cancelled, outcome.secured < 5);
            if (outcome.cancelled) {
                EXPECT_EQ(outcome.not_tried, 5 - outcome.secured);
                middle.push_back(
                    5 - outcome.secured == 1
                        ? std::string("Processing job cancelled : 1 document was not tried")
                        : fmt::format("Processing job cancelled : {} documents were not tried",
                                      5 - outcome.secured));
            }
        } else {
            EXPECT_EQ(outcome.secured, c.secured);
        }
        EXPECT_EQ(outcome.started, !c.inputs.empty());
        EXPECT_FALSE(ProcessingLog::Instance().IsOpen());
        const auto texts = Texts(outcome.log_path, first);
        ExpectReport(texts, middle, settings, static_cast<int>(c.inputs.size()));
        EXPECT_EQ(ProcessingLog::Instance().NextLineNumber(),
                  first + static_cast<int>(texts.size()));
    }
}

// A batch that cannot open its password log says why, even when there is no password file to
// name.
TEST(JobReport, EmptyErrorMessage) {
    TempDir dir;
    JobSettings settings = BatchSettings(dir);
    settings.PasswordFile.clear(); // no password log to open
    const auto pdfs = MakePdfs(dir, {"a.pdf"});
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor;
    const JobOutcome outcome = RunJobWithReport(settings, pdfs, app, monitor);
    const std::string error =
        "Can't create output file for storing passwords (no password file is set).";
    ASSERT_EQ(outcome.errors, std::vector<std::string>{error});
    const std::string text = test::ReadFileBytes(outcome.log_path);
    EXPECT_NE(text.find(": \tError 1: : " + error + "\r\n"), std::string::npos) << text;
}

TEST(JobReport, Summary) {
    JobOutcome outcome;
    outcome.processed = 5;
    outcome.secured = 2;
    EXPECT_EQ(JobSummary(outcome), "Total number of input files: 5\n"
                                   "Total number of files secured: 2\n"
                                   "Total number of files failed: 3");
    // A cancelled job adds one line: the failed count holds the documents never tried.
    outcome.cancelled = true;
    for (const auto& [not_tried, line] :
         {std::pair{2, std::string("The job was cancelled: 2 files were not tried.")},
          std::pair{1, std::string("The job was cancelled: 1 file was not tried.")}}) {
        outcome.not_tried = not_tried;
        EXPECT_EQ(JobSummary(outcome), "Total number of input files: 5\n"
                                       "Total number of files secured: 2\n"
                                       "Total number of files failed: 3\n" +
                                           line);
    }
}

// The desktop's closing question lists the first warnings and counts the rest.
TEST(JobReport, WarningsSummary) {
    struct Case {
        std::vector<std::string> warnings;
        std::string summary;
    } cases[] = {
        {{}, ""},
        {{"A."}, "Warnings:\nA."},
        {{"A.", "B.", "C."}, "Warnings:\nA.\nB.\nC."},
        {{"A.", "B.", "C.", "D."},
         "Warnings:\nA.\nB.\nC.\n1 more warning is in the processing details."},
        {{"A.", "B.", "C.", "D.", "E."},
         "Warnings:\nA.\nB.\nC.\n2 more warnings are in the processing details."},
    };
    for (const Case& c : cases) {
        JobOutcome outcome;
        outcome.warnings = c.warnings;
        EXPECT_EQ(JobWarningsSummary(outcome), c.summary) << c.warnings.size();
    }
}

} // namespace
} // namespace tessaril
