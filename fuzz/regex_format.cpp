// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: the password search's regular expression and custom format over a page text.
// Input (UTF-8): the pattern up to the first line feed, the custom format up to the second, then
// the page's text (words split at spaces, lines at line feeds). The pattern is compiled as the
// document search compiles it (case-insensitive, an inline "(?#format=...)" taking over the
// format), run match after match over the page text as the page search runs it, and every match
// is recorded with the format applied, as the search records it.

#include "FuzzSupport.h"

#include "document/CAcrobatPage.h"
#include "search/CPageTextFinder.h"
#include "search/CRegularExpression.h"
#include "search/PasswordSearch.h"
#include "util/FixedRect.h"
#include "util/TextConv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tessaril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t first = input.find('\n');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t second = input.find('\n', first + 1);
    const std::string_view pattern = input.substr(0, first);
    const std::string_view format = input.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    const std::string_view page_text =
        second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

    CTextSearchRule rule = MakePasswordSearchRule(1, 0, 0, UndefinedRect(), pattern, format);
    if (!CompileSearchText(rule.expression, rule.pattern, rule.is_regular_expression,
                           rule.match_case, rule.whole_words)) {
        return 0;
    }
    if (auto inline_format = ExtractInlineFormat(rule.pattern)) {
        rule.custom_format = std::move(*inline_format);
    }

    CPageTextFinder finder;
    finder.SetLineFeeds(true);
    const fuzz::PageWords words(Utf8ToUtf16(page_text));
    words.AppendTo(finder);
    const RegexTextW prepared(finder.PageText());
    const std::size_t text_size = finder.PageText().size();

    const CAcrobatPage page;
    const CFindTextContext context{&rule, u"document.pdf"};
    std::size_t from = 0;
    while (const auto found = rule.expression.FindW(prepared, from)) {
        if (found->length == 0 || found->start < from || found->start + found->length > text_size ||
            found->text !=
                std::u16string_view(finder.PageText()).substr(found->start, found->length)) {
            fuzz::Fail("a match is not the page text at its place");
        }
        CPageMatch match;
        match.search_start = static_cast<std::int32_t>(from);
        match.start = static_cast<std::int32_t>(found->start);
        match.length = static_cast<std::int32_t>(found->length);
        CollectMatch(&context, page, match,
                     std::u16string_view(finder.PageText()).substr(found->start, found->length));
        from = found->start + found->length;
    }
    return 0;
}
