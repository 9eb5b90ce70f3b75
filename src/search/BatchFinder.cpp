// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/BatchFinder.h"

namespace tessaril {

// Builds into a mutable tree and hands it out as a pointer to const, so the finders that share it
// can only read it.
std::shared_ptr<const CKeywordTree> BuildKeywordTree(const KeywordToPasswordTable& table,
                                                     bool keep_case) {
    auto tree = std::make_shared<CKeywordTree>();
    tree->Build(table.Keywords, keep_case);
    return tree;
}

CPageTextFinder MakeBatchFinder(const KeywordToPasswordTable& table, bool keyword_search) {
    CPageTextFinder finder;
    if (keyword_search && !table.Keywords.empty()) {
        // keep_case keeps its default here, so the batch's keywords are matched in lower case.
        finder.SetKeywordTree(BuildKeywordTree(table));
    }
    return finder;
}

} // namespace tessaril
