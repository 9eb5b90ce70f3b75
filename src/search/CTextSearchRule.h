// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// One rule of a document text search: what to look for, on which pages and inside which area,
// and the matches found. CAcrobatDoc::FindText compiles the expression and fills the matches.

#include "search/CFindTextEntryW.h"
#include "search/CRegularExpression.h"
#include "util/FixedRect.h"

#include <string>
#include <vector>

namespace tessaril {

// CTextSearchRule::range_mode values.
enum TextSearchRange : int {
    kSearchWholeDocument = 0, // every page; FindText sets first 0 and last -1
    kSearchPageRange = 2,     // pages first..last
};

// A plain record, copied member by member. Copy a rule only before its expression is compiled.
struct CTextSearchRule {
    bool match_case = false;
    bool whole_words = false;
    bool is_regular_expression = true;
    int first_page = 0; // 0-based
    int last_page = -1; // 0-based; -1 = through the last page
    int range_mode = kSearchWholeDocument;
    bool range_enabled = false;
    std::u16string pattern;
    std::u16string custom_format; // applied to each match when not empty
    // Points from the top-left corner of the displayed page; used when use_area is set.
    FixedRect area = UndefinedRect();
    bool use_area = false;
    CRegularExpression expression;
    std::vector<CFindTextEntryW> matches;
    // Stop searching at the first match that leaves a run (the password search needs no more):
    // the rule then keeps the runs of that match only.
    bool first_match_only = false;

    // What FindText found out besides the matches.
    int pages_read = 0;      // pages of the range whose text was read
    int pages_with_text = 0; // of them, those that held any text
    // The engine's error (CRegularExpression::MatchError) that ended the rule's search on page
    // engine_error_page (0-based), or 0: the rest of the range was not searched.
    int engine_error = 0;
    int engine_error_page = -1;
    // The page (0-based) before which a cancel ended the search, or -1.
    int cancelled_at_page = -1;

    // Whether FindText has no more to do for the rule: it holds its first match and needs no
    // more, or an engine error ended it. Does not throw.
    bool Done() const noexcept {
        return engine_error != 0 || (first_match_only && !matches.empty());
    }

    // Whether page `page` (0-based) lies in the rule's range. Does not throw.
    bool CoversPage(int page) const noexcept {
        return range_enabled && (range_mode == kSearchWholeDocument ||
                                 (page >= first_page && (last_page < 0 || page <= last_page)));
    }
};

} // namespace tessaril
