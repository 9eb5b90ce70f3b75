// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/TextConv.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

// The cases span one-, two-, three- and four-byte UTF-8. The emoji's four bytes become a surrogate
// pair, hence a size of 2.
TEST(TextConv, RoundTripsEveryPlane) {
    const std::string cases[] = {"", "plain", "Zoë-Ørsted-42", "日本語",
                                 "emoji \xF0\x9F\x98\x80 end"};
    for (const auto& text : cases) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
        EXPECT_EQ(ValidUtf8(text), text);
    }
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

// One U+FFFD per maximal invalid part, as the Unicode standard recommends; the valid byte after
// a bad part is never swallowed.
TEST(TextConv, BadInputBecomesReplacementCharacters) {
    // C0 can never start a valid sequence, ED allows only 80–9F next, and F4 allows only 80–8F
    // next. So after those leads every byte is its own invalid part. A truncated but valid prefix
    // such as E2 82 is one part.
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\x80", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},                           // truncated
        {"\xE2\x82\"", u"\uFFFD\""},                       // truncated before ASCII
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xC0\xA2", u"\uFFFD\uFFFD"},                     // overlong double quote
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
        // ValidUtf8 must match a round trip through UTF-16, so both ways of repairing UTF-8 agree.
        EXPECT_EQ(ValidUtf8(c.in), Utf16ToUtf8(c.out)) << c.in;
    }
    // A lone high surrogate, a lone low one, a high followed by a non-low, and a low before a high
    // each become one U+FFFD, while their neighbours stay.
    struct Wide {
        std::u16string in;
        std::string out;
    } wide[] = {
        {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0xDC00)) + u"a", "\xEF\xBF\xBD"
                                                     "a"},
        {u"a" + std::u16string(1, char16_t(0xD83D)) + u"b", "a\xEF\xBF\xBD"
                                                            "b"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& w : wide) {
        EXPECT_EQ(Utf16ToUtf8(w.in), w.out);
        EXPECT_EQ(ValidUtf16(w.in), Utf8ToUtf16(w.out));
    }
    std::size_t replaced = 0;
    // This form takes the replacement character and counts replacements: two lone lows give two
    // '?' and a count of 2.
    EXPECT_EQ(Utf16ToUtf8(u"x" + std::u16string(2, char16_t(0xDC00)), U'?', &replaced), "x??");
    EXPECT_EQ(replaced, 2u);
    EXPECT_EQ(ValidUtf16(u"ok \U0001F600"), u"ok \U0001F600");
}

// LowerCase also maps non-ASCII capitals such as Ä and Greek, while AsciiLower changes only A–Z.
TEST(TextConv, LowerCaseIsLocaleIndependent) {
    EXPECT_EQ(LowerCase(u"ABC Ärger ΣΟΦΙΑ"), u"abc ärger σοφια");
    EXPECT_EQ(AsciiLower("ABC Ä"), "abc Ä");
}

// a with dot below then circumflex composes into the single U+1EAD. A leading consonant jamo plus
// a vowel jamo composes into the syllable U+AC00. Bad bytes are replaced first, and the o with a
// combining diaeresis after them still composes.
TEST(TextConv, NfcComposesWhatIsDecomposed) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ASCII as it is", "Report 1.pdf", "Report 1.pdf"},
        {"composed stays", "J\u00FCrgen M\u00FCller", "J\u00FCrgen M\u00FCller"},
        {"decomposed composes", "Ju\u0308rgen Mu\u0308ller", "J\u00FCrgen M\u00FCller"},
        {"marks reordered", "a\u0323\u0302", "\u1EAD"}, // dot below, then circumflex
        {"Hangul jamo compose", "\u1100\u1161", "\uAC00"},
        {"CJK as it is", "\u738B\u5C0F\u660E", "\u738B\u5C0F\u660E"},
        {"outside the BMP", "\U0001F600 o\u0308", "\U0001F600 \u00F6"},
        {"bad bytes become U+FFFD", "a\xFFo\xCC\x88", "a\uFFFD\u00F6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NfcUtf8(c.in), c.out) << c.name;
    }
}

// The expectations fit counting each byte that is not a continuation byte. "Jürgen" is 7 bytes and
// 6 characters, and the emoji's 4 bytes plus "!" give 2.
TEST(TextConv, CharacterCountCountsCharactersNotBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "abc", 3},
        {"two-byte letters", "J\u00FCrgen", 6},
        {"CJK", "\u738B\u5C0F\u660E", 3},
        {"outside the BMP", "\U0001F600!", 2},
        {"a stray continuation byte is no character", "a\x80", 1},
        {"a lone lead byte is one", "a\xC3", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharacterCount(c.text), c.count) << c.name;
    }
}

// Compatibility mapping turns full-width letters, the fi ligature and mathematical bold A into
// plain letters. Case folding turns ß into "ss", and composition rebuilds ü from u plus its mark.
TEST(TextConv, NfkcCaseFoldMakesLookAlikeTextEqual) {
    struct Case {
        const char* name;
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {"empty", u"", u""},
        {"ASCII in lower case", u"Report 1.PDF", u"report 1.pdf"},
        {"full-width letters", u"\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54", u"report"},
        {"ligature", u"\uFB01le", u"file"},
        {"sharp s folds", u"Stra\u00DFe", u"strasse"},
        {"decomposed composes", u"Ju\u0308rgen", u"j\u00FCrgen"},
        {"outside the BMP", u"\U0001D400", u"a"}, // mathematical bold capital A
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NfkcCaseFold(c.in), c.out) << c.name;
    }
}

} // namespace
} // namespace tessaril
