// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The text form of the keyword-to-password table as its settings page edits it: the clean-up
// after loading or pasting, and reading and writing table text files. The table box holds its
// lines separated by CR; the table itself (Keywords, ParseKeywordTable, FormatKeywordTable) is
// KeywordToPasswordTable.

#include "util/FileIo.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaril {

// Every run of blank lines (line breaks with only blanks and tabs between them) becomes one CR,
// then line breaks (with blanks before them) at the start and at the end of the text are
// removed. Does not throw (but bad_alloc).
std::u16string CleanUpKeywordTableText(std::u16string_view text);

// Reads a table text file (any encoding the text file reader knows) for the page's "Load From
// File...": each line trimmed of white space at both ends, empty lines skipped, the rest joined
// with LF (none after the last). nullopt when the file cannot be opened or read.
// `replaced_lines`, when given, receives how many lines held bytes that are not UTF-8 (read as
// U+FFFD; see ReplacedLinesWarning). Does not throw (but bad_alloc).
std::optional<std::u16string> ReadKeywordTableTextFile(const std::string& path,
                                                       std::size_t* replaced_lines = nullptr);

// Writes `text` as it is to `path` in UTF-8 with a byte-order mark, as a new file with mode 0600
// (it holds passwords) that replaces any old file only once it is complete. False when it cannot
// be written. Does not throw (but bad_alloc).
bool WriteKeywordTableTextFile(const std::string& path, std::u16string_view text,
                               FileIo& io = SystemFileIo());

} // namespace tessaril
