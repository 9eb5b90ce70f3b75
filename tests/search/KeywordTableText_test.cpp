// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/KeywordTableText.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaril {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Each row pairs a raw table text with its expected cleanup. A run of lines that holds a blank or
// whitespace-only line becomes a single CR. Single breaks keep their own CR, LF or CR LF. Break
// runs at either end are dropped. A break run with nothing after it keeps the blanks of its last
// line, so "\r\n\r\n  \n" gives "  ".
TEST(KeywordTableText, CleanUp) {
    struct Case {
        const char* name;
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {"nothing to do", u"a, 1\rb, 2", u"a, 1\rb, 2"},
        {"CR LF blank lines", u"a, 1\r\n\r\n \t\r\n\r\nb, 2", u"a, 1\rb, 2"},
        {"CR blank lines", u"a, 1\r\r \rb, 2", u"a, 1\rb, 2"},
        {"LF blank lines", u"a, 1\n\n\t\nb, 2", u"a, 1\rb, 2"},
        {"pasted after the box's CR", u"a, 1\r\r\nb, 2", u"a, 1\r\nb, 2"},
        {"box ending in CR, then CR LF", u"a, 1\r\r\nb, 2\r\n", u"a, 1\r\nb, 2"},
        {"leading and trailing breaks", u" \r\n\r\na, 1\r\n \t", u"a, 1"},
        {"single line breaks kept", u"a, 1\r\nb, 2\nc, 3", u"a, 1\r\nb, 2\nc, 3"},
        {"only blank lines", u"\r\n\r\n\n", u""},
        {"blanks of a mixed blank line stay", u"\r\n\r\n  \n", u"  "},
        {"empty", u"", u""},
        {"text outside the BMP", u"\U0001F511, 1\n\nb, 2", u"\U0001F511, 1\rb, 2"},
    };
    for (const auto& c : cases) {
        // The row name goes into the failure message, so a failing row can be told from the
        // others.
        EXPECT_EQ(CleanUpKeywordTableText(c.in), c.out) << c.name;
    }
}

// Reading decodes by the byte order mark, trims the blanks at both ends of each line and drops
// blank lines. It joins what is left with LF and adds none at the end. A path that cannot be read
// as a file gives nullopt.
TEST(KeywordTableText, ReadFile) {
    TempDir dir;
    const std::string utf16 = dir.file("utf16.txt");
    // UTF-16 LE with BOM: " k1, p1 \r\n\r\n\tk2,p2\r\n"
    std::string bytes = "\xFF\xFE";
    // Each ASCII byte followed by a zero byte is its UTF-16 little-endian code unit.
    for (char c : std::string(" k1, p1 \r\n\r\n\tk2,p2\r\n")) {
        bytes += c;
        bytes += '\0';
    }
    WriteFileBytes(utf16, bytes);
    EXPECT_EQ(ReadKeywordTableTextFile(utf16), u"k1, p1\nk2,p2");

    const std::string cr_only = dir.file("cr.csv");
    // The UTF-8 mark with CR-only line ends, one of them trailing, still reads as two LF-joined
    // lines.
    WriteFileBytes(cr_only, "\xEF\xBB\xBFk1, p1\rk2, p2\r");
    EXPECT_EQ(ReadKeywordTableTextFile(cr_only), u"k1, p1\nk2, p2");

    EXPECT_EQ(ReadKeywordTableTextFile(dir.file("missing.csv")), std::nullopt);
    // A directory exists but is not a readable file, so it also gives nullopt.
    EXPECT_EQ(ReadKeywordTableTextFile(dir.path()), std::nullopt);
}

TEST(KeywordTableText, WriteFile) {
    TempDir dir;
    const std::string path = dir.file("table.csv");
    // The old content is longer than the new content, so any leftover tail would show in the bytes
    // compared below.
    WriteFileBytes(path, "old content that is longer than the new one");
    ASSERT_TRUE(WriteKeywordTableTextFile(path, u"Smith, \u00C4\rk, p"));
    // The text is written as UTF-8 after a UTF-8 byte order mark. Ä becomes C3 84, and the CR
    // stays a CR.
    EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBFSmith, \xC3\x84\rk, p");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // What was written reads back line by line.
    EXPECT_EQ(ReadKeywordTableTextFile(path), u"Smith, \u00C4\nk, p");

    // A path whose folders do not exist makes the write report false.
    EXPECT_FALSE(WriteKeywordTableTextFile(dir.file("no/such/folder/t.csv"), u"k, p"));
}

} // namespace
} // namespace tessaril
