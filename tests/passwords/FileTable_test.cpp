// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/FileTable.h"

#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaril {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Each case pairs raw table text with the table it should parse to. Names come out lower-cased and
// in composed Unicode form while passwords keep their case, a line with no password or only a
// blank one is dropped, both CR LF and LF end a line, and only a comma separates the fields, so
// "a.pdf\tpw" is one name with no password.
TEST(FileTable, ParseFileTable) {
    // 250 letters plus ".pdf" make 254 bytes, past the 240-byte cut of the key rule; the parsed
    // entry still holds all 254, lower-cased.
    const std::string long_name = std::string(250, 'A') + ".pdf";
    struct Case {
        const char* name;
        std::string text;
        FileMappingTable table;
    } cases[] = {
        {"spaces and case do not matter",
         "Document1.pdf, 6142Tmob\r\nDOCUMENT2.PDF,R7ZD46wN",
         {{"document1.pdf", "6142Tmob"}, {"document2.pdf", "R7ZD46wN"}}},
        {"quoted name holds a comma", "\"Smith, John.pdf\", pw", {{"smith, john.pdf", "pw"}}},
        {"doubled quote inside quotes",
         "a.pdf, \"say \"\"hi\"\", ok\"",
         {{"a.pdf", "say \"hi\", ok"}}},
        {"quote in the middle opens a stretch", "a.pdf, x\"y,z\"w", {{"a.pdf", "xy,zw"}}},
        {"name only, empty or blank password", "a.pdf\nb.pdf,\nc.pdf,   \nd.pdf,\"\"", {}},
        {"third field ignored", "a.pdf, one, two", {{"a.pdf", "one"}}},
        {"tab is no separator", "a.pdf\tpw", {}},
        // A name is kept whole: the key rule (reserved characters, 240 bytes) applies when a
        // document is looked up, so names it makes one stay apart.
        {"path kept as its name", "C:\\Docs\\a.pdf, pw", {{"c:\\docs\\a.pdf", "pw"}}},
        {"later line wins", "a.pdf, one\r\n\r\n\nA.PDF, two", {{"a.pdf", "two"}}},
        {"non-ASCII lower case", "ÄRGER.pdf, pw", {{"ärger.pdf", "pw"}}},
        {"decomposed name composed", "Mu\u0308ller.pdf, pw", {{"m\u00FCller.pdf", "pw"}}},
        {"one name in two Unicode forms: the later wins",
         "M\u00FCller.pdf, one\nMU\u0308LLER.PDF, two",
         {{"m\u00FCller.pdf", "two"}}},
        {"reserved characters keep names apart",
         "q1:a.pdf, one\nq1_a.pdf, two",
         {{"q1:a.pdf", "one"}, {"q1_a.pdf", "two"}}},
        {"long name kept whole", long_name + ", pw", {{std::string(250, 'a') + ".pdf", "pw"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseFileTable(c.text), c.table) << c.name;
    }
}

// FormatFileTable quotes a field only when it holds a comma or a quote, doubles each inner quote
// and ends every line with CR LF; the expected text also shows the lines in name order,
// "document1.pdf" before "smith, john.pdf".
TEST(FileTable, FormattedTextParsesToTheSameTable) {
    const FileMappingTable table = {
        {"document1.pdf", "6142Tmob"},
        {"smith, john.pdf", "plain"},
        {"a.pdf", "with,comma"},
        {"b.pdf", "say \"hi\""},
        {"c.pdf", "\""},
        {"d.pdf", ",\","},
    };
    const std::string text = FormatFileTable(table);
    // Worked case: the password made of one quote is written as four quotes, that is the opening
    // quote, the inner quote doubled, then the closing quote.
    EXPECT_EQ(text, "a.pdf, \"with,comma\"\r\n"
                    "b.pdf, \"say \"\"hi\"\"\"\r\n"
                    "c.pdf, \"\"\"\"\r\n"
                    "d.pdf, \",\"\",\"\r\n"
                    "document1.pdf, 6142Tmob\r\n"
                    "\"smith, john.pdf\", plain\r\n");
    // Parsing the formatted text must give back the same table, so formatting and parsing stay
    // inverse for every field shape above.
    EXPECT_EQ(ParseFileTable(text), table);

    // A name cut to 240 bytes right after a space, and one whose bad bytes grow into U+FFFD
    // before the cut: their keys read back from the written text and still find the document.
    const std::string cut_at_space = std::string(239, 'a') + " b.pdf";
    // Each 0x88 byte alone is not UTF-8. If every one becomes a three-byte U+FFFD, the key reaches
    // 1 + 79 × 3 = 238 bytes, and the comma and space take it to exactly 240, so the cut ends on a
    // space just as in cut_at_space.
    const std::string bad_bytes = "q" + std::string(79, '\x88') + ", x.pdf";
    // Both names are quoted, so the comma inside bad_bytes stays part of its name instead of
    // starting the password field.
    const FileMappingTable cut =
        ParseFileTable("\"" + cut_at_space + "\", one\n\"" + bad_bytes + "\", two");
    // Entries whose keys end at the cut must survive a write and a read unchanged.
    EXPECT_EQ(ParseFileTable(FormatFileTable(cut)), cut);
    // The lookups pass the raw, unparsed names; they still find the entries because the name and
    // the entry go through the same key rule.
    EXPECT_EQ(LookupFilePassword(cut, cut_at_space), "one");
    EXPECT_EQ(LookupFilePassword(cut, bad_bytes), "two");
}

// The key of a name is lower-cased and composed, backslash, colon and control characters each
// become "_", surrounding white space is trimmed, and the result is cut to 240 bytes. For example
// "C:\Docs\a.pdf" turns its colon and two backslashes into three underscores, giving
// "c__docs_a.pdf", and a 254-byte name loses its ".pdf" to the cut.
TEST(FileTable, KeyOfAName) {
    struct Case {
        const char* what;
        std::string name;
        std::string key;
    } cases[] = {
        {"lower case", "Document1.PDF", "document1.pdf"},
        {"composed and decomposed alike", "Ju\u0308rgen.pdf", "j\u00FCrgen.pdf"},
        {"composed", "J\u00DCRGEN.pdf", "j\u00FCrgen.pdf"},
        {"path becomes one name", "C:\\Docs\\a.pdf", "c__docs_a.pdf"},
        {"control characters", "a\x01\x7F.pdf", "a__.pdf"},
        {"cut to 240 bytes", std::string(250, 'A') + ".pdf", std::string(240, 'a')},
        {"cut before a space loses the space", std::string(239, 'a') + " b.pdf",
         std::string(239, 'a')},
        {"surrounding white space", "  a.pdf\t", "a.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseFileTableKey(c.name), c.key) << c.what;
    }
}

// LookupFilePassword applies the key rule to the entries and to the looked-up name alike. "Report:
// Q1.pdf" therefore finds "report: Q1.pdf", both becoming "report_ q1.pdf", while "report" misses
// "report.pdf" and yields no value.
TEST(FileTable, LookupNormalisesTheNameLikeTheKeys) {
    const FileMappingTable table = ParseFileTable("Document1.pdf, 6142Tmob\n"
                                                  "report: Q1.pdf, colon\n"
                                                  "a|b?.pdf, bar\n"
                                                  "ärger.pdf, umlaut\n"
                                                  "report.pdf, ext\n");
    struct Case {
        const char* file_name;
        std::optional<std::string> password;
    } cases[] = {
        {"Document1.PDF", "6142Tmob"},
        {"Report: Q1.pdf", "colon"}, // legal file name here; its key holds "_"
        {"A|B?.pdf", "bar"},
        {"ÄRGER.PDF", "umlaut"},
        {"report", std::nullopt}, // the extension is part of the name
        {"missing.pdf", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupFilePassword(table, c.file_name), c.password) << c.file_name;
    }
}

// FileTableIndex answers Find with a password and a reason. When several entries share a key but
// their passwords differ, it gives no password and a reason naming them; when they share one
// password, that password. When no key matches, the reason says so and adds the nearest entry when
// one differs only in white space or in compatibility form.
TEST(FileTable, LookupOfNamesTheKeyRuleMakesOne) {
    // The 241 leading letters push the differing suffix past byte 240, so long_a and long_b both
    // key to 240 'p' and long_c and long_d to 240 'q'.
    const std::string long_a = std::string(241, 'p') + "-alpha.pdf"; // differ after byte 240
    const std::string long_b = std::string(241, 'p') + "-beta.pdf";
    const std::string long_c = std::string(241, 'q') + "-gamma.pdf";
    const std::string long_d = std::string(241, 'q') + "-delta.pdf";
    const FileTableIndex index(ParseFileTable("Payslip_J\u00FCrgen_M\u00FCller.pdf, nfc-pw\n"
                                              "Zoe\u0308 \u00D8rsted.pdf, nfd-pw\n"
                                              "q1:a.pdf, colon-pw\n"
                                              "q1_a.pdf, underscore-pw\n"
                                              "r1|b.pdf, same\n"
                                              "r1?b.pdf, same\n"
                                              "\"" +
                                              long_a +
                                              "\", alpha\n"
                                              "\"" +
                                              long_b +
                                              "\", beta\n"
                                              "\"" +
                                              long_c +
                                              "\", shared\n"
                                              "\"" +
                                              long_d +
                                              "\", shared\n"
                                              "Payslip_Zo\u00EB .pdf, spaced\n"));
    const std::string no_entry = "the file-name table has no entry for this name";
    // One reason serves every name whose key is "q1_a.pdf", including "Q1|A.pdf", which is not in
    // the table at all.
    const std::string q1_names = "the file-name table's entries \"q1:a.pdf\" and \"q1_a.pdf\" "
                                 "all match this name but give different passwords";
    struct Case {
        const char* what;
        std::string file_name;
        std::optional<std::string> password;
        std::string reason;
    } cases[] = {
        {"NFC name, NFC entry", "Payslip_J\u00FCrgen_M\u00FCller.pdf", "nfc-pw", ""},
        {"NFD name, NFC entry", "Payslip_Ju\u0308rgen_Mu\u0308ller.pdf", "nfc-pw", ""},
        {"NFD name in capitals", "PAYSLIP_JU\u0308RGEN_MU\u0308LLER.PDF", "nfc-pw", ""},
        {"NFC name, NFD entry", "Zo\u00EB \u00D8rsted.pdf", "nfd-pw", ""},
        {"either name of a shared key, passwords differ", "q1:a.pdf", std::nullopt, q1_names},
        {"", "q1_a.pdf", std::nullopt, q1_names},
        {"a third name of that key", "Q1|A.pdf", std::nullopt, q1_names},
        {"names of one key and one password share it", "r1?b.pdf", "same", ""},
        {"", "R1*B.pdf", "same", ""},
        {"long names differing after byte 240", long_a, std::nullopt,
         "the file-name table's entries \"" + long_a + "\" and \"" + long_b +
             "\" all match this name but give different passwords"},
        {"long names of one password", long_d, "shared", ""},
        {"nearest differs in white space", "Payslip_Zo\u00EB.pdf", std::nullopt,
         no_entry + "; nearest: \"payslip_zo\u00EB .pdf\""},
        {"nearest differs in compatibility form", "\uFF30ayslip_Zoe\u0308.pdf", std::nullopt,
         no_entry + "; nearest: \"payslip_zo\u00EB .pdf\""},
        {"no entry and none near", "Payslip_Zoe.pdf", std::nullopt, no_entry},
        {"no entry in an empty name", "", std::nullopt, no_entry},
    };
    for (const auto& c : cases) {
        // Both fields are checked, so a case that finds a password must also leave the reason
        // empty.
        const FileTableMatch match = index.Find(c.file_name);
        EXPECT_EQ(match.password, c.password) << c.what << " " << c.file_name;
        EXPECT_EQ(match.reason, c.reason) << c.what << " " << c.file_name;
    }
}

TEST(FileTable, TablesOfEarlierVersionsHoldKeysAndStillFindTheirNames) {
    // Settings files of earlier versions stored each entry under its key, lower case but not
    // composed; the documents those keys were made from still find them.
    const FileMappingTable stored = {{"c__docs_a.pdf", "path"},
                                     {"report_ q1.pdf", "colon"},
                                     {"mu\u0308ller.pdf", "nfd"},
                                     {std::string(240, 'l'), "long"},
                                     {"", ""}}; // the gap an old table could leave
    struct Case {
        std::string file_name;
        std::optional<std::string> password;
    } cases[] = {
        {"C:\\Docs\\a.pdf", "path"}, {"Report: Q1.pdf", "colon"},
        {"M\u00FCller.pdf", "nfd"},  {std::string(250, 'L') + ".pdf", "long"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupFilePassword(stored, c.file_name), c.password) << c.file_name;
    }
}

TEST(FileTable, ImportWarnsWithLineNumbers) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> warnings;
        FileMappingTable table;
    } cases[] = {
        {"a clean table",
         {"a.pdf, 1", "\"b, c.pdf\", \"2\"", "", "d.pdf,3"},
         {},
         {{"a.pdf", "1"}, {"b, c.pdf", "2"}, {"d.pdf", "3"}}},
        {"a name again: the last wins",
         {"a.pdf, 1", "b.pdf, 2", "A.PDF, 3", "a.pdf, 4"},
         {"Line 3: the file name \"A.PDF\" is also on line 1; the password of line 3 is used.",
          "Line 4: the file name \"a.pdf\" is also on line 3; the password of line 4 is used."},
         {{"a.pdf", "4"}, {"b.pdf", "2"}}},
        {"one name in two Unicode forms",
         {"M\u00FCller.pdf, 1", "Mu\u0308ller.pdf, 2"},
         {"Line 2: the file name \"Mu\u0308ller.pdf\" is also on line 1; the password of line 2 "
          "is used."},
         {{"m\u00FCller.pdf", "2"}}},
        {"names the key rule makes one",
         {"q1:a.pdf, one", "x.pdf, 0", "q1_a.pdf, two", "q1|a.pdf, one", "r?.pdf, s", "r*.pdf, s"},
         {"Lines 1 and 3: the file names \"q1:a.pdf\" and \"q1_a.pdf\" match the same "
          "documents; their passwords differ, so such a document gets no password from the table.",
          "Lines 1 and 4: the file names \"q1:a.pdf\" and \"q1|a.pdf\" match the same "
          "documents; both give the same password.",
          "Lines 5 and 6: the file names \"r?.pdf\" and \"r*.pdf\" match the same documents; "
          "both give the same password."},
         {{"q1:a.pdf", "one"},
          {"q1_a.pdf", "two"},
          {"q1|a.pdf", "one"},
          {"r*.pdf", "s"},
          {"r?.pdf", "s"},
          {"x.pdf", "0"}}},
        {"header words",
         {"", "File name, Password", "a.pdf, 1"},
         {"Line 2 looks like a column header, not a file name and its password (\"File name, "
          "Password\"); it was stored as an entry. Remove it from the table if it is a header."},
         {{"file name", "Password"}, {"a.pdf", "1"}}},
        {"header without .pdf above names with it",
         {"Employee, Birth date", "a.pdf, 1", "b.PDF, 2"},
         {"Line 1 looks like a column header, not a file name and its password (\"Employee, "
          "Birth date\"); it was stored as an entry. Remove it from the table if it is a header."},
         {{"employee", "Birth date"}, {"a.pdf", "1"}, {"b.pdf", "2"}}},
        {"a first name like the others is no header",
         {"report, 1", "summary, 2"},
         {},
         {{"report", "1"}, {"summary", "2"}}},
        {"a header the parser drops is not warned of",
         {"name;password", "a.pdf, 1"},
         {},
         {{"a.pdf", "1"}}},
        {"spaces around passwords",
         {"a.pdf, 1 ", "b.pdf,  2", "c.pdf,\t3", "d.pdf, \" 4 \"", "e.pdf, 5", "f.pdf,6"},
         {"Lines 1, 2, 3 and 4: the white space around the passwords was removed."},
         {{"a.pdf", "1"},
          {"b.pdf", "2"},
          {"c.pdf", "3"},
          {"d.pdf", "4"},
          {"e.pdf", "5"},
          {"f.pdf", "6"}}},
        {"spaces around one password",
         {"  a.pdf , 1", "b.pdf, 2\t"},
         {"Line 2: the white space around the password was removed."},
         {{"a.pdf", "1"}, {"b.pdf", "2"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        EXPECT_EQ(ParseFileTableLines(c.lines, warnings), c.table) << c.what;
        EXPECT_EQ(warnings, c.warnings) << c.what;
    }

    // Many lines: the first ten numbers and how many more.
    std::vector<std::string> lines;
    // Thirteen lines each end in a space after the password, which feeds the gathered white-space
    // warning.
    for (int i = 0; i < 13; ++i) {
        lines.push_back(fmt::format("doc{}.pdf, pw ", i));
    }
    // The warning list starts non-empty to show that new warnings are appended after what is
    // already there.
    std::vector<std::string> warnings = {"kept"};
    ParseFileTableLines(lines, warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "kept", "Lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 3 more: the white "
                                    "space around the passwords was removed."}));
}

// CleanUpBlankLines drops empty and white-space-only lines, treats CR LF, LF and a lone CR as line
// ends, and rejoins with CR LF, keeping one final CR LF when the text ended with a break. The byte
// 0x85 inside the UTF-8 of U+00C5 must not be read as a line end, and an invalid byte such as 0xFF
// passes through unchanged.
TEST(FileTable, CleanUpBlankLines) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a, 1\r\nb, 2", "a, 1\r\nb, 2"},
        {"a, 1\n\nb, 2", "a, 1\r\nb, 2"},
        {"a, 1\r\n  \t\r\n\r\n\rb, 2\r\n\r\n", "a, 1\r\nb, 2\r\n"},
        {"a\xC3\x85\r\n\r\nb", "a\xC3\x85\r\nb"}, // U+00C5 holds the byte 0x85 (NEL)
        {"bad \xFF\n\nutf", "bad \xFF\r\nutf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanUpBlankLines(c.in), c.out) << c.in;
    }
}

// ReadFileTableFile drops the UTF-8 byte-order mark, trims each line, drops blank lines and here
// ends without a final CR LF; a missing file gives no value. ReadFileTableLines keeps every line
// raw, including the empty one after the last break, but also without the mark.
TEST(FileTable, TableFiles) {
    TempDir dir;
    const std::string in = dir.file("table.csv");
    WriteFileBytes(in, "\xEF\xBB\xBF  a.pdf, 1  \r\n\r\n   \nb.pdf,2\n");
    EXPECT_EQ(ReadFileTableFile(in), "a.pdf, 1\r\nb.pdf,2");
    // Line by line as they are, so that warnings can name each line's number.
    EXPECT_EQ(ReadFileTableLines(in),
              (std::vector<std::string>{"  a.pdf, 1  ", "", "   ", "b.pdf,2", ""}));
    EXPECT_EQ(ReadFileTableFile(dir.file("missing.csv")), std::nullopt);

    const std::string out = dir.file("Files-to-Password Mapping Table.txt");
    const std::string text = "a.pdf, 1\r\nb.pdf, \"x,y\"\r\n";
    // WriteFileTableFile writes the text byte for byte, with the file readable and writable by its
    // owner alone (mode 0600), and reports failure when the folder does not exist.
    ASSERT_TRUE(WriteFileTableFile(out, text));
    EXPECT_EQ(ReadFileBytes(out), text);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(WriteFileTableFile(dir.file("no/folder/t.txt"), text));
}

} // namespace
} // namespace tessaril
