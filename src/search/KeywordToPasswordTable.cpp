// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/KeywordToPasswordTable.h"

#include "CCsvReader.h"
#include "util/CTextFileException.h"
#include "util/CTextFileRead.h"
#include "util/StringUtil.h"
#include "util/TableText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaril {

namespace {

bool IsQuotationMark(char16_t c) {
    return c == u'"' || c == u'\u201C' || c == u'\u201D';
}

} // namespace

void KeywordToPasswordTable::AddKeyword(std::u16string keyword, std::u16string password) {
    const std::u16string_view trimmed = Trim(keyword);
    const auto begin = static_cast<std::size_t>(trimmed.data() - keyword.data());
    // Runs of spaces become one, in place: what is kept never runs ahead of what is read.
    std::size_t kept = 0;
    for (std::size_t i = begin; i < begin + trimmed.size(); ++i) {
        const char16_t c = keyword[i];
        if (c == u' ' && kept > 0 && keyword[kept - 1] == u' ') {
            continue;
        }
        keyword[kept++] = c;
    }
    keyword.resize(kept);
    if (keyword.empty()) {
        return;
    }
    // A stored table comes back in the order it was saved, keyword after keyword: each goes
    // straight to the end instead of being looked for from the top.
    if (Keywords.empty() || Keywords.rbegin()->first < keyword) {
        Keywords.emplace_hint(Keywords.end(), std::move(keyword), std::move(password));
        return;
    }
    Keywords.insert_or_assign(std::move(keyword), std::move(password));
}

std::u16string KeywordToPasswordTable::StripKeywordQuotes(std::u16string_view keyword) {
    if (keyword.size() > 2 && IsQuotationMark(keyword.front()) && IsQuotationMark(keyword.back())) {
        return std::u16string(keyword.substr(1, keyword.size() - 2));
    }
    return std::u16string(keyword);
}

std::u16string KeywordToPasswordTable::FormatKeywordTable() const {
    // A field with a comma or a double quote is quoted, so that ParseKeywordTable reads it back
    // as it is.
    std::vector<std::u16string> lines;
    lines.reserve(Keywords.size());
    for (const auto& [keyword, password] : Keywords) {
        lines.push_back(QuoteTableField(Trim(keyword)) + u", " + QuoteTableField(Trim(password)) +
                        u"\n");
    }
    std::sort(lines.begin(), lines.end());
    std::u16string text;
    for (const std::u16string& line : lines) {
        text += line;
    }
    return text;
}

void KeywordToPasswordTable::ParseKeywordTable(std::u16string_view text) {
    Keywords.clear();
    ForEachTableRow(text, [&](std::u16string_view keyword, std::u16string_view password) {
        AddKeyword(StripKeywordQuotes(keyword), std::u16string(password));
    });
}

bool KeywordToPasswordTable::ReadKeywordTableCsv(const std::u16string& path,
                                                 std::size_t* replaced_lines) {
    if (replaced_lines) {
        *replaced_lines = 0;
    }
    Keywords.clear();
    CTextFileRead file;
    if (!file.Open(path)) {
        return false;
    }
    try {
        CCsvReader reader(file);
        std::vector<std::u16string> fields;
        while (reader.ReadRecord(fields)) {
            if (fields.size() < 2) {
                continue;
            }
            const std::u16string_view keyword = Trim(fields[0]);
            const std::u16string_view password = Trim(fields[1]);
            if (!keyword.empty() && !password.empty()) {
                AddKeyword(StripKeywordQuotes(keyword), std::u16string(password));
            }
        }
    } catch (const CTextFileException&) {
        Keywords.clear(); // half a table would give some documents wrong or no passwords
        return false;
    }
    if (replaced_lines) {
        *replaced_lines = file.ReplacedLines();
    }
    return true;
}

bool KeywordToPasswordTable::LoadKeywordTableFromCsv(bool always_load,
                                                     const std::u16string& csv_path,
                                                     std::size_t* replaced_lines) {
    if (replaced_lines) {
        *replaced_lines = 0;
    }
    if (!always_load || csv_path.empty()) {
        return false;
    }
    return ReadKeywordTableCsv(csv_path, replaced_lines) && !Keywords.empty();
}

} // namespace tessaril
