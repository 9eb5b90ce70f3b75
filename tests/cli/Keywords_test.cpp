// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run with the keyword-to-password table: the table stored (enciphered) in the settings
// file, and the table loaded from its CSV file at the start of the batch. Each secured copy is
// opened with its expected password by MuPDF and poppler.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"
#include "util/TextConv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessaril {
namespace {

namespace fs = std::filesystem;

class KeywordRun : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_TOOLS("mutool", "pdfinfo", "qpdf");
        settings.Method = KeywordTable;
        // There is only an open password, so a copy must fail with an empty password and open with
        // the keyword's one.
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        // 128-bit AES is what makes client.pdf's non-ASCII password draw the poppler warning
        // checked below.
        settings.Security.EncryptionMethod = AesWith128BitKey;
        settings.OutputFolder = home.file("out");
        // Found passwords are logged here, and the tests read this file to see which table gave
        // them.
        settings.PasswordFile = home.file("passwords.csv");
        in = home.file("in");
        fs::create_directories(in);
        // ssn.pdf has its keyword on page 1, so it is secured with R7ZD46wN.
        test::WriteTextPdf(in + "/ssn.pdf", {"Employee record\nSSN: 509-22-9876"});
        // The keyword Smith, John is split by a line break, and the expected results show it still
        // matches and gives sésame.
        test::WriteTextPdf(in + "/client.pdf", {"Statement for Smith,\nJohn (2024)"});
        // The keyword here is on page 2 only. The run searches page 1, so this file gets an error
        // and no copy.
        test::WriteTextPdf(in + "/second.pdf", {"Cover page", "SSN: 503-24-1234"});
    }

    test::ProcessResult Run() {
        const std::string file = home.file("job.tessaril");
        // Saving on every call makes the file reflect the settings as the test last set them.
        EXPECT_TRUE(SaveSettingsFile(settings, file));
        test::ProcessOptions options;
        // A private HOME and config folder give every run the same environment.
        options.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file(".config")}};
        return test::RunProcess({test::BuiltProgram("tessaril"), "run", "--settings", file,
                                 "--input", in + "/ssn.pdf", "--input", in + "/client.pdf",
                                 "--input", in + "/second.pdf"},
                                options);
    }

    test::TempDir home;
    std::string in;
    JobSettings settings;
};

TEST_F(KeywordRun, StoredAndDynamicTables) {
    const std::string csv = home.file("table.csv");
    // The CSV has CRLF line ends, a quoted keyword holding a comma, é as the UTF-8 bytes C3 A9,
    // and a last row with no password. The error's count of 3 keywords shows that row is skipped
    // on reload.
    test::WriteFileBytes(csv, "503-24-1234, 6142Tmob\r\n509-22-9876, R7ZD46wN\r\n"
                              "\"Smith, John\", s\xC3\xA9same\r\nheader only\r\n");
    struct Case {
        const char* name;
        std::map<std::u16string, std::u16string> stored;
        // When this is true, the CSV is loaded at the start of the run. The stored row of the
        // dynamic case carries a stale password for 509-22-9876 that must not reach the log.
        bool dynamic;
    } cases[] = {
        {"stored table",
         {{u"503-24-1234", u"6142Tmob"},
          {u"509-22-9876", u"R7ZD46wN"},
          {u"Smith, John", u"s\u00e9same"}},
         false},
        {"dynamic CSV load", {{u"509-22-9876", u"stale"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the output folder and the log between cases keeps files left by the first case
        // from satisfying the second.
        fs::remove_all(home.file("out"));
        fs::remove(home.file("passwords.csv"));
        // Both cases set a stored table and the CSV path, so only the dynamic flag decides which
        // one is used.
        settings.KeywordToPassword.Keywords = c.stored;
        settings.AlwaysLoadKeywordToPasswordTableFromCSV = c.dynamic;
        settings.KeywordToPasswordCSVFile = Utf8ToUtf16(csv);

        const test::ProcessResult r = Run();
        EXPECT_EQ(r.status, 1) << r.out << r.err; // second.pdf has its keyword on page 2 only
        // The job's cipher is 128-bit AES, which poppler-based viewers open only with ASCII
        // passwords: client.pdf's "sésame" is warned about.
        EXPECT_EQ(r.err, "Warning: The open password of client.pdf holds characters outside "
                         "ASCII: with 128-bit AES it opens in Acrobat and MuPDF but not in viewers "
                         "built on poppler such as Evince and Okular; choose 256-bit AES.\n"
                         "Error 1: Error getting open password for second.pdf (none of the 3 "
                         "keywords of the keyword table is on page 1).\n");

        struct Output {
            std::string name;
            std::string password;
            std::string text;
        } outputs[] = {
            {"ssn.pdf", "R7ZD46wN", "Employee record"},
            {"client.pdf", "s\xC3\xA9same", "Statement for Smith,"},
        };
        for (const Output& o : outputs) {
            const std::string pdf = home.file("out/" + o.name);
            ASSERT_TRUE(test::FileExists(pdf)) << o.name;
            // The result is false when the file cannot be opened with this password.
            const auto text = test::MuPdfText(pdf, o.password);
            ASSERT_TRUE(text) << o.name;
            EXPECT_NE(text->find(o.text), std::string::npos) << o.name;
            // An empty password must not open the copy, which shows an open password was set.
            EXPECT_FALSE(test::MuPdfText(pdf, "")) << o.name;
            // poppler takes the AES-128 password's bytes in PDFDocEncoding (Latin-1).
            std::string latin1;
            // Narrowing each UTF-16 unit to one byte gives Latin-1 for these passwords, whose
            // characters are all at or below U+00FF: é, U+00E9, becomes the byte E9, and ASCII
            // stays as it is.
            for (const char16_t unit : Utf8ToUtf16(o.password)) {
                latin1.push_back(static_cast<char>(unit));
            }
            // A status of 0 from pdfinfo with -upw is taken to mean the password opened the file.
            EXPECT_EQ(test::PdfInfo(pdf, "-upw", latin1).status, 0) << o.name;
        }
        // second.pdf gets no secured copy after its error.
        EXPECT_FALSE(test::FileExists(home.file("out/second.pdf")));
        const std::string log = test::ReadFileBytes(home.file("passwords.csv"));
        EXPECT_NE(log.find("R7ZD46wN"), std::string::npos);
        // In the dynamic case, stale could appear only if the stored table had been used.
        EXPECT_EQ(log.find("stale"), std::string::npos);
    }
}

// Rows with only a keyword, only a password, or nothing give no usable entry.
TEST_F(KeywordRun, CsvWithoutAUsableRowStopsTheBatch) {
    const std::string csv = home.file("empty table.csv");
    test::WriteFileBytes(csv, "keyword only\r\n, password only\r\n\r\n");
    settings.AlwaysLoadKeywordToPasswordTableFromCSV = true;
    settings.KeywordToPasswordCSVFile = Utf8ToUtf16(csv);
    settings.KeywordToPassword.Keywords = {{u"509-22-9876", u"R7ZD46wN"}}; // not used: reloaded

    // An unusable file and a missing file give the same error and status 1.
    for (const std::string& path : {csv, home.file("missing.csv")}) {
        settings.KeywordToPasswordCSVFile = Utf8ToUtf16(path);
        const test::ProcessResult r = Run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "Error 1: Cannot load keyword-to-password table from file: " + path + ".\n");
        // Nothing is secured: the batch stops before ssn.pdf, whose keyword the stored table would
        // have matched.
        EXPECT_FALSE(fs::exists(home.file("out/ssn.pdf")));
    }
}

TEST_F(KeywordRun, ImportShowAndFind) {
    const std::string file = home.file("job.tessaril");
    // This is saved once; the import steps then change job.tessaril in place.
    ASSERT_TRUE(SaveSettingsFile(settings, file));
    // Runs any subcommand in the same private environment as Run, but saves no settings first, so
    // each step works on the file the earlier steps left.
    const auto tessaril = [&](std::vector<std::string> args) {
        args.insert(args.begin(), test::BuiltProgram("tessaril"));
        test::ProcessOptions options;
        options.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file(".config")}};
        return test::RunProcess(args, options);
    };
    const std::string csv = home.file("table.csv");
    // A quoted keyword may span a line break, so the three rows make three entries.
    test::WriteFileBytes(csv,
                         "503-24-1234, 6142Tmob\n\"Smith,\nJohn\", pw\n509-22-9876,R7ZD46wN\n");
    const std::string names = home.file("names.txt");
    // The blank line is skipped and the quoted name keeps its comma, which gives two entries.
    test::WriteFileBytes(names, "a.pdf, x\r\n\r\n\"b, c.pdf\", y\r\n");
    // both.pdf holds two keywords with different passwords on page 1, which find reports as an
    // error rather than picking one.
    test::WriteTextPdf(in + "/both.pdf", {"Payslip 509-22-9876\nManager 503-24-1234"});
    // A keyword without a password: the import must refuse it and leave the stored table as it
    // was.
    const std::string unusable = home.file("unusable.csv");
    test::WriteFileBytes(unusable, "keyword only\n");

    // Steps run in order on one settings file. The refused imports come after the good ones, and
    // the find step's count of 3 keywords shows the refused keyword import changed nothing.
    struct Step {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } steps[] = {
        {{"settings", "import-keywords", file, csv},
         0,
         "Stored 3 keyword-to-password entries in " + file + "\n",
         ""},
        {{"settings", "import-filenames", file, names},
         0,
         "Stored 2 filename-to-password entries in " + file + "\n",
         ""},
        {{"settings", "import-keywords", file, unusable},
         1,
         "",
         "No keyword-to-password entries in " + unusable + "; nothing was changed.\n"},
        {{"settings", "import-filenames", file, home.file("missing.txt")},
         1,
         "",
         "Cannot open input file: " + home.file("missing.txt") + "\n"},
        {{"find", "--settings", file, in + "/ssn.pdf", in + "/second.pdf", in + "/both.pdf"},
         1,
         "{\"file\":\"" + in +
             "/ssn.pdf\",\"password\":\"R7ZD46wN\",\"page\":1}\n"
             "{\"file\":\"" +
             in +
             "/second.pdf\",\"error\":\"Error getting open password for "
             "second.pdf (none of the 3 keywords of the keyword table is on page 1).\"}\n"
             "{\"file\":\"" +
             in +
             "/both.pdf\",\"error\":\"Error getting open password for "
             "both.pdf (page 1 holds the keywords 509-22-9876 and 503-24-1234 of different "
             "passwords).\"}\n",
         ""},
    };
    for (const Step& step : steps) {
        const test::ProcessResult r = tessaril(step.args);
        EXPECT_EQ(r.status, step.status) << step.args[1];
        EXPECT_EQ(r.out, step.out) << step.args[1];
        EXPECT_EQ(r.err, step.err) << step.args[1];
    }

    // show must give the entry counts but none of the passwords, the keywords, or the quoted
    // filename password y.
    const test::ProcessResult shown = tessaril({"settings", "show", file});
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const char* line : {"DictionaryPwd.Entries = (3 entries)",
                             "Keyword-to-password entries: 3", "Filename-to-password entries: 2"}) {
        // Putting a newline in front lets the search require each expected text to fill a whole
        // line, including the first line.
        EXPECT_NE(("\n" + shown.out).find(std::string("\n") + line + "\n"), std::string::npos)
            << line;
    }
    for (const char* secret : {"R7ZD46wN", "6142Tmob", "503-24-1234", "\"y\""}) {
        EXPECT_EQ(shown.out.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(test::ReadFileBytes(file).find("R7ZD46wN"), std::string::npos); // enciphered
}

// A Latin-1 export ("Grüße" in single bytes) reads with U+FFFD in place of its letters: the import
// and the batch's reload still take the other lines, but say how many lines were replaced.
TEST_F(KeywordRun, TablesThatAreNotUtf8AreNamed) {
    const std::string file = home.file("job.tessaril");
    ASSERT_TRUE(SaveSettingsFile(settings, file));
    const std::string keywords = home.file("latin1.csv");
    // The literal is split after \xDF so that e is not read as another hex digit of the escape.
    // The first and third rows hold single-byte ü and ß and the second is plain, so the warning
    // names 2 lines.
    test::WriteFileBytes(keywords, "Gr\xFC\xDF"
                                   "e,pw\r\n509-22-9876,R7ZD46wN\r\nStra\xDF"
                                   "e,x\r\n");
    const std::string names = home.file("latin1.txt");
    // One row with Latin-1 letters, so the warning says 1 line.
    test::WriteFileBytes(names, "Gr\xFC\xDF"
                                "e.pdf, pw\r\n");
    // Builds the expected warning for a file and a count phrase such as 2 lines or 1 line.
    const auto warning = [](const std::string& path, const char* lines) {
        return "Warning: " + std::string(lines) + " of " + path +
               " held bytes that are not UTF-8 and were read as the replacement character "
               "U+FFFD; save the file as UTF-8 and load it again.\n";
    };
    struct Step {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } steps[] = {
        {{"settings", "import-keywords", file, keywords},
         "Stored 3 keyword-to-password entries in " + file + "\n",
         warning(keywords, "2 lines")},
        {{"settings", "import-filenames", file, names},
         "Stored 1 filename-to-password entries in " + file + "\n",
         warning(names, "1 line")},
    };
    test::ProcessOptions options;
    options.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.file(".config")}};
    // Both imports exit 0 and store every row, including the rows whose letters were replaced.
    for (const Step& step : steps) {
        std::vector<std::string> args = step.args;
        args.insert(args.begin(), test::BuiltProgram("tessaril"));
        const test::ProcessResult r = test::RunProcess(args, options);
        EXPECT_EQ(r.status, 0) << step.args[1];
        EXPECT_EQ(r.out, step.out) << step.args[1];
        EXPECT_EQ(r.err, step.err) << step.args[1];
    }

    // The batch's reload: on the terminal and in the processing log.
    settings.AlwaysLoadKeywordToPasswordTableFromCSV = true;
    // The batch reload reads the same Latin-1 CSV, so it must give the same warning.
    settings.KeywordToPasswordCSVFile = Utf8ToUtf16(keywords);
    ASSERT_TRUE(SaveSettingsFile(settings, file));
    const test::ProcessResult r =
        test::RunProcess({test::BuiltProgram("tessaril"), "run", "--settings", file, "--input",
                          in + "/ssn.pdf", "--report"},
                         options);
    // The warning does not fail the batch.
    EXPECT_EQ(r.status, 0) << r.err;
    // On the terminal the message has no Warning: prefix but is otherwise the same text.
    const std::string said = warning(keywords, "2 lines").substr(std::string("Warning: ").size());
    EXPECT_EQ(r.err, said);
    const std::string log = test::ReadFileBytes(home.file("out/TessarilProcessingLog.txt"));
    // The log line uses ": Warning : ", drops the message's trailing newline and ends in CRLF.
    EXPECT_NE(log.find(": Warning : " + said.substr(0, said.size() - 1) + "\r\n"),
              std::string::npos)
        << log;
    // R7ZD46wN comes from the plain row and still secures ssn.pdf.
    EXPECT_TRUE(test::MuPdfText(home.file("out/ssn.pdf"), "R7ZD46wN"));
}

// A settings file whose table was stored under another TESSARIL_KEYWORD_TABLE_KEY loads without
// the table, saying so by name, rather than securing nothing with noise for keywords; the
// commands that save the file back change nothing, so the table is never lost.
TEST_F(KeywordRun, AnotherKeyStringIsNamed) {
    // A table is stored so that a save without it would have something to lose.
    settings.KeywordToPassword.Keywords = {{u"509-22-9876", u"R7ZD46wN"}};
    const std::string file = home.file("job.tessaril");
    ASSERT_TRUE(SaveSettingsFile(settings, file)); // under the built-in key string
    // Kept to compare after each command: no command may rewrite the file.
    const std::string written = test::ReadFileBytes(file);
    const std::string table = home.file("table.csv");
    // This is a valid one-row CSV, so import-keywords fails only because of the key mismatch.
    test::WriteFileBytes(table, "503-24-1234,x\r\n");
    const std::string warning =
        "Warning: " + file +
        ": The keyword-to-password table is left out and every other setting is loaded (the "
        "keyword-to-password table was stored under another key string than "
        "TESSARIL_KEYWORD_TABLE_KEY gives; set TESSARIL_KEYWORD_TABLE_KEY to the key string it "
        "was stored with).\n";
    const std::string unchanged = "Nothing was changed in " + file +
                                  ": saving it without its keyword-to-password table would lose "
                                  "the table.\n";
    const struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // the whole of it, or (run) how it begins
    } cases[] = {
        {{"run", "--settings", file, "--input", in + "/ssn.pdf"}, 1, warning},
        {{"settings", "set", file, "OutputFolder=" + home.file("elsewhere")},
         1,
         warning + unchanged},
        {{"settings", "import-keywords", file, table}, 1, warning + unchanged},
        {{"settings", "show", file}, 0, warning},
    };
    test::ProcessOptions options;
    // Each command sees a key string other than the one the file was saved under.
    options.env = {{"HOME", home.path()},
                   {"XDG_CONFIG_HOME", home.file(".config")},
                   {"TESSARIL_KEYWORD_TABLE_KEY", "site key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), test::BuiltProgram("tessaril"));
        const test::ProcessResult r = test::RunProcess(argv, options);
        EXPECT_EQ(r.status, c.status) << r.err;
        // For run, only the beginning of stderr is compared.
        if (c.args[0] == "run") {
            EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        // The file is byte-for-byte equal after every command, including the refused set and
        // import.
        EXPECT_EQ(test::ReadFileBytes(file), written);
    }
    // run exits 1 without securing ssn.pdf, even though its other settings load.
    EXPECT_FALSE(fs::exists(home.file("out/ssn.pdf")));
}

} // namespace
} // namespace tessaril
