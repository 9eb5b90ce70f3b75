#include "util/TextConv.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

TEST(TextConv, RoundTripsEveryPlane) {
    const std::string cases[] = {"", "plain", "Zoë-Ørsted-42", "日本語", "emoji \xF0\x9F\x98\x80 end"};
    for (const auto& text : cases) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(TextConv, BadInputBecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\x80", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},
        {"\xE2\x82", u"\uFFFD\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"}, // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
    }
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextConv, LowerCaseIsLocaleIndependent) {
    EXPECT_EQ(LowerCase(u"ABC Ärger ΣΟΦΙΑ"), u"abc ärger σοφια");
    EXPECT_EQ(AsciiLower("ABC Ä"), "abc Ä");
}

} // namespace
} // namespace tessaril
