// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostWordList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaril {
namespace {

// A quad that records which character it belongs to (its tl.h is the character's index).
ASFixedQuad QuadFor(int index) {
    // The index fills each corner's first coordinate, so comparing a returned quad with QuadFor(n)
    // tells which fed character it came from.
    return {{index, 1}, {index, 2}, {index, 3}, {index, 4}};
}

// Feeds `lines` (UTF-32, one string per line) into a word list.
std::unique_ptr<HostWordList> Build(const std::vector<std::u32string>& lines) {
    // The list is made for page index 3, which FormsWordsFromLines checks through PageIndex.
    auto list = std::make_unique<HostWordList>(3);
    // The index runs across all lines and counts spaces too, so in "one two" the quad of "t" is
    // QuadFor(4).
    int index = 0;
    for (const std::u32string& line : lines) {
        for (char32_t c : line) {
            list->AddChar(c, QuadFor(index++));
        }
        // EndLine follows every line, empty ones included, and is what gives a line's last word
        // kLineEnd, as the "two lines" case expects.
        list->EndLine();
    }
    // Words only exist after Finish: NoWordsBeforeFinishAndNoCharactersAfter shows WordCount is 0
    // before it.
    list->Finish();
    return list;
}

struct Word {
    std::u16string text;
    std::uint16_t attributes;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of words at once.
    bool operator==(const Word&) const = default;
};

std::vector<Word> Words(const HostWordList& list) {
    std::vector<Word> words;
    for (int i = 0; i < list.WordCount(); ++i) {
        const HostWord* word = list.GetNthWord(i);
        words.push_back({std::u16string(word->Text()), word->Attributes()});
    }
    return words;
}

// gtest finds this PrintTo by argument lookup and uses it in failure messages, printing code units
// past ASCII as '?' and the attributes in hex.
void PrintTo(const Word& word, std::ostream* os) {
    *os << "{";
    for (char16_t c : word.text) {
        *os << (c < 128 ? static_cast<char>(c) : '?');
    }
    *os << ", 0x" << std::hex << word.attributes << "}";
}

constexpr std::uint16_t S = HostWord::kSpaceAfter;
constexpr std::uint16_t L = HostWord::kLineEnd;

TEST(HostWordList, FormsWordsFromLines) {
    struct Case {
        const char* name;
        std::vector<std::u32string> lines;
        std::vector<Word> words;
    } cases[] = {
        {"two words", {U"one two"}, {{u"one", S}, {u"two", L}}},
        {"two lines", {U"one", U"two"}, {{u"one", L}, {u"two", L}}},
        {"space before line end", {U"one ", U"two"}, {{u"one", S | L}, {u"two", L}}},
        {"runs of spaces count once", {U"  one   two  "}, {{u"one", S}, {u"two", S | L}}},
        {"blank and empty lines give nothing", {U"   ", U"", U"a"}, {{u"a", L}}},
        {"tab, no-break and ideographic spaces separate",
         {U"a\tb\u00A0c\u3000d\u2009e"},
         {{u"a", S}, {u"b", S}, {u"c", S}, {u"d", S}, {u"e", L}}},
        {"non-Latin text", {U"Zo\u00EB \u0416"}, {{u"Zo\u00EB", S}, {u"\u0416", L}}},
        {"outside the BMP", {U"a\U0001F600b"}, {{u"a\U0001F600b", L}}},
        {"not a scalar value", {std::u32string{U'a', 0xD800, 0x110000}}, {{u"a\uFFFD\uFFFD", L}}},
        {"no lines", {}, {}},
    };
    // Each case builds a fresh list, so no state carries from one case to the next.
    for (const Case& c : cases) {
        auto list = Build(c.lines);
        EXPECT_EQ(Words(*list), c.words) << c.name;
        EXPECT_EQ(list->PageIndex(), 3);
    }
}

TEST(HostWordList, SplitsOverLongRunsWithoutSeparator) {
    // The 300-character run has no separator, so it is cut at kMaxLength; the cut piece has no
    // attributes because it continues into the next, and the rest keeps the kSpaceAfter from the
    // real space.
    auto list = Build({std::u32string(300, U'x') + U" y"});
    ASSERT_EQ(list->WordCount(), 3);
    EXPECT_EQ(list->GetNthWord(0)->Length(), HostWord::kMaxLength);
    EXPECT_EQ(list->GetNthWord(0)->Attributes(), 0); // joined to the next piece
    EXPECT_EQ(list->GetNthWord(1)->Length(), 300 - HostWord::kMaxLength);
    EXPECT_EQ(list->GetNthWord(1)->Attributes(), S);
    EXPECT_EQ(list->GetNthWord(2)->Text(), u"y");
    // The split never cuts a character in two: a 4-position character moves to the next piece.
    auto wide = Build({std::u32string(253, U'x') + U"\U0001F600"});
    ASSERT_EQ(wide->WordCount(), 2);
    EXPECT_EQ(wide->GetNthWord(0)->Length(), 253);
    EXPECT_EQ(wide->GetNthWord(1)->Length(), 4);
    EXPECT_EQ(wide->GetNthWord(1)->Text(), u"\U0001F600");
}

TEST(HostWordList, PositionsLengthsFlagsAndQuads) {
    // Characters 0..4: "a", U+1F600, "b", space, "c".
    auto list = Build({U"a\U0001F600b c"});
    const HostWord& word = *list->GetNthWord(0);
    EXPECT_EQ(word.Length(), 6); // 1 + 4 + 1
    EXPECT_EQ(word.CharCount(), 3);
    struct Case {
        int position;
        int length;
        std::uint16_t flags;
        int quad_of; // index of the character whose quad covers the position, -1 for none
    } cases[] = {
        {0, 1, 0, 0},   {1, 4, HostWord::kCharWide, 1},
        {2, 0, 0, 1}, // inside the wide character: no character starts here
        {4, 0, 0, 1},   {5, 1, 0, 2},
        {6, 0, 0, -1}, // past the end
        {-1, 0, 0, -1},
    };
    // A position where a character starts gives its length and flags; a position inside the wide
    // character gives length 0 but still that character's quad; out-of-range positions give no
    // quad.
    for (const Case& c : cases) {
        EXPECT_EQ(word.CharLength(c.position), c.length) << c.position;
        EXPECT_EQ(word.CharFlags(c.position), c.flags) << c.position;
        const auto quad = word.CharQuad(c.position);
        if (c.quad_of < 0) {
            EXPECT_FALSE(quad.has_value()) << c.position;
        } else {
            ASSERT_TRUE(quad.has_value()) << c.position;
            EXPECT_EQ(*quad, QuadFor(c.quad_of)) << c.position;
        }
    }
    // The space used index 3, so "c" carries QuadFor(4).
    EXPECT_EQ(list->GetNthWord(1)->CharQuad(0), QuadFor(4));
    // Only two words exist, and out-of-range word indices give nullptr.
    EXPECT_EQ(list->GetNthWord(2), nullptr);
    EXPECT_EQ(list->GetNthWord(-1), nullptr);
}

// A reader that walks positions by CharLength and the text by the flags' rule (a wide character
// has CharLength/2 units) rebuilds exactly the word's text.
TEST(HostWordList, WalkingPositionsRebuildsTheText) {
    // Two characters outside the BMP, one accented letter and a space give two words whose
    // positions and UTF-16 units differ in length.
    auto list = Build({U"x\U0001F600\u00EBy\U00010348 z"});
    for (int i = 0; i < list->WordCount(); ++i) {
        const HostWord& word = *list->GetNthWord(i);
        std::u16string rebuilt;
        std::size_t u = 0;
        for (int p = 0; p < word.Length();) {
            const int length = word.CharLength(p);
            ASSERT_GT(length, 0);
            // A wide character spans 4 positions but 2 UTF-16 units, so 4 / 2 gives the 2 units of
            // its surrogate pair.
            const std::size_t units = (word.CharFlags(p) & HostWord::kCharWide)
                                          ? static_cast<std::size_t>(length / 2)
                                          : 1;
            rebuilt += word.Text().substr(u, units);
            u += units;
            p += length;
        }
        EXPECT_EQ(rebuilt, word.Text());
    }
}

TEST(HostWordList, NoWordsBeforeFinishAndNoCharactersAfter) {
    HostWordList list(0);
    list.AddChar(U'a', QuadFor(0));
    EXPECT_EQ(list.WordCount(), 0);
    list.Finish();
    EXPECT_EQ(list.WordCount(), 1);
    // Once finished, the list rejects more characters with std::logic_error.
    EXPECT_THROW(list.AddChar(U'b', QuadFor(1)), std::logic_error);
}

} // namespace
} // namespace tessaril
