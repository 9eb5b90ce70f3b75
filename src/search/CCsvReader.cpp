// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CCsvReader.h"

#include "util/CTextFileRead.h"

namespace tessaril {

bool CCsvReader::ReadRecord(std::vector<std::u16string>& fields) {
    fields.clear();
    State state = AtFieldStart;
    int quotes = 0; // quotes of the current field so far: odd = inside a quoted stretch
    std::u16string field;
    std::u16string line;
    bool any = false; // whether the record has begun (a field ended or a character was read)

    // Ends the current field; true when the line end that ended it also ends the record.
    const auto end_field = [&](bool end_of_line) {
        fields.push_back(std::move(field));
        field.clear();
        quotes = 0;
        state = AtFieldStart;
        return end_of_line;
    };

    while (m_file.ReadLine(line)) {
        line.push_back(u'\n'); // every physical line ends with a line feed for the scan
        for (const char16_t c : line) {
            const bool end_of_line = c == u'\n';
            const bool separator = c == m_delimiter || end_of_line;
            switch (state) {
            case AtFieldStart:
                if (c == u'"') {
                    quotes = 1;
                    state = InField;
                } else if (separator) {
                    if (end_of_line && !any) {
                        continue; // an empty line between records
                    }
                    if (end_field(end_of_line)) {
                        return true;
                    }
                } else {
                    field.push_back(c);
                    state = InField;
                }
                break;
            case InField:
                if (c == u'"') {
                    ++quotes;
                    state = AfterQuote;
                } else if (separator && quotes % 2 == 0) {
                    if (end_field(end_of_line)) {
                        return true;
                    }
                } else {
                    field.push_back(c);
                }
                break;
            case AfterQuote:
                if (c == u'"') {
                    field.push_back(u'"');
                    if (quotes > 1) {
                        --quotes;
                    }
                    state = InField;
                } else if (separator && quotes % 2 == 0) {
                    if (end_field(end_of_line)) {
                        return true;
                    }
                } else {
                    field.push_back(c);
                    state = InField;
                }
                break;
            }
            any = true;
        }
    }
    // The file ended inside an open quoted stretch: the completed fields make the last record.
    return !fields.empty();
}

} // namespace tessaril
