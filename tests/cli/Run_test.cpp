// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run and the unattended run, end to end on generated PDFs. Every secured copy is
// checked with two independent readers (MuPDF's mutool and poppler's pdfinfo), each time with
// the password that the password log holds for it.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "passwords/FileTable.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <tinyxml2.h>

namespace tessaril {
namespace {

using test::ProcessResult;

// One password-log entry: the secured copy's path, its open password and its permissions password.
// An empty perms means the log gave none, and ExpectSecured then skips the owner-password check.
struct Record {
    std::string path, open, perms;
};

// Splits at every occurrence of the separator. A trailing separator adds no empty last part
// because start then equals the size, but empty parts between two adjacent separators are kept:
// "a\r\n\r\nb" gives {"a", "", "b"}. Empty text gives no parts.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size()) {
        parts.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        parts.push_back(text.substr(start));
    }
    return parts;
}

// One CSV line: fields separated by commas, double quotes around a field, "" inside for a quote.
std::vector<std::string> CsvFields(const std::string& line) {
    // Starts with one empty field, so an empty line yields one field and a trailing comma yields
    // an empty last field: "a,b," gives {"a", "b", ""}.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Checked before the toggle so a doubled quote inside a quoted field adds one literal
        // quote instead of closing the field: the field "Delta""Pass4" gives Delta"Pass4.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<Record> ReadPasswordLog(const std::string& path) {
    std::vector<Record> records;
    // The format is chosen by the file name alone: ".xml" is read as XML, anything else as CSV.
    if (path.ends_with(".xml")) {
        tinyxml2::XMLDocument doc;
        // A failed load marks the test failed but goes on; the root is then null and no records
        // are returned.
        EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
        const auto* root = doc.FirstChildElement("records");
        for (const auto* r = root ? root->FirstChildElement("record") : nullptr; r;
             r = r->NextSiblingElement("record")) {
            // A missing element or one without text becomes an empty string, so a record lacking
            // password_perms gets empty perms.
            const auto text = [r](const char* name) {
                const auto* e = r->FirstChildElement(name);
                return std::string(e && e->GetText() ? e->GetText() : "");
            };
            records.push_back({text("filepath"), text("password_open"), text("password_perms")});
        }
        return records;
    }
    // CSV rows are split at CR LF only. Each row must have four fields; field 0 is not used, and
    // fields 1 to 3 are path, open and permissions passwords. A row with another count fails the
    // expectation and is dropped, which the caller's record-count assertion also catches.
    for (const auto& line : Split(test::ReadFileBytes(path), "\r\n")) {
        const auto fields = CsvFields(line);
        EXPECT_EQ(fields.size(), 4u) << line;
        if (fields.size() == 4) {
            records.push_back({fields[1], fields[2], fields[3]});
        }
    }
    return records;
}

// Every record's file opens in MuPDF and poppler with its own open password only, and its
// permissions password is the owner password; the text is the input's.
void ExpectSecured(const std::vector<Record>& records) {
    // Indexed rather than range-based because each record is also checked against its neighbour's
    // password.
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        SCOPED_TRACE(r.path);
        // An ASSERT in this void helper returns from the helper, not from the test, so one failing
        // record stops the checks of all later records.
        ASSERT_FALSE(r.open.empty());
        // Each input holds the text "Document <its name>", so finding it by the secured copy's
        // file name requires the copy to keep its input's name.
        const std::string name = std::filesystem::path(r.path).filename().string();
        const auto text = test::MuPdfText(r.path, r.open);
        ASSERT_TRUE(text.has_value()) << "MuPDF opens it with its open password";
        EXPECT_NE(text->find("Document " + name), std::string::npos) << *text;
        // pdfinfo must accept the open password as user password and report AES-256 encryption.
        const ProcessResult info = test::PdfInfo(r.path, "-upw", r.open);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("AES-256"), std::string::npos) << info.out;
        // Without any password pdfinfo must fail, proving the copy has a non-empty user password.
        EXPECT_NE(test::RunProcess({"pdfinfo", r.path}).status, 0) << "opens without a password";
        // The neighbour wraps around: with four records, record 3 is tried with record 0's
        // password. The check is skipped for a single record or a shared password, since that
        // password would rightly open the file.
        const std::string& other = records[(i + 1) % records.size()].open;
        if (records.size() > 1 && other != r.open) {
            EXPECT_NE(test::PdfInfo(r.path, "-upw", other).status, 0);
            EXPECT_FALSE(test::MuPdfText(r.path, other).has_value());
        }
        // pdfinfo's -opw is the owner password, so the permissions password must be accepted as
        // owner password.
        if (!r.perms.empty()) {
            EXPECT_EQ(test::PdfInfo(r.path, "-opw", r.perms).status, 0);
        }
    }
}

// The lines of a run log: one byte-order mark, CR LF line ends, each line "<day-first time
// stamp>: <text>"; returns the texts.
std::vector<std::string> RunLogTexts(const std::string& path) {
    // The run log's bytes are read whole so the byte-order mark, line ends and time stamps can be
    // checked before the texts are taken.
    const std::string bytes = test::ReadFileBytes(path);
    // The UTF-8 byte-order mark must start the file and appear nowhere after it.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos) << "one byte-order mark";
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    // The expected date is today's local date: tm_mon counts months from 0 and tm_year counts
    // years since 1900, hence the + 1 and + 1900, with day and month zero-padded to two digits.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const std::string date =
        fmt::format("{:02}/{:02}/{}", today.tm_mday, today.tm_mon + 1, today.tm_year + 1900);
    std::vector<std::string> texts;
    // Every line has a fixed 23-character prefix: "dd/mm/yyyy" is 10, " , " is 3, "hh:mm:ss" is 8
    // and ": " is 2; the text is what follows.
    for (const auto& line : Split(bytes.substr(3), "\r\n")) {
        // A bare LF inside a CR LF-separated line would mean mixed line ends.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_TRUE(
            std::regex_match(line.substr(0, 23), std::regex(date + R"( , \d\d:\d\d:\d\d: )")))
            << line;
        texts.push_back(line.substr(23));
    }
    return texts;
}

// The processing log's texts without their line numbers (which must count up by one).
std::vector<std::string> ProcessingLogTexts(const std::string& path) {
    // Lines look like "<number>: <text>". expected starts at 0 so the first line's number is taken
    // as it is; from then on each number must be the previous one plus one. A line without a
    // leading number makes std::stoi throw, which gtest reports as a failure.
    std::vector<std::string> texts;
    int expected = 0;
    for (const auto& line : Split(test::ReadFileBytes(path), "\r\n")) {
        const auto colon = line.find(": ");
        const int number = std::stoi(line.substr(0, colon));
        EXPECT_TRUE(expected == 0 || number == expected) << line;
        expected = number + 1;
        texts.push_back(line.substr(colon + 2));
    }
    return texts;
}

// Fixture with a temporary folder holding the inputs, the settings, the output folder and the logs
// of one test.
class RunEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The test needs mutool and pdfinfo for ExpectSecured, and qpdf as well.
        NEED_TOOLS("mutool", "pdfinfo", "qpdf");
        std::filesystem::create_directories(m_dir.file("in"));
        // Five readable inputs, each with the text ExpectSecured looks for in its secured copy.
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}) {
            test::WriteTextPdf(m_dir.file(std::string("in/") + name),
                               {std::string("Document ") + name});
        }
    }

    // Runs the built program with the given arguments, with HOME and the XDG config folder inside
    // the temporary folder and that folder as working directory, so no user configuration is read
    // or written.
    ProcessResult Tessaril(const std::vector<std::string>& args,
                           std::map<std::string, std::string> env = {}) {
        std::vector<std::string> argv{test::BuiltProgram("tessaril")};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        env["HOME"] = m_dir.path();
        env["XDG_CONFIG_HOME"] = m_dir.file(".config");
        options.env = env;
        // The four variables that drive the unattended run are removed from the child's
        // environment, so values left in the shell that runs the tests cannot change a command's
        // behaviour.
        options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                             "TESSARIL_LOG_FILE"};
        // A variable the caller passes is set rather than unset, which is how the unattended run
        // gets its variables.
        for (const auto& [name, value] : env) {
            std::erase(options.unset_env, name);
        }
        options.cwd = m_dir.path();
        return test::RunProcess(argv, options);
    }

    // Secures the input folder with `tessaril run --report --log`, checks what it printed, its
    // logs and every secured copy, then does the same run unattended through the environment
    // and expects the same secured files, password records and run log.
    void RunBoth(const std::string& settings, const std::string& password_file,
                 int expected_secured, const std::vector<std::string>& expected_errors) {
        // Shared by both runs: the same output folder name, input folder and password file are
        // used twice.
        const std::string out = m_dir.file("out");
        const std::string in = m_dir.file("in");
        const int inputs = static_cast<int>(test::ListFolder(in).size());
        // Any expected error means exit status 1; otherwise 0.
        const int status = expected_errors.empty() ? 0 : 1;

        ProcessResult r = Tessaril({"run", "--settings", settings, "--input-folder", in, "--log",
                                    m_dir.file("run.log"), "--report"});
        ASSERT_EQ(r.status, status) << r.out << r.err;
        // Everything before "\nSecured" must be exactly the three count lines, with failed =
        // inputs - secured. With six inputs and four secured, the last line reads "failed: 2".
        EXPECT_EQ(r.out.substr(0, r.out.find("\nSecured")),
                  fmt::format("Total number of input files: {}\nTotal number of files secured: "
                              "{}\nTotal number of files failed: {}",
                              inputs, expected_secured, inputs - expected_secured));
        EXPECT_NE(r.out.find("Password log: " + password_file + "\n"), std::string::npos);
        const std::string report = out + "/TessarilProcessingLog.txt";
        EXPECT_NE(r.out.find("Processing log: " + report + "\n"), std::string::npos) << r.out;

        // Errors in the order the batch met them (the folder's order), each message expected.
        std::vector<std::string> errors;
        // Each stderr line must start with "Error N: " numbered 1, 2, … in sequence; rfind at
        // position 0 is a starts-with test. The message after the first ": " is collected.
        for (const auto& line : Split(r.err, "\n")) {
            const auto colon = line.find(": ");
            ASSERT_EQ(line.rfind(fmt::format("Error {}: ", errors.size() + 1), 0), 0u) << line;
            errors.push_back(line.substr(colon + 2));
        }
        // Compared as multisets, so the messages must match but their order is free.
        EXPECT_EQ(std::multiset<std::string>(errors.begin(), errors.end()),
                  std::multiset<std::string>(expected_errors.begin(), expected_errors.end()));

        const auto records = ReadPasswordLog(password_file);
        // One record per secured copy, no more.
        ASSERT_EQ(static_cast<int>(records.size()), expected_secured);
        ExpectSecured(records);

        // The processing log is the job report around exactly this batch.
        const auto texts = ProcessingLogTexts(report);
        // The expected report lines in order. The command line field is empty, and the output
        // folder shows with its trailing slash.
        std::vector<std::string> expected{
            "Tessaril command line : ",
            fmt::format("Number of input documents : {}", inputs),
            "Output folder : " + out + "/",
            "Output password storage file : " + password_file,
        };
        // The secured lines must follow the password log's order. The input path is rebuilt from
        // the output's file name, again relying on copies keeping their input names.
        for (const auto& record : records) {
            const std::string name = std::filesystem::path(record.path).filename().string();
            expected.push_back("\tInput document secured : " + in + "/" + name + " (saved as " +
                               record.path + ")");
        }
        // Error lines in the report carry a doubled colon after the number.
        for (size_t i = 0; i < errors.size(); ++i) {
            expected.push_back(fmt::format("\tError {}: : {}", i + 1, errors[i]));
        }
        expected.push_back(fmt::format("Number of documents processed : {}", inputs));
        expected.push_back(fmt::format("Number of documents secured : {}", expected_secured));
        expected.push_back(
            fmt::format("Number of documents failed : {}", inputs - expected_secured));
        std::vector<std::string> actual;
        // Lines whose content varies between runs or builds are dropped: the start stamp, job,
        // password method, plugin, host, language and build lines, and the 76-dash rules.
        for (const auto& text : texts) {
            if (!text.starts_with("LOG ST") && !text.starts_with("Processing job") &&
                !text.starts_with("Password generation method") && text != std::string(76, '-') &&
                !text.starts_with("Plugin") && !text.starts_with("Host application") &&
                !text.starts_with("Language") && !text.starts_with("Software build")) {
                actual.push_back(text);
            }
        }
        EXPECT_EQ(actual, expected);
        // Exactly eleven lines may be dropped, so an added or missing header or closing line fails
        // the test.
        EXPECT_EQ(texts.size(), actual.size() + 11) << "header and closing lines";

        // The run log puts two spaces after "Input folder:" and "Number of PDF files:", and after
        // "Error:" below.
        std::vector<std::string> run_log{"Using settings file: " + settings, "Input folder:  " + in,
                                         fmt::format("Number of PDF files:  {}", inputs)};
        for (const auto& error : errors) {
            run_log.push_back("Error:  " + error);
        }
        EXPECT_EQ(RunLogTexts(m_dir.file("run.log")), run_log);

        // The same job unattended: the program started without a command.
        std::filesystem::rename(out, m_dir.file("out-run"));
        // The settings path is wrapped in double quotes, which the unattended start must strip.
        // The expectations demand the whole folder's result even though TESSARIL_INPUT_FILE names
        // only a.pdf.
        r = Tessaril({}, {{"TESSARIL_CONFIG_FILE", "\"" + settings + "\""},
                          {"TESSARIL_INPUT_FOLDER", in},
                          {"TESSARIL_INPUT_FILE", m_dir.file("in/a.pdf")},
                          {"TESSARIL_LOG_FILE", m_dir.file("unattended.log")}});
        ASSERT_EQ(r.status, status) << r.out << r.err;
        auto run_names = test::ListFolder(m_dir.file("out-run"));
        // The processing log is removed from the first run's listing because the unattended run
        // writes none.
        std::erase(run_names, "TessarilProcessingLog.txt"); // no processing log when unattended
        EXPECT_EQ(test::ListFolder(out), run_names);
        // The same password file is read again. The count must equal expected_secured, so the file
        // must hold only the second run's records, not both runs' records.
        const auto unattended = ReadPasswordLog(password_file);
        ASSERT_EQ(static_cast<int>(unattended.size()), expected_secured);
        ExpectSecured(unattended);
        // Only the paths are compared, because generated passwords differ between the two runs.
        std::set<std::string> run_paths, unattended_paths;
        for (const auto& record : records) {
            run_paths.insert(record.path);
        }
        for (const auto& record : unattended) {
            unattended_paths.insert(record.path);
        }
        EXPECT_EQ(run_paths, unattended_paths);
        // The run log names the settings file without its quotes; errors come in folder order,
        // which may differ between the two runs.
        auto lines = RunLogTexts(m_dir.file("unattended.log"));
        // The first three run-log lines are fixed and compared in order; the error lines after
        // them are compared as multisets.
        ASSERT_EQ(lines.size(), run_log.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                  std::vector<std::string>(run_log.begin(), run_log.begin() + 3));
        EXPECT_EQ(std::multiset<std::string>(lines.begin() + 3, lines.end()),
                  std::multiset<std::string>(run_log.begin() + 3, run_log.end()));
    }

    test::TempDir m_dir;
};

// Generated passwords, open and permissions, AES-256, CSV password log; settings made with the
// settings command.
TEST_F(RunEndToEnd, AutoGenerate) {
    // The settings file name contains a space, which carries through the command line, the run log
    // and the quoted environment value.
    const std::string settings = m_dir.file("auto job.tessaril");
    ASSERT_EQ(Tessaril({"settings", "new", settings}).status, 0);
    // The settings command output shown in Settings_test names Method 0 as AutoGenerate and
    // EncryptionMethod 3 as AesWith256BitKey. The output folder ends in a slash, as the report's
    // "Output folder" line expects.
    const ProcessResult set = Tessaril(
        {"settings", "set", settings, "Method=0", "Policy.HasOpenPassword=true",
         "Policy.HasPermissionPassword=true", "Policy.Security.EncryptionMethod=3",
         "Password.Method=2", "Password.MinLength=12", "Password.MaxLength=20",
         "OutputFolder=" + m_dir.file("out/"), "PasswordFile=" + m_dir.file("out/Passwords.csv")});
    ASSERT_EQ(set.status, 0) << set.err;
    // All five inputs secured, no errors, status 0.
    RunBoth(settings, m_dir.file("out/Passwords.csv"), 5, {});
}

// Passwords from a filename table that lacks one file, a damaged input, XML password log. The
// table cannot be entered with 'settings set' (its entries are not keys of a new file), so the
// test writes the settings file itself.
TEST_F(RunEndToEnd, FilenameTableWithFailures) {
    // A PDF header followed by no real body, so opening this input fails while a table entry
    // exists for it; the folder now holds six inputs.
    test::WriteFileBytes(m_dir.file("in/broken.pdf"), "%PDF-1.7\nnot a PDF at all\n");
    JobSettings job;
    job.Method = FilenameTable;
    job.HasOpenPassword = true;
    job.HasPermissionPassword = true;
    job.Security.PermPassword = "Owner-Secret-9";
    job.Security.EncryptionMethod = AesWith256BitKey;
    // "B.PDF" still gives b.pdf its password, so table names match regardless of case. The quoted
    // comma and the doubled quote check the table's quoting. e.pdf has no row.
    job.Security.FileMapping = ParseFileTable(
        "a.pdf, Alpha-Pass-1\r\nB.PDF, Bravo-Pass-2\r\nc.pdf, \"Charlie, Pass 3\"\r\n"
        "d.pdf, \"Delta\"\"Pass4\"\r\nbroken.pdf, Broken-Pass-5\r\n");
    job.OutputFolder = m_dir.file("out/");
    job.PasswordFile = m_dir.file("out/Passwords.xml");
    const std::string settings = m_dir.file("table.tessaril");
    ASSERT_TRUE(SaveSettingsFile(job, settings));
    // Four of six are secured: e.pdf fails for lack of a table entry and broken.pdf fails to open.
    RunBoth(
        settings, job.PasswordFile, 4,
        {"Error getting open password for e.pdf (the file-name table has no entry for this name).",
         "Can't open input document: " + m_dir.file("in/broken.pdf") +
             " (damaged beyond repair: unable to find trailer dictionary while recovering "
             "damaged file)."});

    // Read after RunBoth, so these are the unattended run's records; the table's passwords must
    // come through that run too.
    const auto records = ReadPasswordLog(job.PasswordFile);
    std::map<std::string, std::string> open;
    for (const auto& record : records) {
        open[std::filesystem::path(record.path).filename().string()] = record.open;
        // The permissions password is the fixed one from the settings for every file.
        EXPECT_EQ(record.perms, "Owner-Secret-9");
    }
    EXPECT_EQ(open, (std::map<std::string, std::string>{{"a.pdf", "Alpha-Pass-1"},
                                                        {"b.pdf", "Bravo-Pass-2"},
                                                        {"c.pdf", "Charlie, Pass 3"},
                                                        {"d.pdf", "Delta\"Pass4"}}));
}

// Usage errors and a settings file that does not load.
TEST_F(RunEndToEnd, RefusesBadStarts) {
    // No input is given, so this is a usage error with status 2. The settings file does not exist
    // either, yet the status is 2 not 1, so arguments are checked before settings are loaded.
    ProcessResult r = Tessaril({"run", "--settings", m_dir.file("x.tessaril")});
    EXPECT_EQ(r.status, 2) << r.err;
    // Giving both --input and --input-folder is also a usage error.
    r = Tessaril({"run", "--settings", m_dir.file("x.tessaril"), "--input", "a.pdf",
                  "--input-folder", "in"});
    EXPECT_EQ(r.status, 2) << r.err;
    r = Tessaril({"run", "--settings", m_dir.file("missing.tessaril"), "--input",
                  m_dir.file("in/a.pdf"), "--log", m_dir.file("run.log")});
    // A settings file that fails to load gives status 1, and the system's reason in parentheses.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Failed to load settings from: " + m_dir.file("missing.tessaril") +
                         " (No such file or directory)\n");
    // The run log records the same failure, with two spaces after the colon and without the
    // reason.
    EXPECT_EQ(RunLogTexts(m_dir.file("run.log")),
              std::vector<std::string>{"Failed to load settings from:  " +
                                       m_dir.file("missing.tessaril")});
    // Unattended with a settings file that does not load: the run log says so, status 1.
    r = Tessaril({}, {{"TESSARIL_CONFIG_FILE", m_dir.file("missing.tessaril")},
                      {"TESSARIL_INPUT_FILE", m_dir.file("in/a.pdf")},
                      {"TESSARIL_LOG_FILE", m_dir.file("unattended.log")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(RunLogTexts(m_dir.file("unattended.log")),
              std::vector<std::string>{"Failed to load settings from:  " +
                                       m_dir.file("missing.tessaril")});
}

} // namespace
} // namespace tessaril
