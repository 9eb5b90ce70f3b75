// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyword tree finds exactly the occurrences that a plain search of every keyword finds.

#include "search/CKeywordTreeNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tessaril {
namespace {

using Occurrence = std::tuple<std::int32_t, std::int32_t, std::u16string>; // end, length, keyword

TEST(CKeywordTree, FindsWhatAPlainSearchFinds) {
    // A small alphabet makes many shared prefixes, suffixes, nested and overlapping keywords.
    std::mt19937 random(12345);
    const std::u16string alphabet = u"ab-1";
    const auto word = [&](int min, int max) {
        std::u16string w;
        for (int n = std::uniform_int_distribution<int>(min, max)(random); n > 0; --n) {
            w.push_back(alphabet.at(
                std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)));
        }
        return w;
    };
    for (int round = 0; round < 50; ++round) {
        std::map<std::u16string, std::u16string> keywords;
        for (int k = 0; k < 12; ++k) {
            keywords.emplace(word(1, 5), u"p");
        }
        const std::u16string text = word(0, 60);
        CKeywordTree tree;
        tree.Build(keywords, true);
        std::vector<CSearchMatch> matches;
        tree.FindAll(text, matches);
        std::multiset<Occurrence> found;
        for (const CSearchMatch& m : matches) {
            found.insert({m.end, m.length, std::u16string(tree.Keyword(m.entry))});
        }
        std::multiset<Occurrence> expected;
        for (const auto& [keyword, password] : keywords) {
            for (auto at = text.find(keyword); at != std::u16string::npos;
                 at = text.find(keyword, at + 1)) {
                expected.insert({static_cast<std::int32_t>(at + keyword.size() - 1),
                                 static_cast<std::int32_t>(keyword.size()), keyword});
            }
        }
        EXPECT_EQ(found, expected) << "round " << round;
    }
}

TEST(CKeywordTree, LowerCaseAndEmptyTree) {
    CKeywordTree tree;
    std::vector<CSearchMatch> matches;
    tree.FindAll(u"anything", matches); // not built: finds nothing
    EXPECT_TRUE(matches.empty());
    EXPECT_FALSE(tree.IsBuilt());

    tree.Build({{u"ABC", u"upper"}, {u"abc", u"lower"}, {u"", u"never"}}, false);
    tree.FindAll(u"xabc", matches);
    ASSERT_EQ(matches.size(), 2u); // both entries end at the same node, table order kept
    EXPECT_EQ(tree.Password(matches[0].entry), u"upper");
    EXPECT_EQ(tree.Password(matches[1].entry), u"lower");
    EXPECT_EQ(matches[0].end, 3);
    EXPECT_EQ(matches[0].length, 3);
}

} // namespace
} // namespace tessaril
