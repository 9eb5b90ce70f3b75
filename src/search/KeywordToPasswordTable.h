// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The keyword-to-password table of a job: which password a document gets when a keyword stands
// on its first page. Plain data with its text and CSV forms; the search over a page uses the
// keyword tree built from it (CKeywordTree, BatchFinder), never the table itself.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tessaril {

class KeywordToPasswordTable {
public:
    // Keyword to password, both UTF-16, compared exactly.
    std::map<std::u16string, std::u16string> Keywords;
    // Read and written with the table; consulted only when UseExcludeWords is set (never yet).
    std::map<std::u16string, std::u16string> ExcludeWords;
    // Stored with the table; nothing else uses them.
    std::u16string Name;
    std::u16string Desc;
    bool UseExcludeWords = false;

    // The only way entries enter Keywords: the keyword is trimmed of white space at both ends
    // and every run of spaces inside it becomes one space; an empty keyword adds nothing;
    // otherwise `password` is stored as given, replacing an entry with the same keyword.
    // Both texts are taken over, not copied. Throws only bad_alloc.
    void AddKeyword(std::u16string keyword, std::u16string password);

    // `keyword` without its first and last character when it is longer than 2 characters and
    // both are quotation marks (U+0022, U+201C or U+201D, in any combination); else unchanged.
    // Throws only bad_alloc.
    static std::u16string StripKeywordQuotes(std::u16string_view keyword);

    // The table as text: one "keyword, password" line per entry (the keyword in double quotes
    // when it holds a comma), each ending with a line feed, the lines sorted by their UTF-16
    // units. Throws only bad_alloc.
    std::u16string FormatKeywordTable() const;

    // Empties Keywords and reads table text: one entry per line (lines end at CR or LF; empty
    // lines do not count); fields separated by commas outside double quotes, "" inside quotes
    // for a kept quote; the first field is the keyword, the second the password, both trimmed;
    // a line without both is ignored. Keywords go through StripKeywordQuotes and AddKeyword.
    // Throws only bad_alloc.
    void ParseKeywordTable(std::u16string_view text);

    // Empties Keywords and reads the CSV file at `path` (any encoding the text file reader
    // knows): every record with at least two fields whose trimmed first (keyword) and second
    // (password) fields are both non-empty adds an entry (keyword through StripKeywordQuotes).
    // False, with Keywords empty, when the file cannot be opened or read. `replaced_lines`,
    // when given, receives how many lines of the file held bytes that are not UTF-8 (read as
    // U+FFFD; see ReplacedLinesWarning). Throws only bad_alloc.
    bool ReadKeywordTableCsv(const std::u16string& path, std::size_t* replaced_lines = nullptr);

    // The batch's reload of the table: false when `always_load` is off or `csv_path` is empty;
    // otherwise ReadKeywordTableCsv, true when it gave at least one entry. Throws only
    // bad_alloc.
    bool LoadKeywordTableFromCsv(bool always_load, const std::u16string& csv_path,
                                 std::size_t* replaced_lines = nullptr);
};

} // namespace tessaril
