// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: keyword-to-password table text as the keyword page parses it, and a keyword
// search over a page. The input is UTF-16LE text (lone surrogates and all, as a text box can
// hold): up to the first form feed the table, after it the page's text (words split at spaces,
// lines at line feeds).

#include "FuzzSupport.h"

#include "search/BatchFinder.h"
#include "search/CPageTextFinder.h"
#include "search/KeywordToPasswordTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tessaril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string input = fuzz::AsUtf16(data, size);
    const std::size_t split = input.find(u'\f');
    const std::u16string_view table = std::u16string_view(input).substr(0, split);
    const std::u16string_view page = split == std::u16string::npos
                                         ? std::u16string_view()
                                         : std::u16string_view(input).substr(split + 1);

    KeywordToPasswordTable keywords;
    keywords.ParseKeywordTable(table);
    (void)keywords.FormatKeywordTable();

    // Keep case, or not, and whole words, or not, by the input's first unit.
    const char16_t options = input.empty() ? 0 : input.front();
    CPageTextFinder finder;
    finder.SetWholeWords(options & 2);
    finder.SetKeywordTree(BuildKeywordTree(keywords, options & 1));
    const fuzz::PageWords words(page);
    words.AppendTo(finder);
    const std::u16string_view text = finder.PageText();
    finder.FindKeywordsInPageText([&](const CAcrobatPage&, int start, int length,
                                      std::u16string_view matched, std::u16string_view,
                                      std::u16string_view) {
        if (start < 0 || length <= 0 || static_cast<std::size_t>(start + length) > text.size() ||
            matched !=
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length))) {
            fuzz::Fail("a keyword match is not the page text at its place");
        }
    });
    return 0;
}
