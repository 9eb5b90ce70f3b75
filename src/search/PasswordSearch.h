// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The search for a password in a document's own text: the user's regular expression, optionally
// rewritten by a custom format, on a range of pages and inside an area of the page; the first
// match is the password.

#include "document/CAcrobatDoc.h"
#include "document/CAcrobatPage.h"
#include "search/CPageTextFinder.h"
#include "search/CTextSearchRule.h"
#include "util/FixedRect.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaril {

// What CollectMatch needs besides the run: the rule that is searched and the document's path.
struct CFindTextContext {
    CTextSearchRule* rule = nullptr;
    std::u16string document_path;
};

// Records one run of a match in the context's rule: an entry with the page's number, the run's
// text (rewritten by the rule's custom format when there is one and the expression matches the
// run again on its own), the document path and the bounding rectangle of the whole match's kept
// characters. Nothing without a context or rule. Throws only bad_alloc.
void CollectMatch(const CFindTextContext* context, const CAcrobatPage& page,
                  const CPageMatch& match, std::u16string_view run_text);

// The rule that the password search runs for a document of `page_count` pages, from the text
// search settings: pattern and format as UTF-8 (the format trimmed of white space at both ends),
// page settings 0-based (each held to the last page, a negative one taken as the last page), the
// area used only when it is defined and not empty. The match is made without regard to case.
CTextSearchRule MakePasswordSearchRule(int page_count, int first_page_to_search,
                                       int last_page_to_search, const FixedRect& extraction_area,
                                       std::string_view search_regex,
                                       std::string_view search_regex_format);

// The password a document's text gives, and where it was found.
struct FoundPassword {
    std::string password; // UTF-8, exactly as matched and formatted (not trimmed)
    int page_number = -1; // 0-based
};

// Searches `document` with the text search settings (see MakePasswordSearchRule) and returns the
// first run of the first match on the lowest page of the range that has one. The search stops
// there: later pages are not read, and only that match is kept. Nothing when the pages searched
// hold no match, the pattern does not compile, the host cannot read the document, the search
// was cancelled (the document monitor's is_cancelled, asked before each page), or the
// expression engine gave up on a page (a limit of CRegularExpression reached): a page where the
// engine gave up ends the search, since a later page's match would not be the first. `reason`,
// when given, then says why in words for the log: "no match on pages 1-3", "pages 1-3 hold no
// text (a scan?)", "the search pattern needs too much work on page 2", "the search was
// cancelled at page 40". Reports progress to the document's monitor. Does not throw a host
// error.
std::optional<FoundPassword>
FindPasswordInDocument(CAcrobatDoc& document, int first_page_to_search, int last_page_to_search,
                       const FixedRect& extraction_area, std::string_view search_regex,
                       std::string_view search_regex_format, std::string* reason = nullptr);

} // namespace tessaril
