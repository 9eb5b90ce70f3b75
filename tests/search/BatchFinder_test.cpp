// SPDX-License-Identifier: AGPL-3.0-or-later
// The finder a batch copies for its workers: a keyword tree only for a keyword search of a table
// with entries, built once and shared by every copy.

#include "search/BatchFinder.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaril {
namespace {

TEST(BatchFinder, TreeOnlyForAKeywordSearchOfATableWithEntries) {
    KeywordToPasswordTable table;
    table.AddKeyword(u"North", u"n");
    table.AddKeyword(u"South", u"s");
    KeywordToPasswordTable empty;
    const struct {
        const char* name;
        const KeywordToPasswordTable& table;
        bool keyword_search;
        bool tree;
    } cases[] = {
        {"keyword search", table, true, true},
        {"another method", table, false, false},
        {"empty table", empty, true, false},
    };
    for (const auto& c : cases) {
        const CPageTextFinder finder = MakeBatchFinder(c.table, c.keyword_search);
        EXPECT_EQ(finder.KeywordTreeBuilt(), c.tree) << c.name;
        EXPECT_EQ(finder.Document(), nullptr) << c.name;
    }

    const CPageTextFinder finder = MakeBatchFinder(table, true);
    const CKeywordTree& tree = *finder.KeywordTree();
    EXPECT_EQ(tree.EntryCount(), 2u);
    EXPECT_FALSE(tree.KeepCase());
    EXPECT_EQ(tree.Keyword(0), u"North"); // as in the table; matched in lower case
    EXPECT_EQ(tree.Password(1), u"s");
    const CPageTextFinder worker(finder);
    EXPECT_EQ(worker.KeywordTree().get(), &tree); // shared, not copied

    // The table may change afterwards (the next batch reloads it): the tree keeps its own copy.
    table.Keywords.clear();
    EXPECT_EQ(worker.KeywordTree()->Keyword(1), u"South");
    EXPECT_TRUE(BuildKeywordTree(table, true)->KeepCase());
    EXPECT_EQ(BuildKeywordTree(table)->EntryCount(), 0u);
}

} // namespace
} // namespace tessaril
