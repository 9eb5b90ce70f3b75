// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/StringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaril {
namespace {

// Items are joined with ", " except before the last one shown, which gets last. With more items
// than most, the first most items are shown and "N more" closes the list: four items with most 3
// give "a, b, c and 1 more". Exactly most items are all listed.
TEST(StringUtil, JoinedListReadsAsAList) {
    struct Case {
        std::vector<std::string> items;
        std::string last;
        std::size_t most;
        std::string text;
    } cases[] = {
        {{}, " and ", 10, ""},
        {{"a"}, " and ", 10, "a"},
        {{"a", "b"}, " and ", 10, "a and b"},
        {{"a", "b", "c"}, " and ", 10, "a, b and c"},
        {{"a", "b", "c"}, " or ", 10, "a, b or c"},
        {{"a", "b", "c"}, " and ", 3, "a, b and c"},
        {{"a", "b", "c", "d"}, " and ", 3, "a, b, c and 1 more"},
        {{"a", "b", "c", "d", "e"}, " and ", 1, "a and 4 more"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinedList(c.items, c.last, c.most), c.text) << c.text;
    }
}

} // namespace
} // namespace tessaril
