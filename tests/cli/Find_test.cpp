// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril find on generated PDFs: the password each document would get, as JSON lines, from a
// settings file and with the options that override it.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "passwords/FileTable.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tessaril {
namespace {

using test::FixturePage;
using json = nlohmann::ordered_json;

// Runs the built tessaril find command on PDFs that the fixture writes into a temporary folder,
// and checks its exit status and its standard output byte for byte. Found and Failed build the
// expected JSON lines, one per input file in argument order, with ordered_json so the keys keep
// their order: file, password, page, or file, error. Settings saves a settings file for a method
// into the same folder, and Find puts the program path and the find subcommand in front of the
// given options. The tests cover passwords read from text inside a page area, command-line
// overrides, file-name tables, generated passwords and usage errors.
std::string Found(const std::string& file, const std::string& password, std::optional<int> page) {
    json line;
    line["file"] = file;
    line["password"] = password;
    // File-name table results come from no page; passing std::nullopt writes a JSON null here
    // rather than leaving the key out.
    line["page"] = page ? json(*page) : json(nullptr);
    // Each expected line ends in a newline, so several results concatenate into the exact
    // multi-line stdout.
    return line.dump() + "\n";
}

// Error lines carry no password or page key, and the tests compare the message text in full, so
// its wording is part of the expected output.
std::string Failed(const std::string& file, const std::string& error) {
    json line;
    line["file"] = file;
    line["error"] = error;
    return line.dump() + "\n";
}

// SetUp runs before each test, so every test gets fresh copies of all six documents in its own
// temporary folder.
class FindCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Two numbers on the first payslip: one near the top, one in a band at the bottom of
        // the page; the second payslip has its number on page 2, in the bottom band.
        test::WritePdf(One, {FixturePage{612,
                                         792,
                                         0,
                                         std::nullopt,
                                         {{72, 720, 12, "Employee: Ann Example"},
                                          {72, 700, 12, "SSN 111-22-3333"},
                                          {72, 100, 12, "Ref 999-88-7777"}}}});
        // payslip2.pdf has no number on page 1, so a search stopped at page 1 fails on it, while a
        // search over both pages finds 444-55-6666 on page 2.
        test::WritePdf(
            Two, {FixturePage{612, 792, 0, std::nullopt, {{72, 720, 12, "Cover"}}},
                  FixturePage{612, 792, 0, std::nullopt, {{72, 100, 12, "SSN 444-55-6666"}}}});
        // Turned a quarter: the number drawn at (300, 100) shows 100 pt from the left and
        // 300 pt from the top.
        test::WritePdf(Turned, {FixturePage{612,
                                            792,
                                            90,
                                            std::nullopt,
                                            {{72, 700, 12, "SSN 121-21-2121"},
                                             {300, 100, 12, "SSN 222-33-4444"}}}});
        // plain.pdf has text but no number, which gives the no-match error in the first case.
        test::WriteTextPdf(Plain, {"no numbers here"});
        // Page 1 is forty a's, a c, then ab1. With (a+)+b\d the engine tries the a's in ever more
        // groupings before failing at the c, and the test expects this to hit the work limit even
        // though ab1 and page 2's ab2 would match.
        test::WriteTextPdf(Runaway, {std::string(40, 'a') + "c ab1", "ab2"});
        // Two pages with empty text give the no-text error, which names the page range 1-2.
        test::WriteTextPdf(Blank, {"", ""});
    }

    // A settings file for `method`, searching for the whole number in the bottom band.
    std::string Settings(int method) {
        JobSettings settings;
        settings.Method = method;
        // The pattern takes the whole 999-88-7777 shape, so the settings case reports the full
        // number and not a part of it.
        settings.Security.SearchRegex = "\\d{3}-\\d{2}-\\d{4}";
        settings.Security.FirstPageToSearch = 0;
        settings.Security.LastPageToSearch = -1;
        // Area values are shifted left 16 bits (650 pt becomes 650 × 65536) and are measured from
        // the top of the page, in the same left, top, right, bottom order as --area. The Ref line
        // drawn at y 100 sits 792 − 100 = 692 pt from the top, inside 650 to 792. The SSN line at
        // y 700 sits 92 pt from the top and is left out.
        settings.Security.ExtractionArea = {0, 650 << 16, 612 << 16, 792 << 16};
        // Only payslip1.pdf has an entry, so the filename-table case shows one hit and one miss.
        settings.Security.FileMapping = {{"payslip1.pdf", "secret-1"}};
        // Naming the file by method keeps the TextSearch and FilenameTable settings of one test
        // apart.
        const std::string path = dir.file("m" + std::to_string(method) + ".tessaril");
        // This is EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(SaveSettingsFile(settings, path));
        return path;
    }

    test::ProcessResult Find(std::vector<std::string> args) {
        // Callers give only the options and files.
        args.insert(args.begin(), {test::BuiltProgram("tessaril"), "find"});
        return test::RunProcess(args);
    }

    // dir must stay declared before the paths: members are initialised in declaration order, and
    // each path's initialiser calls dir.file.
    test::TempDir dir;
    const std::string One = dir.file("payslip1.pdf");
    const std::string Two = dir.file("payslip2.pdf");
    const std::string Turned = dir.file("turned.pdf");
    const std::string Plain = dir.file("plain.pdf");
    const std::string Runaway = dir.file("runaway.pdf");
    const std::string Blank = dir.file("blank.pdf");
};

// Each case runs find as a new process. The exit status is 1 when any file fails and 0 when all
// are found, and the output keeps one line per file even after a failure.
TEST_F(FindCommand, PasswordsFromTheSettingsAndOverrides) {
    const std::string search = Settings(TextSearch);
    // Messages name the file by its base name, while the JSON file key holds the path as it was
    // given.
    const std::string not_found =
        "Error getting open password for plain.pdf (no match on page 1 inside the search area).";
    // With --area none, library row 1 takes the first number on page 1, 111-22-3333, and returns
    // its last four digits, 3333. In the turned case the area 80,290,120,420 holds the point shown
    // 100 pt from the left and 300 pt from the top, so the same row returns 4444 from 222-33-4444.
    struct Case {
        const char* name;
        // --format \3\1 joins group 3 and group 1 of 111-22-3333 into 3333111, and the inline
        // (?#format=...) comment gives the same result without the option. --first-page 2 with
        // --last-page 1 still reaches page 2, while --last-page 1 alone stops before it.
        std::vector<std::string> args;
        // In the straddling case the right edge at 142 pt cuts through the SSN line, and the
        // expected password is only the part inside it, 111-22-. The top and bottom, 50 to 110
        // from the top, hold that line at 92 but not the Ref line at 692.
        std::string out;
        // Here the status is 0 or 1; usage errors give 2, as the last test shows.
        int status;
    } cases[] = {
        {"the settings' area",
         {"--settings", search, One, Two, Plain},
         Found(One, "999-88-7777", 1) + Found(Two, "444-55-6666", 2) + Failed(Plain, not_found),
         1},
        {"library row and no area",
         {"--settings", search, "--library", "1", "--area", "none", One, Two},
         Found(One, "3333", 1) + Found(Two, "6666", 2),
         0},
        {"pattern and format without settings",
         {"--pattern", "(\\d{3})-(\\d{2})-(\\d{4})", "--format", "\\3\\1", One},
         Found(One, "3333111", 1),
         0},
        {"inline format",
         {"--pattern", "(?#format=\\3\\1)(\\d{3})-(\\d{2})-(\\d{4})", One},
         Found(One, "3333111", 1),
         0},
        {"last page",
         {"--settings", search, "--last-page", "1", Two},
         Failed(Two, "Error getting open password for payslip2.pdf (no match on page 1 inside "
                     "the search area)."),
         1},
        {"the pattern needs too much work on page 1: page 2 does not decide",
         {"--pattern", "(a+)+b\\d", "--last-page", "0", Runaway},
         Failed(Runaway, "Error getting open password for runaway.pdf (the search pattern needs "
                         "too much work on page 1)."),
         1},
        {"pages without text",
         {"--pattern", "\\d+", "--last-page", "0", Blank},
         Failed(Blank, "Error getting open password for blank.pdf (pages 1-2 hold no text (a "
                       "scan?))."),
         1},
        {"first and last page swapped",
         {"--settings", search, "--first-page", "2", "--last-page", "1", Two},
         Found(Two, "444-55-6666", 2),
         0},
        {"area on a turned page",
         {"--library", "1", "--area", "80,290,120,420", Turned},
         Found(Turned, "4444", 1),
         0},
        {"a match straddling the area edge",
         {"--pattern", "\\d{3}-\\d{2}-\\d{4}", "--area", "0,50,142,110", One},
         Found(One, "111-22-", 1),
         0},
        {"filename table",
         {"--settings", Settings(FilenameTable), One, Two},
         Found(One, "secret-1", std::nullopt) +
             Failed(Two, "Error getting open password for payslip2.pdf (the file-name table has no "
                         "entry for this name)."),
         1},
        {"missing document",
         {"--library", "1", dir.file("missing.pdf")},
         Failed(dir.file("missing.pdf"), "Can't open input document: " + dir.file("missing.pdf") +
                                             " (No such file or directory)."),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Find(c.args);
        // stderr is attached to the status failure because only stdout is compared.
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// File names as they arrive from other systems: decomposed, with characters the table's key
// rule turns into "_", or with a space that the table's entry lacks.
TEST_F(FindCommand, FileTableLooksUpNamesAsTheyArrive) {
    JobSettings settings;
    settings.Method = FilenameTable;
    // ParseFileTable reads one name, password pair per line. The pairs set up a precomposed-accent
    // key, two keys that collide with different passwords, two that collide with the same
    // password, and a key with a stray space before .pdf.
    settings.Security.FileMapping =
        ParseFileTable("Payslip_J\u00FCrgen_M\u00FCller.pdf, Juergen-1987\n"
                       "q1:a.pdf, colon-pw\nq1_a.pdf, underscore-pw\n"
                       "r1:a.pdf, same-pw\nr1_a.pdf, same-pw\n"
                       "Payslip_Zo\u00EB .pdf, Zoe-2024\n");
    const std::string table = dir.file("table.tessaril");
    ASSERT_TRUE(SaveSettingsFile(settings, table));
    // u followed by combining U+0308 is the decomposed form of ü, and the expected output shows
    // that it finds the entry written with the precomposed U+00FC.
    const std::string decomposed = dir.file("Payslip_Ju\u0308rgen_Mu\u0308ller.pdf");
    // q1:a.pdf equals one entry as written and, once its colon becomes _, the other one too, so
    // the two different passwords make it an error.
    const std::string colon = dir.file("q1:a.pdf");
    // r1|a.pdf equals neither entry as written. Once | and : become _ under the key rule, both
    // entries match, and since both give same-pw it is found.
    const std::string shared = dir.file("r1|a.pdf");
    // The entry lacks the space this name lacks not, so nothing matches; the error offers the
    // nearest key, lowercased.
    const std::string near = dir.file("Payslip_Zo\u00EB.pdf");
    for (const std::string& path : {decomposed, colon, shared, near}) {
        test::WriteTextPdf(path, {"payslip"});
    }
    // The status is 1 because two of the four files fail. Every found line has a null page, since
    // the table reads no page.
    const auto result = Find({"--settings", table, decomposed, colon, shared, near});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out,
              Found(decomposed, "Juergen-1987", std::nullopt) +
                  Failed(colon, "Error getting open password for q1:a.pdf (the file-name table's "
                                "entries \"q1:a.pdf\" and \"q1_a.pdf\" all match this name but "
                                "give different passwords).") +
                  Found(shared, "same-pw", std::nullopt) +
                  Failed(near, "Error getting open password for Payslip_Zo\u00EB.pdf (the "
                               "file-name table has no entry for this name; nearest: "
                               "\"payslip_zo\u00EB .pdf\")."));
}

// A generated password shown now would be one that no batch uses: none is shown.
TEST_F(FindCommand, GeneratedPasswordsAreMadeWhenSecuring) {
    // Both files fail with the same message, which gives status 1.
    const auto result = Find({"--settings", Settings(AutoGenerate), One, Two});
    EXPECT_EQ(result.status, 1) << result.err;
    // The output is split at the first newline; the second part keeps its trailing newline, which
    // json::parse accepts as whitespace.
    const auto newline = result.out.find('\n');
    for (const std::string& line :
         {result.out.substr(0, newline), result.out.substr(newline + 1)}) {
        const json parsed = json::parse(line);
        // There is no password key at all, not even an empty one.
        EXPECT_FALSE(parsed.contains("password")) << line;
        EXPECT_EQ(parsed["error"], "The settings generate passwords: each document gets a new "
                                   "random password when it is secured, so none can be shown "
                                   "before.");
    }
}

// Every case must leave stdout empty.
TEST_F(FindCommand, UsageAndSettingsErrors) {
    // Text that is not JSON: the expected message carries the JSON parser's position and text.
    test::WriteFileBytes(dir.file("bad.tessaril"), "not a settings file");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{One},
         2,
         "tessaril find: give --settings FILE, or a search pattern with --pattern or --library\n"},
        {{"--settings", dir.file("bad.tessaril"), One},
         1,
         "Failed to load settings from: " + dir.file("bad.tessaril") +
             " (parse error at line 1, column 2: syntax error while parsing value - invalid "
             "literal; last read: 'no')\n"},
        {{"--pattern", "(\\d", One},
         1,
         "Invalid search pattern is specified. Please check text pattern to syntax errors.\n"},
        {{"--pattern", "x", "--area", "1,2,3", One},
         2,
         "tessaril find: --area takes LEFT,TOP,RIGHT,BOTTOM in points, or none: 1,2,3\n"},
    };
    // --area with three numbers and a missing --settings are rejected as usage errors with status
    // 2. A bad settings file and the unclosed group in (\d are load errors with status 1.
    for (const Case& c : cases) {
        const auto result = Find(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
} // namespace tessaril
