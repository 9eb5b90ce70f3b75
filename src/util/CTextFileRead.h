// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reads a text file line by line as UTF-16, detecting its encoding from the byte-order mark.

#include "util/CTextFileBase.h"

#include <cstddef>
#include <string>

namespace tessaril {

class CTextFileRead : public CTextFileBase {
public:
    CTextFileRead() = default;
    ~CTextFileRead() override = default;

    // Opens an existing regular file for reading (path used as given) and detects its encoding:
    // FE FF, FF FE and EF BB BF select UTF-16 BE, UTF-16 LE and UTF-8 and are skipped; anything
    // else is AnsiText (UTF-8) read from the first byte. Returns whether the file is open; does
    // not throw.
    bool Open(const std::string& path);
    bool Open(const std::u16string& path);

    // Reads the next line into `line` without its line end. CR LF, a lone CR and a lone LF each
    // end a line; an empty file, and the end after a final line end, give one empty line. Returns
    // false at the end of the file. Throws CTextFileException (and closes the file) when a read
    // fails.
    bool ReadLine(std::u16string& line);

    bool IsEndOfFile() const noexcept { return m_end_of_file; }

    // Closes the file (also done by the destructor). Does not throw.
    void Close() override;

    // Number of bytes of the byte-order mark that was skipped (0, 2 or 3).
    int MarkLength() const noexcept { return m_mark_length; }

    // How many of the lines read since Open held text that is not valid in the file's encoding
    // (bytes that are not UTF-8, such as a Latin-1 export; in UTF-16, lone surrogates), each bad
    // part read as U+FFFD.
    std::size_t ReplacedLines() const noexcept { return m_replaced_lines; }

private:
    unsigned char ReadByte();
    // The next UTF-16 unit of a UTF-16 file, or the next byte of any other.
    char16_t ReadChar();

    bool m_at_first_line = true;
    bool m_held_back = false;
    char16_t m_held_back_char = 0;
    int m_mark_length = 0;
    std::size_t m_replaced_lines = 0;
};

// What to tell the user when `lines` lines of the file at `path` held bytes that are not UTF-8
// (CTextFileRead::ReplacedLines). Does not throw (but bad_alloc).
std::string ReplacedLinesWarning(const std::string& path, std::size_t lines);

} // namespace tessaril
