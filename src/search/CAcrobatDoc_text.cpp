// SPDX-License-Identifier: AGPL-3.0-or-later
// The document text search of CAcrobatDoc: rules run over the pages with progress reporting.

#include "document/CAcrobatDoc.h"

#include "document/CAcrobatPage.h"
#include "document/DocumentProgressMonitor.h"
#include "host/HostError.h"
#include "search/CPageTextFinder.h"
#include "search/CTextSearchRule.h"
#include "search/PasswordSearch.h"
#include "util/TextConv.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessaril {

namespace {

// Progress is reported, and the window given a chance to repaint, on every fourth page only.
constexpr int kProgressEvery = 4;
// The word finder is made afresh every this many pages, which bounds what it may keep.
constexpr int kFreshWordFinderEvery = 15;

void ResolveRule(CTextSearchRule& rule) {
    if (rule.range_mode == kSearchWholeDocument) {
        rule.range_enabled = true;
        rule.first_page = 0;
        rule.last_page = -1;
    } else {
        rule.range_enabled = true;
        if (rule.last_page >= 0 && rule.last_page < rule.first_page) {
            std::swap(rule.first_page, rule.last_page);
        }
    }
    // A pattern that does not compile is not reported here (the settings check rejects it
    // before a batch); the rule then finds nothing.
    CompileSearchText(rule.expression, rule.pattern, rule.is_regular_expression, rule.match_case,
                      rule.whole_words);
    if (auto format = ExtractInlineFormat(rule.pattern)) {
        rule.custom_format = std::move(*format);
    }
}

// Opens the progress of a search over `pages` pages. Does not throw (but what the monitor's
// callbacks throw).
void BeginSearchProgress(DocumentProgressMonitor* progress, int pages) {
    if (!progress) {
        return;
    }
    if (progress->begin_operation) {
        progress->begin_operation();
    }
    if (progress->set_duration) {
        progress->set_duration(pages);
    }
    if (progress->set_text) {
        progress->set_text("Searching text...");
    }
}

// Says that page `page_index` (0-based) of `pages` is being searched, on every
// kProgressEvery-th page, and lets the window repaint.
void ReportSearchedPage(DocumentProgressMonitor* progress, int page_index, int pages) {
    if (!progress || page_index % kProgressEvery != 0) {
        return;
    }
    if (progress->set_value) {
        progress->set_value(page_index + 1);
    }
    if (progress->set_text) {
        progress->set_text(fmt::format("Processing page {} out of {}", page_index + 1, pages));
    }
    if (progress->process_events) {
        progress->process_events();
    }
}

// The area filter of `rule` on page `page_index`: none without an area. The finder holds the
// page already; a page it could not read is acquired here, and searched without the area when
// that fails too.
std::vector<CLocationFilter> AreaFilters(CAcrobatDoc& document, const CPageTextFinder& finder,
                                         const CTextSearchRule& rule, int page_index) {
    std::vector<CLocationFilter> filters;
    if (!rule.use_area) {
        return filters;
    }
    CAcrobatPage own_page;
    const CAcrobatPage* page = &finder.Page();
    if (page->GetPageNumber() != page_index && document.AcquirePage(own_page, page_index)) {
        page = &own_page;
    }
    FixedRect page_rect;
    if (page->AreaToPageRect(rule.area, page_rect)) {
        filters.push_back({true, page_rect});
    }
    return filters;
}

// Runs every rule that covers page `page_index` and still has work over it, loading the page's
// text once for all of them, and collects the matches into the rules.
void SearchPage(CAcrobatDoc& document, CPageTextFinder& finder, std::vector<CTextSearchRule>& rules,
                int page_index, const std::u16string& document_path) {
    bool loaded = false;
    bool has_text = false;
    for (CTextSearchRule& rule : rules) {
        if (!rule.CoversPage(page_index) || rule.Done()) {
            continue;
        }
        if (!loaded) {
            finder.LoadPage(page_index);
            loaded = true;
            has_text = finder.PageHoldsText();
        }
        ++rule.pages_read;
        if (has_text) {
            ++rule.pages_with_text;
        }
        const std::vector<CLocationFilter> filters =
            AreaFilters(document, finder, rule, page_index);
        if (rule.expression.IsCompiled()) {
            CFindTextContext context{&rule, document_path};
            const int error = finder.FindOnPage(
                rule.expression, page_index,
                [&context](const CAcrobatPage& page, const CPageMatch& match,
                           std::u16string_view run_text,
                           std::u16string_view) { CollectMatch(&context, page, match, run_text); },
                filters, rule.first_match_only ? 1 : static_cast<std::size_t>(-1));
            if (error != 0 && rule.engine_error == 0) {
                rule.engine_error = error;
                rule.engine_error_page = page_index;
            }
        }
    }
    if (loaded) {
        finder.ReleasePage(page_index);
    }
}

bool AllDone(const std::vector<CTextSearchRule>& rules) {
    return std::all_of(rules.begin(), rules.end(),
                       [](const CTextSearchRule& rule) { return rule.Done(); });
}

} // namespace

bool CAcrobatDoc::FindText(std::vector<CTextSearchRule>& rules, bool line_feeds) {
    if (!m_document || rules.empty()) {
        return false;
    }
    for (CTextSearchRule& rule : rules) {
        ResolveRule(rule);
    }

    const std::u16string document_path = Utf8ToUtf16(GetFilePath());
    const int page_count = GetPageCount();
    DocumentProgressMonitor* progress = m_progress;
    CPageTextFinder finder;
    bool cancelled = false;

    const bool ok = CatchHostError([&] {
        const int pages_to_report = std::max(page_count, 1);
        BeginSearchProgress(progress, pages_to_report);
        const HostTextDocument* text = TextDocument();
        finder.SetLineFeeds(line_feeds);
        finder.Attach(text, HostWordFinder::kReadingFlagsSearch);
        for (int p = 0; p < page_count && !AllDone(rules); ++p) {
            if (progress && progress->is_cancelled && progress->is_cancelled()) {
                for (CTextSearchRule& rule : rules) {
                    if (!rule.Done()) {
                        rule.cancelled_at_page = p;
                    }
                }
                cancelled = true;
                break;
            }
            ReportSearchedPage(progress, p, pages_to_report);
            if (p % kFreshWordFinderEvery == 0 && p > 0) {
                finder.Reset();
                finder.Attach(text, HostWordFinder::kReadingFlagsSearch);
            }
            SearchPage(*this, finder, rules, p, document_path);
        }
    });

    finder.Reset();
    if (progress && progress->end_operation) {
        progress->end_operation();
    }
    return ok && !cancelled &&
           std::none_of(rules.begin(), rules.end(),
                        [](const CTextSearchRule& rule) { return rule.engine_error != 0; });
}

} // namespace tessaril
