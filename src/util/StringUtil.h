// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Small text helpers shared by the layers: white-space trimming and CSV-style quoting.

#include <string>
#include <string_view>

namespace tessaril {

// True for the C white-space characters: blank, tab, line feed, vertical tab, form feed, CR.
constexpr bool IsCSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `text` without white space at either end. Does not throw.
std::string_view Trim(std::string_view text);
std::u16string_view Trim(std::u16string_view text);

// `field` in double quotes with every double quote inside doubled ("a""b").
std::string DoubleQuoted(std::string_view field);

} // namespace tessaril
