// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: a keyword-to-password table CSV file of any content, read as the batch and the
// keyword page read one (any encoding the text file reader knows), then made into the keyword
// tree, written out as table text and searched for in a page made of its own passwords.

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
    const std::string path = fuzz::WriteScratchFile("keywords.csv", data, size);
    KeywordToPasswordTable table;
    const std::u16string wide_path(path.begin(), path.end()); // the scratch path is ASCII
    if (!table.ReadKeywordTableCsv(wide_path)) {
        if (!table.Keywords.empty()) {
            fuzz::Fail("a table that failed to read left keywords behind");
        }
        return 0;
    }
    (void)table.FormatKeywordTable();

    // A page that holds every keyword, each followed by its password.
    std::u16string page;
    for (const auto& [keyword, password] : table.Keywords) {
        page += keyword + u" " + password + u"\n";
    }
    const fuzz::PageWords words(page);
    CPageTextFinder finder = MakeBatchFinder(table, true);
    words.AppendTo(finder);
    const std::u16string_view text = finder.PageText();
    finder.FindKeywordsInPageText([&](const CAcrobatPage&, int start, int length,
                                      std::u16string_view, std::u16string_view,
                                      std::u16string_view page_text) {
        if (start < 0 || length <= 0 || static_cast<std::size_t>(start + length) > text.size() ||
            page_text.size() != text.size()) {
            fuzz::Fail("a keyword match lies outside the page text");
        }
    });
    return 0;
}
