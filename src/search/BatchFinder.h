// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// How a batch sets up its keyword search: the keyword tree of the job's keyword-to-password
// table is built once, when the batch starts, and shared by the finders of all its workers (the
// search only reads it), instead of once per document or per thread.

#include "search/CKeywordTreeNode.h"
#include "search/CPageTextFinder.h"
#include "search/KeywordToPasswordTable.h"

#include <memory>

namespace tessaril {

// The keyword tree of the entries of `table`, matched in lower case unless `keep_case`, to be
// shared by everyone who searches with it. Throws bad_alloc, or std::length_error for a table
// too large for the tree.
std::shared_ptr<const CKeywordTree> BuildKeywordTree(const KeywordToPasswordTable& table,
                                                     bool keep_case = false);

// The finder that a batch copies for each of its workers (copies share its tree): with a keyword
// tree of `table` when `keyword_search` is set and the table has entries, else without one (it
// then finds no keyword). Throws what BuildKeywordTree throws.
CPageTextFinder MakeBatchFinder(const KeywordToPasswordTable& table, bool keyword_search);

} // namespace tessaril
