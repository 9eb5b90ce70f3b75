// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Small text helpers shared by the layers: white-space trimming, CSV-style quoting and the
// length of UTF-8 text in characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// `items` as a person lists them: "a", "a and b", "a, b and c"; past `most` items, the first
// `most` and how many more ("a, b, c and 4 more").
std::string ListInWords(const std::vector<std::string>& items,
                        std::size_t most = static_cast<std::size_t>(-1));

// The characters (code points), not the bytes, of UTF-8 text: its bytes that do not continue a
// character. Does not throw.
constexpr std::size_t CharacterCount(std::string_view utf8) {
    std::size_t chars = 0;
    for (const char c : utf8) {
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return chars;
}

} // namespace tessaril
