// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Small text helpers shared by the layers: white-space trimming, CSV-style quoting and lists in
// messages.

#include <cstddef>
#include <limits>
#include <span>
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

// `items` as a list in a message: "a", "a and b", "a, b and c" (`last` joins the last two, e.g.
// " or "). With more than `most` items, the first `most` joined with commas and " and N more".
std::string JoinedList(std::span<const std::string> items, std::string_view last = " and ",
                       std::size_t most = std::numeric_limits<std::size_t>::max());

} // namespace tessaril
