// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/FileTable.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaril {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(FileTable, ParseFileTable) {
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
        {"path becomes one name", "C:\\Docs\\a.pdf, pw", {{"c__docs_a.pdf", "pw"}}},
        {"later line wins", "a.pdf, one\r\n\r\n\nA.PDF, two", {{"a.pdf", "two"}}},
        {"non-ASCII lower case", "ÄRGER.pdf, pw", {{"ärger.pdf", "pw"}}},
        {"name cut to 240 bytes", long_name + ", pw", {{std::string(240, 'a'), "pw"}}},
        {"cut before a space loses the space",
         std::string(239, 'a') + " b.pdf, pw",
         {{std::string(239, 'a'), "pw"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseFileTable(c.text), c.table) << c.name;
    }
}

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
    EXPECT_EQ(text, "a.pdf, \"with,comma\"\r\n"
                    "b.pdf, \"say \"\"hi\"\"\"\r\n"
                    "c.pdf, \"\"\"\"\r\n"
                    "d.pdf, \",\"\",\"\r\n"
                    "document1.pdf, 6142Tmob\r\n"
                    "\"smith, john.pdf\", plain\r\n");
    EXPECT_EQ(ParseFileTable(text), table);

    // A name cut to 240 bytes right after a space, and one whose bad bytes grow into U+FFFD
    // before the cut: their keys read back from the written text and still find the document.
    const std::string cut_at_space = std::string(239, 'a') + " b.pdf";
    const std::string bad_bytes = "q" + std::string(79, '\x88') + ", x.pdf";
    const FileMappingTable cut =
        ParseFileTable("\"" + cut_at_space + "\", one\n\"" + bad_bytes + "\", two");
    EXPECT_EQ(ParseFileTable(FormatFileTable(cut)), cut);
    EXPECT_EQ(LookupFilePassword(cut, cut_at_space), "one");
    EXPECT_EQ(LookupFilePassword(cut, bad_bytes), "two");
}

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

TEST(FileTable, TableFiles) {
    TempDir dir;
    const std::string in = dir.file("table.csv");
    WriteFileBytes(in, "\xEF\xBB\xBF  a.pdf, 1  \r\n\r\n   \nb.pdf,2\n");
    EXPECT_EQ(ReadFileTableFile(in), "a.pdf, 1\r\nb.pdf,2");
    EXPECT_EQ(ReadFileTableFile(dir.file("missing.csv")), std::nullopt);

    const std::string out = dir.file("Files-to-Password Mapping Table.txt");
    const std::string text = "a.pdf, 1\r\nb.pdf, \"x,y\"\r\n";
    ASSERT_TRUE(WriteFileTableFile(out, text));
    EXPECT_EQ(ReadFileBytes(out), text);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(WriteFileTableFile(dir.file("no/folder/t.txt"), text));
}

} // namespace
} // namespace tessaril
