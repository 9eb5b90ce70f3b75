// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/CTextFileRead.h"
#include "util/CTextFileWrite.h"
#include "util/TextConv.h"

#include "support/TestSupport.h"
#include "util/CTextFileException.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaril {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Opens path, reads every line with ReadLine and returns them. When asked, it also reports the
// detected encoding and ReplacedLines, which is read only after the last line. Open failing is
// recorded as a test failure rather than an exception.
std::vector<std::u16string> ReadAllLines(const std::string& path, int* encoding = nullptr,
                                         std::size_t* replaced_lines = nullptr) {
    CTextFileRead file;
    EXPECT_TRUE(file.Open(path)) << path;
    if (encoding) {
        *encoding = file.GetEncoding();
    }
    std::vector<std::u16string> lines;
    std::u16string line;
    while (file.ReadLine(line)) {
        lines.push_back(line);
        // The cap stops a reader whose ReadLine never returns false from looping forever.
        if (lines.size() > 10000) {
            break;
        }
    }
    // Once ReadLine has returned false, the reader must report end of file.
    EXPECT_TRUE(file.IsEndOfFile());
    if (replaced_lines) {
        *replaced_lines = file.ReplacedLines();
    }
    return lines;
}

using Lines = std::vector<std::u16string>;

TEST(CTextFile, ReadsLinesAndDetectsTheEncoding) {
    const std::string bom8 = "\xEF\xBB\xBF";
    const std::string long_line(3000, 'x');
    // The mark plus 1020 bytes of 'a' puts the four-byte character at offsets 1023 to 1026, across
    // the 1024-byte mark, with b after it.
    const std::string straddle = bom8 + std::string(1020, 'a') + "\xF0\x9F\x98\x80" + "b";
    // The cases show that an empty file still gives one empty line, that a final line end adds an
    // empty line, that LF followed by CR ends two lines where CR LF ends one, and that two bytes
    // of the UTF-8 mark without the third are read as text.
    struct Case {
        const char* name;
        std::string bytes;
        int encoding;
        Lines lines;
    } cases[] = {
        {"empty file", "", CTextFileBase::AnsiText, {u""}},
        {"UTF-8 mark only", bom8, CTextFileBase::Utf8, {u""}},
        {"UTF-16 BE mark only", "\xFE\xFF", CTextFileBase::Utf16BigEndian, {u""}},
        {"last line without line end", "abc", CTextFileBase::AnsiText, {u"abc"}},
        {"final line end gives an empty line", "abc\r\n", CTextFileBase::AnsiText, {u"abc", u""}},
        {"CR, LF and CR LF each end a line",
         "a\rb\nc\r\nd",
         CTextFileBase::AnsiText,
         {u"a", u"b", u"c", u"d"}},
        {"LF CR ends a line, then an empty one",
         "a\n\rb",
         CTextFileBase::AnsiText,
         {u"a", u"", u"b"}},
        {"UTF-8 without mark is narrow text (UTF-8)",
         "Zo\xC3\xAB",
         CTextFileBase::AnsiText,
         {u"Zoë"}},
        {"EF BB without BF is narrow text from the first byte",
         "\xEF\xBB"
         "A",
         CTextFileBase::AnsiText,
         {u"\uFFFDA"}},
        {"UTF-16 LE",
         std::string("\xFF\xFEh\0i\0\r\0\n\0\xAB\0", 12),
         CTextFileBase::Utf16LittleEndian,
         {u"hi", u"\u00AB"}},
        {"UTF-16 BE",
         std::string("\xFE\xFF\0h\0i\0\n\x20\xAC", 10),
         CTextFileBase::Utf16BigEndian,
         {u"hi", u"\u20AC"}},
        {"four-byte UTF-8 is one character",
         bom8 + "\xF0\x9F\x98\x80",
         CTextFileBase::Utf8,
         {u"\U0001F600"}},
        {"surrogates written one by one are no characters",
         bom8 + "\xED\xA0\xBD\xED\xB8\x80",
         CTextFileBase::Utf8,
         {u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}},
        {"lone continuation byte",
         bom8 + "\x80"
                "a",
         CTextFileBase::Utf8,
         {u"\uFFFDa"}},
        {"cut four-byte sequence keeps the byte after it",
         bom8 + "\xF0\x9F"
                "a",
         CTextFileBase::Utf8,
         {u"\uFFFDa"}},
        {"four-byte lead at the end", bom8 + "a\xF0", CTextFileBase::Utf8, {u"a\uFFFD"}},
        {"line longer than the buffer",
         long_line + "\r\ny",
         CTextFileBase::AnsiText,
         {std::u16string(3000, u'x'), u"y"}},
        {"character across the buffer end",
         straddle,
         CTextFileBase::Utf8,
         {std::u16string(1020, u'a') + u"\U0001F600b"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("in.txt");
        WriteFileBytes(path, c.bytes);
        // The value -1 matches no encoding, so a reader that never set it fails.
        int encoding = -1;
        EXPECT_EQ(ReadAllLines(path, &encoding), c.lines) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
    }
}

// The same bytes read the same with and without a UTF-8 byte-order mark: malformed sequences
// become U+FFFD, one per maximal invalid part, and never swallow the byte after them.
TEST(CTextFile, Utf8IsDecodedAsStrictlyWithAndWithoutMark) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string line;
        // Defaults to true because most cases hold bytes that are not UTF-8.
        bool replaced = true; // the line counts as one whose bytes were not UTF-8
    } cases[] = {
        {"overlong quote", "a\xC0\xA2z", u"a\uFFFD\uFFFDz"},
        {"overlong slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"truncated two-byte before ASCII", "\xC3\"z", u"\uFFFD\"z"},
        {"truncated three-byte before ASCII", "\xE2\x82\"z", u"\uFFFD\"z"},
        {"truncated four-byte at the end", "z\xF0\x9F\x98", u"z\uFFFD"},
        {"lone high surrogate", "\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
        {"lone low surrogate", "\xED\xB0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lone continuation", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"Latin-1 export",
         "Gr\xFC\xDF"
         "e,pw",
         u"Gr\uFFFD\uFFFDe,pw"},
        {"valid text", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", u"Zoë € \U0001F600", false},
        {"replacement character in the file", "\xEF\xBF\xBD", u"\uFFFD", false},
    };
    TempDir dir;
    const std::string path = dir.file("in.txt");
    for (const auto& c : cases) {
        // Each case runs without and then with the UTF-8 mark, and both runs must decode the same.
        for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
            // The line after the case shows that a bad sequence does not swallow the line end or
            // the text that follows.
            WriteFileBytes(path, mark + c.bytes + "\r\nnext");
            // The value 99 matches neither expectation, so a count that was never written fails.
            std::size_t replaced = 99;
            EXPECT_EQ(ReadAllLines(path, nullptr, &replaced), (Lines{c.line, u"next"}))
                << c.name << (mark.empty() ? " without mark" : " with mark");
            // Only lines whose bytes were not UTF-8 count, once each.
            EXPECT_EQ(replaced, c.replaced ? 1u : 0u) << c.name;
        }
    }
    // Three lines hold bytes that are not UTF-8 in two places, the first and third, so the count
    // is 2.
    WriteFileBytes(path, "\xE9t\xE9\nok\n\xFC\xFC\n");
    std::size_t replaced = 0;
    ReadAllLines(path, nullptr, &replaced);
    EXPECT_EQ(replaced, 2u);
    EXPECT_EQ(ReplacedLinesWarning("t.csv", 2),
              "2 lines of t.csv held bytes that are not UTF-8 and were read as the replacement "
              "character U+FFFD; save the file as UTF-8 and load it again.");
    // UTF-16 files: a lone surrogate is no character either.
    WriteFileBytes(path, std::string("\xFF\xFE"
                                     "a\0\x00\xD8z\0\x00\xDC",
                                     10));
    // The high surrogate 0xD800 followed by 'z' and the low surrogate 0xDC00 at the end each
    // become U+FFFD, and the one line holding them counts once.
    EXPECT_EQ(ReadAllLines(path, nullptr, &replaced), (Lines{u"a\uFFFDz\uFFFD"}));
    EXPECT_EQ(replaced, 1u);
}

// A missing file and a folder are both refused, and a reader whose Open failed yields no line. The
// writer refuses a folder and a path whose parent is missing, whether its third argument asks to
// replace or to append.
TEST(CTextFile, OpenRefusesWhatIsNotAReadableFile) {
    TempDir dir;
    CTextFileRead reader;
    EXPECT_FALSE(reader.Open(dir.file("missing.txt")));
    EXPECT_FALSE(reader.Open(dir.path()));
    std::u16string line;
    EXPECT_FALSE(reader.ReadLine(line));
    CTextFileWrite writer;
    // The third argument of Open is false here to replace the file; the append test passes true.
    EXPECT_FALSE(writer.Open(dir.path(), CTextFileBase::Utf8, false));
    EXPECT_FALSE(writer.Open(dir.file("no/such/folder.txt"), CTextFileBase::Utf8, false));
    EXPECT_FALSE(writer.Open(dir.file("no/such/folder.txt"), CTextFileBase::Utf8, true));
}

// Each encoding ends lines with CR LF in its own width. AnsiText writes UTF-8 without a mark, Utf8
// writes the mark, and the two UTF-16 forms write their mark in their byte order.
TEST(CTextFile, WritesEachEncoding) {
    struct Case {
        int encoding;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {CTextFileBase::AnsiText, u"Zoë", "Zo\xC3\xAB\r\n"},
        {CTextFileBase::Utf8, u"Zoë", "\xEF\xBB\xBFZo\xC3\xAB\r\n"},
        {CTextFileBase::Utf16LittleEndian, u"h\u20AC",
         std::string("\xFF\xFEh\0\xAC\x20\r\0\n\0", 10)},
        {CTextFileBase::Utf16BigEndian, u"h\u20AC", std::string("\xFE\xFF\0h\x20\xAC\0\r\0\n", 10)},
        // Characters outside the BMP are written as real UTF-8 (four bytes).
        {CTextFileBase::Utf8, u"\U0001F600", "\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n"},
        {CTextFileBase::AnsiText, u"\U0001F600", "\xF0\x9F\x98\x80\r\n"},
        // A lone surrogate is no character in any encoding: U+FFFD.
        {CTextFileBase::Utf8, std::u16string(1, char16_t(0xD800)), "\xEF\xBB\xBF\xEF\xBF\xBD\r\n"},
        {CTextFileBase::Utf16LittleEndian, std::u16string(1, char16_t(0xD800)),
         std::string("\xFF\xFE\xFD\xFF\r\0\n\0", 8)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("out.txt");
        CTextFileWrite file;
        ASSERT_TRUE(file.Open(path, c.encoding, false));
        file.WriteLine(c.text);
        file.Close();
        EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.encoding;
        // What was written reads back, a lone surrogate as the U+FFFD it became.
        EXPECT_EQ(ReadAllLines(path), (Lines{ValidUtf16(c.text), u""})) << c.encoding;
    }
}

TEST(CTextFile, NarrowTextReplacesWhatUtf8CannotHold) {
    TempDir dir;
    const std::u16string lone(1, char16_t(0xDC00));
    struct Case {
        char default_character;
        std::string bytes;
    } cases[] = {{0, "a\xEF\xBF\xBD"}, {'?', "a?"}};
    for (const auto& c : cases) {
        CTextFileWrite file;
        ASSERT_TRUE(file.Open(dir.file("a.txt"), CTextFileBase::AnsiText, false));
        file.SetDefaultCharacter(c.default_character);
        file.Write(u"a" + lone);
        // Either way the lone surrogate is lost, so IsDataLost must report it.
        EXPECT_TRUE(file.IsDataLost());
        file.Close();
        EXPECT_EQ(ReadFileBytes(dir.file("a.txt")), c.bytes);
    }
}

// Appending writes the mark only when the file is missing or empty, so an existing file keeps a
// single mark at its start.
TEST(CTextFile, AppendWritesTheMarkOnlyIntoAnEmptyFile) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* existing; // nullptr: no file
        std::string bytes;
    } cases[] = {
        {"new file", nullptr, "\xEF\xBB\xBFx\r\n"},
        {"empty file", "", "\xEF\xBB\xBFx\r\n"},
        {"non-empty file", "\xEF\xBB\xBFold\r\n", "\xEF\xBB\xBFold\r\nx\r\n"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".txt");
        if (c.existing) {
            WriteFileBytes(path, c.existing);
        }
        CTextFileWrite file;
        ASSERT_TRUE(file.Open(path, CTextFileBase::Utf8, true));
        file.WriteLine(u"x");
        file.Close();
        EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
    }
}

TEST(CTextFile, ReplacingFileAppearsWholeAtClose) {
    TempDir dir;
    const std::string path = dir.file("table.txt");
    WriteFileBytes(path, "old");
    std::u16string big;
    for (int i = 0; i < 500; ++i) {
        big += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\r\n";
    }
    {
        CTextFileWrite file;
        // The fourth argument is the file mode, which the stat check below expects to be 0600.
        ASSERT_TRUE(file.Open(path, CTextFileBase::Utf16LittleEndian, false, 0600));
        // 500 lines of 8 UTF-16 units, 16 bytes each, come to 8000 bytes plus the mark.
        file.Write(big); // several buffers
        // Before Close the name still holds the old bytes, so readers never see a half-written
        // table.
        EXPECT_EQ(ReadFileBytes(path), "old");
        file.Close();
    }
    Lines expected;
    for (int i = 0; i < 500; ++i) {
        expected.push_back(u"line " + std::u16string(1, char16_t(u'a' + i % 26)));
    }
    // The text ends in CR LF, so the reader yields a final empty line.
    expected.push_back(u"");
    EXPECT_EQ(ReadAllLines(path), expected);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file may remain next to the table after Close.
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"table.txt"});
}

TEST(CTextFile, RelativePathIsUsedAsGiven) {
    TempDir dir;
    char old_cwd[4096];
    ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    {
        CTextFileWrite writer;
        EXPECT_TRUE(writer.Open(std::u16string(u"rel.txt"), CTextFileBase::AnsiText, false));
        // The writer has no Close; leaving the block must still put the line in the file, since
        // the reader below expects to find it.
        writer.WriteLine(u"r");
    }
    CTextFileRead reader;
    EXPECT_TRUE(reader.Open(std::string("rel.txt")));
    std::u16string line;
    EXPECT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, u"r");
    ASSERT_EQ(::chdir(old_cwd), 0);
}

TEST(CTextFile, FailedWriteThrowsWithTheSystemError) {
    CTextFileWrite file;
    // Writing to /dev/full fails with ENOSPC; it is opened to append, so writes go to the device
    // itself.
    ASSERT_TRUE(file.Open(std::string("/dev/full"), CTextFileBase::AnsiText, true));
    try {
        // 2000 characters fill the buffer, so the failing write happens inside Write and its
        // exception carries the system error.
        file.Write(std::u16string(2000, u'x')); // the buffer fills and is written out
        ADD_FAILURE() << "no exception";
    } catch (const CTextFileException& e) {
        EXPECT_EQ(e.Error(), ENOSPC);
    }
    // After the failed write the file is left closed.
    EXPECT_FALSE(file.IsOpen());
    CTextFileWrite at_close;
    ASSERT_TRUE(at_close.Open(std::string("/dev/full"), CTextFileBase::AnsiText, true));
    // The short text stays in the buffer, so the failure only shows when Close writes it out.
    at_close.Write(u"short");
    EXPECT_THROW(at_close.Close(), CTextFileException);
}

} // namespace
} // namespace tessaril
