// SPDX-License-Identifier: AGPL-3.0-or-later
// CSV records from text files, and the keyword table loaded from them.

#include "CCsvReader.h"

#include "search/KeywordToPasswordTable.h"
#include "support/TestSupport.h"
#include "util/CTextFileRead.h"
#include "util/TextConv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessaril {
namespace {

using Records = std::vector<std::vector<std::u16string>>;

// Opens the file and collects records until ReadRecord returns false. A failed open is recorded by
// EXPECT_TRUE but does not stop reading, so the case's record comparison still reports what was
// read.
Records ReadAll(const std::string& path) {
    CTextFileRead file;
    EXPECT_TRUE(file.Open(path));
    CCsvReader reader(file);
    Records records;
    std::vector<std::u16string> fields;
    // The same fields vector is reused for every record; push_back stores a copy of it.
    while (reader.ReadRecord(fields)) {
        records.push_back(fields);
    }
    return records;
}

std::string Utf16LeWithMark(std::u16string_view text) {
    // The two bytes FF FE form the little-endian byte-order mark. Each UTF-16 code unit is then
    // written low byte first: for example, U+00E9 becomes E9 00.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(CCsvReader, RecordsAndFields) {
    struct Case {
        const char* name;
        std::string bytes;
        Records records;
    } cases[] = {
        {"plain lines, any line end",
         "a,b\r\nc, d\re,f\n",
         {{u"a", u"b"}, {u"c", u" d"}, {u"e", u"f"}}},
        {"quoted comma", "\"Smith, John\",pw\n", {{u"Smith, John", u"pw"}}},
        {"quoted field over two lines",
         "\"Smith,\r\nJohn\", pw\nnext,row",
         {{u"Smith,\nJohn", u" pw"}, {u"next", u"row"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",x", {{u"say \"hi\"", u"x"}}},
        {"quotes inside a field", "a\"b\"c,d", {{u"abc", u"d"}}},
        {"empty fields", ",\na,,b,\n", {{u"", u""}, {u"a", u"", u"b", u""}}},
        {"one field", "alone\n", {{u"alone"}}},
        {"empty lines skipped", "\n\na,b\n\n\nc,d\n\n", {{u"a", u"b"}, {u"c", u"d"}}},
        {"end inside quotes: the open field is lost",
         "a,b\nk,\"open\nmore",
         {{u"a", u"b"}, {u"k"}}},
        {"end inside quotes with nothing complete", "\"open", {}},
        {"empty file", "", {}},
        {"UTF-8 with mark, non-ASCII",
         "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9,\xE2\x82\xAC",
         {{u"\u00e9t\u00e9", u"\u20ac"}}},
        {"UTF-16 with mark",
         Utf16LeWithMark(u"\"Smith, John\",\u00e9\r\nx,y"),
         {{u"Smith, John", u"\u00e9"}, {u"x", u"y"}}},
    };
    // Every case writes the same file name, so each case overwrites the previous case's bytes.
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("t.csv");
        test::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(ReadAll(path), c.records) << c.name;
    }
}

TEST(CCsvReader, KeywordTableFromCsv) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool loaded;
        std::map<std::u16string, std::u16string> keywords;
    } cases[] = {
        {"table example",
         "503-24-1234, 6142Tmob\r\n509-22-9876, R7ZD46wN\r\n",
         true,
         {{u"503-24-1234", u"6142Tmob"}, {u"509-22-9876", u"R7ZD46wN"}}},
        {"quoted and stripped keywords, unusable rows dropped",
         "\"Smith, John\", pw1\none field\n,no keyword\nno password, \n"
         "\"\"\"quoted\"\"\",pw2\n  John   Smith  ,pw3,extra\n",
         true,
         {{u"Smith, John", u"pw1"}, {u"quoted", u"pw2"}, {u"John Smith", u"pw3"}}},
        {"no usable row", "one field\nkeyword,\n\n", false, {}},
        {"empty file", "", false, {}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("table.csv");
        test::WriteFileBytes(path, c.bytes);
        KeywordToPasswordTable table;
        // A stale entry is placed first. Since no expected map holds it, every load, whether it
        // succeeds or fails, must leave only the rows just read.
        table.Keywords = {{u"old", u"entry"}};
        // The first argument switches CSV loading on. The path is given to the loader as UTF-16.
        EXPECT_EQ(table.LoadKeywordTableFromCsv(true, Utf8ToUtf16(path)), c.loaded) << c.name;
        EXPECT_EQ(table.Keywords, c.keywords) << c.name;
    }

    // The path is kept before the file is rewritten with a single usable row, "k,p".
    const std::u16string good = Utf8ToUtf16(dir.file("table.csv"));
    test::WriteFileBytes(dir.file("table.csv"), "k,p\n");
    KeywordToPasswordTable table;
    // With the option off, even an existing file with a usable row is not loaded.
    EXPECT_FALSE(table.LoadKeywordTableFromCsv(false, good)); // the option is off
    EXPECT_FALSE(table.LoadKeywordTableFromCsv(true, u""));
    EXPECT_FALSE(table.LoadKeywordTableFromCsv(true, Utf8ToUtf16(dir.file("missing.csv"))));
    // A folder path fails to read as a CSV table.
    EXPECT_FALSE(table.ReadKeywordTableCsv(Utf8ToUtf16(dir.path()))); // a folder
    // The same table object, after the failed calls above, still loads the file once the option is
    // on.
    EXPECT_TRUE(table.LoadKeywordTableFromCsv(true, good));
}

} // namespace
} // namespace tessaril
