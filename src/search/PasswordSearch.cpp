// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/PasswordSearch.h"
#include "util/StringUtil.h"

#include "util/TextConv.h"

#include <algorithm>

namespace tessaril {

namespace {

std::u16string Trimmed(std::u16string_view text) {
    return std::u16string(Trim(text));
}

// A page setting held to the last page `last`; a negative result means the last page.
int ResolvePage(int setting, int last) {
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
    if (!rule.custom_format.empty()) {
        // The expression meets the run alone here, so one that needs the text around the
        // match (a look-behind, "^", "\b" after a letter) leaves the run as it is.
        std::u16string formatted;
        if (rule.expression.ReplaceW(rule.custom_format, run_text, formatted)) {
            entry.text = std::move(formatted);
        }
    }
    rule.matches.push_back(std::move(entry));
}

CTextSearchRule MakePasswordSearchRule(int page_count, int first_page_to_search,
                                       int last_page_to_search, const FixedRect& extraction_area,
                                       std::string_view search_regex,
                                       std::string_view search_regex_format) {
    const int last = page_count - 1;
    CTextSearchRule rule;
    rule.match_case = false;
    rule.whole_words = false;
    rule.is_regular_expression = true;
    rule.first_page = ResolvePage(first_page_to_search, last);
    rule.last_page = ResolvePage(last_page_to_search, last);
    rule.range_mode = kSearchPageRange;
    rule.range_enabled = true;
    rule.pattern = Utf8ToUtf16(search_regex);
    rule.custom_format = Trimmed(Utf8ToUtf16(search_regex_format));
    if (!extraction_area.IsUndefined() && !extraction_area.IsEmpty()) {
        rule.area = extraction_area;
        rule.use_area = true;
    }
    return rule;
}

std::optional<FoundPassword> FindPasswordInDocument(CAcrobatDoc& document, int first_page_to_search,
                                                    int last_page_to_search,
                                                    const FixedRect& extraction_area,
                                                    std::string_view search_regex,
                                                    std::string_view search_regex_format) {
    std::vector<CTextSearchRule> rules;
    rules.push_back(MakePasswordSearchRule(document.GetPageCount(), first_page_to_search,
                                           last_page_to_search, extraction_area, search_regex,
                                           search_regex_format));
    if (!document.FindText(rules, true) || rules.front().matches.empty()) {
        return std::nullopt;
    }
    const CFindTextEntryW& first = rules.front().matches.front();
    return FoundPassword{Utf16ToUtf8(first.text), first.page_number};
}

} // namespace tessaril
