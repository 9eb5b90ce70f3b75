// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The text pattern library: ready-made search patterns. The first rows take the last four digits
// of common identification and card numbers, written out in full or partly masked; the rows after
// them take a whole date (day.month.year, day/month/year, year-month-day) or a whole IBAN, with or
// without its spaces. The user picks one by its description; its pattern then replaces the search
// pattern (the custom format is left as it is). The "Last 4 digits" patterns find their digits
// with a look-behind or "\K", so a custom format never applies to them: the format step matches
// the pattern again on the four digits alone. A custom format does apply to a date or an IBAN.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaril {

struct TextPattern {
    std::string_view description; // shown in the list, with a sample number
    std::string_view pattern;     // the regular expression stored for it
};

// The library in list order (fifteen rows). Does not throw.
std::span<const TextPattern> TextPatternLibrary();

// The pattern stored for a description of the library, or nothing. Does not throw (but
// bad_alloc).
std::optional<std::string> FindLibraryPattern(std::string_view description);

// What the library dialog says when OK is pressed with no row chosen.
constexpr std::string_view kSelectLibraryItemMessage = "Please select an item from the list.";

} // namespace tessaril
