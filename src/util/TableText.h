// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The line syntax shared by the filename and keyword tables' text: fields separated by commas
// outside double quotes; a double quote opens or closes a quoted stretch and is not kept, and ""
// inside a stretch keeps one double quote. Works on UTF-8 and UTF-16 text alike.

#include "util/StringUtil.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessaril {

// The fields of one line. A comma that ends the line opens no further field.
template <typename Char>
std::vector<std::basic_string<Char>> SplitTableFields(std::basic_string_view<Char> line) {
    std::vector<std::basic_string<Char>> fields;
    std::basic_string<Char> field;
    bool quoted = false;
    bool after_separator = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Char c = line[i];
        after_separator = false;
        if (c == Char('"')) {
            if (quoted && i + 1 < line.size() && line[i + 1] == Char('"')) {
                field.push_back(Char('"'));
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == Char(',') && !quoted) {
            fields.push_back(std::move(field));
            field.clear();
            after_separator = true;
        } else {
            field.push_back(c);
        }
    }
    if (!after_separator) {
        fields.push_back(std::move(field));
    }
    return fields;
}

// Calls `row(first, second)` for every line of table text (lines end at CR or LF) whose first two
// fields, trimmed of white space, are both non-empty; other lines and further fields are passed
// over.
template <typename Char, typename Row>
void ForEachTableRow(std::basic_string_view<Char> text, Row&& row) {
    const Char line_ends[] = {Char('\r'), Char('\n'), Char(0)};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(line_ends, start);
        if (end == std::basic_string_view<Char>::npos) {
            end = text.size();
        }
        const auto fields = SplitTableFields(text.substr(start, end - start));
        start = end + 1;
        if (fields.size() < 2) {
            continue;
        }
        const std::basic_string_view<Char> first = Trim(fields[0]);
        const std::basic_string_view<Char> second = Trim(fields[1]);
        if (!first.empty() && !second.empty()) {
            row(first, second);
        }
    }
}

// `field` as it must be written so that SplitTableFields reads it back unchanged: in double
// quotes with its quotes doubled when it holds a comma or a double quote, else as it is.
template <typename Char>
std::basic_string<Char> QuoteTableField(std::basic_string_view<Char> field) {
    const Char special[] = {Char(','), Char('"'), Char(0)};
    if (field.find_first_of(special) == std::basic_string_view<Char>::npos) {
        return std::basic_string<Char>(field);
    }
    std::basic_string<Char> out(1, Char('"'));
    for (const Char c : field) {
        out.push_back(c);
        if (c == Char('"')) {
            out.push_back(Char('"'));
        }
    }
    out.push_back(Char('"'));
    return out;
}

} // namespace tessaril
