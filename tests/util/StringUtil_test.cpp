// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/StringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaril {
namespace {

TEST(StringUtil, ListInWordsNamesTheFirstAndCountsTheRest) {
    const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
    struct Case {
        std::vector<std::string> items;
        std::size_t most;
        std::string text;
    } cases[] = {
        {{}, 3, ""},
        {{"a"}, 3, "a"},
        {{"a", "b"}, 3, "a and b"},
        {{"a", "b", "c"}, 3, "a, b and c"},
        {{"a", "b", "c", "d"}, 3, "a, b, c and 1 more"},
        {seven, 5, "a, b, c, d, e and 2 more"},
        {seven, static_cast<std::size_t>(-1), "a, b, c, d, e, f and g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ListInWords(c.items, c.most), c.text);
    }
    EXPECT_EQ(ListInWords(seven), "a, b, c, d, e, f and g");
}

TEST(StringUtil, CharacterCountCountsCodePointsNotBytes) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("M\xC3\xBCller"), 6u);            // ü: two bytes
    EXPECT_EQ(CharacterCount("\xE7\x8E\x8B\xE5\xB0\x8F"), 2u); // 王小: three bytes each
    EXPECT_EQ(CharacterCount("\xF0\x9F\x98\x80"), 1u);         // outside the BMP: four bytes
}

} // namespace
} // namespace tessaril
