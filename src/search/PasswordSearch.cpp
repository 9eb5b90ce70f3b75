// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/PasswordSearch.h"
#include "util/StringUtil.h"

#include "util/TextConv.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessaril {

namespace {

// Returns an owned copy because Trim gives a view into its argument, and the caller passes a
// temporary from Utf8ToUtf16 that ends with the full expression.
std::u16string Trimmed(std::u16string_view text) {
    return std::u16string(Trim(text));
}

// A page setting held to the last page `last`; a negative result means the last page.
int ResolvePage(int setting, int last) {
    // With 10 pages (last 9): setting 12 gives 9, setting 3 stays 3, and setting -1 gives min(-1,
    // 9) = -1 and so 9. With no pages last is -1, so every setting gives -1.
    const int page = std::min(setting, last);
    return page < 0 ? last : page;
}

} // namespace

void CollectMatch(const CFindTextContext* context, const CAcrobatPage& page,
                  const CPageMatch& match, std::u16string_view run_text) {
    if (!context || !context->rule) {
        return;
    }
    CTextSearchRule& rule = *context->rule;
    CFindTextEntryW entry;
    entry.page_number = page.GetPageNumber();
    entry.text = std::u16string(run_text);
    entry.document_path = context->document_path;
    entry.bounding_rect = BoundingRect(match.quads);
    // Without a custom format the run's text is kept exactly as found.
    if (!rule.custom_format.empty()) {
        // The expression meets the run alone here, so one that needs the text around the
        // match (a look-behind, "^", "\b" after a letter) leaves the run as it is.
        std::u16string formatted;
        const bool replaced = rule.expression.ReplaceW(rule.custom_format, run_text, formatted);
        if (const int error = rule.expression.MatchError(); error != 0) {
            // Unformatted or half formatted, the run is not what the format makes of it.
            if (rule.engine_error == 0) {
                // Only the first error and its page are kept, because NoPasswordReason reports
                // that one (1-based); later errors leave them as they are.
                rule.engine_error = error;
                rule.engine_error_page = entry.page_number;
            }
            return;
        }
        // When the expression does not match the run on its own, ReplaceW reports no replacement
        // and the run keeps its raw text.
        if (replaced) {
            entry.text = std::move(formatted);
        }
    }
    // One entry is added per run, so a match over several runs adds several entries;
    // FindPasswordInDocument takes only the first.
    rule.matches.push_back(std::move(entry));
}

CTextSearchRule MakePasswordSearchRule(int page_count, int first_page_to_search,
                                       int last_page_to_search, const FixedRect& extraction_area,
                                       std::string_view search_regex,
                                       std::string_view search_regex_format) {
    // A document with no pages gives last = -1, and both page settings then resolve to -1.
    const int last = page_count - 1;
    CTextSearchRule rule;
    // The user's pattern is always taken as a regular expression matched without regard to case,
    // and the range mode limits the search to first_page through last_page.
    rule.match_case = false;
    rule.whole_words = false;
    rule.is_regular_expression = true;
    rule.first_page = ResolvePage(first_page_to_search, last);
    rule.last_page = ResolvePage(last_page_to_search, last);
    rule.range_mode = kSearchPageRange;
    rule.range_enabled = true;
    rule.pattern = Utf8ToUtf16(search_regex);
    // The format is trimmed, so one made only of blanks counts as empty and CollectMatch leaves
    // runs unformatted.
    rule.custom_format = Trimmed(Utf8ToUtf16(search_regex_format));
    // An undefined or zero-size area leaves the rule's area and use_area as
    // MakePasswordSearchRule's fresh rule had them.
    if (!extraction_area.IsUndefined() && !extraction_area.IsEmpty()) {
        rule.area = extraction_area;
        rule.use_area = true;
    }
    return rule;
}

namespace {

// "page 3" or "pages 1-3", 1-based, of the 0-based range [first, last].
std::string PagesText(int first, int last) {
    // For example, first 0 and last 2 give "pages 1-3", and first 4 and last 4 give "page 5".
    return first == last ? fmt::format("page {}", first + 1)
                         : fmt::format("pages {}-{}", first + 1, last + 1);
}

// Why `rule`, searched by FindText (which returned `searched`), gave no password.
std::string NoPasswordReason(const CTextSearchRule& rule, bool searched, int page_count) {
    // The checks go from the causes that stop a search early (engine error, cancel) to those found
    // after a full search, so a search cut short is never reported as "no match".
    if (rule.engine_error != 0) {
        const int page = rule.engine_error_page + 1;
        return IsRegexLimitError(rule.engine_error)
                   ? fmt::format("the search pattern needs too much work on page {}", page)
                   : fmt::format("the search pattern failed on page {} ({})", page,
                                 RegexErrorText(rule.engine_error));
    }
    if (rule.cancelled_at_page >= 0) {
        return fmt::format("the search was cancelled at page {}", rule.cancelled_at_page + 1);
    }
    if (page_count <= 0) {
        return "the document has no pages";
    }
    // A pattern that did not compile is reported with the engine's own message.
    if (!rule.expression.IsCompiled() && !rule.expression.ErrorText().empty()) {
        return fmt::format("the search pattern is not valid ({})", rule.expression.ErrorText());
    }
    if (!searched) {
        return "the document's text cannot be read";
    }
    const std::string pages = PagesText(rule.first_page, rule.last_page);
    const bool one = rule.first_page == rule.last_page;
    // No page read held text. With first 0 and last 0 this gives "page 1 holds no text (a scan?)".
    if (rule.pages_with_text == 0) {
        return fmt::format("{} {} no text (a scan?)", pages, one ? "holds" : "hold");
    }
    std::string reason = fmt::format("no match on {}", pages);
    if (rule.use_area) {
        reason += " inside the search area";
    }
    // For example, 3 pages read with 2 holding text adds " (1 of them holds no text)" after "no
    // match on pages 1-3".
    if (const int empty = rule.pages_read - rule.pages_with_text; empty > 0) {
        reason += fmt::format(" ({} of them {} no text)", empty, empty == 1 ? "holds" : "hold");
    }
    return reason;
}

} // namespace

std::optional<FoundPassword>
FindPasswordInDocument(CAcrobatDoc& document, int first_page_to_search, int last_page_to_search,
                       const FixedRect& extraction_area, std::string_view search_regex,
                       std::string_view search_regex_format, std::string* reason) {
    const int page_count = document.GetPageCount();
    // FindText takes a list of rules, and `rule` refers into it, so nothing may be added to
    // `rules` while `rule` is in use.
    std::vector<CTextSearchRule> rules;
    rules.push_back(MakePasswordSearchRule(page_count, first_page_to_search, last_page_to_search,
                                           extraction_area, search_regex, search_regex_format));
    CTextSearchRule& rule = rules.front();
    // The search ends at the first match, so later pages are not read.
    rule.first_match_only = true;
    const bool searched = document.FindText(rules, true);
    if (!searched || rule.matches.empty()) {
        if (reason) {
            *reason = NoPasswordReason(rule, searched, page_count);
        }
        return std::nullopt;
    }
    // Cleared on success so that a reason left from an earlier document does not stay behind.
    if (reason) {
        reason->clear();
    }
    const CFindTextEntryW& first = rule.matches.front();
    // The first entry is the first run of the match; its UTF-16 text is converted to UTF-8 without
    // trimming.
    return FoundPassword{Utf16ToUtf8(first.text), first.page_number};
}

} // namespace tessaril
