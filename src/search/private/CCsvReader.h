// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Splits a text file into CSV records and fields: a comma (or another delimiter) separates the
// fields, double quotes enclose delimiters and line breaks, and "" inside quotes stands for one
// kept quote. A record goes on over further lines while a quoted stretch is open.

#include <string>
#include <vector>

namespace tessaril {

class CTextFileRead;

class CCsvReader {
public:
    // Where the scan of a line stands.
    enum State {
        AtFieldStart, // nothing of the current field read yet
        InField,      // inside the current field
        AfterQuote,   // just after a double quote of the current field
    };

    // Reads from `file` (borrowed; open, and positioned where the records start). Does not
    // throw.
    explicit CCsvReader(CTextFileRead& file, char16_t delimiter = u',') noexcept
        : m_file(file), m_delimiter(delimiter) {}

    // Reads the next record into `fields` (cleared first). Empty lines between records are
    // skipped; there is no header line. When the file ends inside an open quoted stretch, the
    // fields completed so far form the last record and the open field is lost. False at the end
    // of the file, with no record. Throws CTextFileException when reading fails.
    bool ReadRecord(std::vector<std::u16string>& fields);

private:
    CTextFileRead& m_file;
    char16_t m_delimiter;
};

} // namespace tessaril
