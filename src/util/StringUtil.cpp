// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/StringUtil.h"

#include <algorithm>

namespace tessaril {

namespace {

// A code unit as the character it stands for: a char is a byte, 0 to 255, never negative.
constexpr char32_t CharOf(char unit) {
    // The cast through unsigned char keeps bytes 0x80 to 0xFF at 128 to 255 instead of letting a
    // negative char become a huge char32_t.
    return static_cast<unsigned char>(unit);
}
constexpr char32_t CharOf(char16_t unit) {
    return unit;
}

// Text that is all white space is emptied by the first loop. The result is a view into the
// caller's text, valid only as long as that text.
template <typename View> View TrimView(View text) {
    while (!text.empty() && IsCSpace(CharOf(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsCSpace(CharOf(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string_view Trim(std::string_view text) {
    return TrimView(text);
}

std::u16string_view Trim(std::u16string_view text) {
    return TrimView(text);
}

// This always quotes, even with no quote or comma in the field: a"b becomes "a""b" and the empty
// field becomes "".
std::string DoubleQuoted(std::string_view field) {
    std::string out = "\"";
    for (const char c : field) {
        out.push_back(c);
        if (c == '"') {
            out.push_back('"');
        }
    }
    out.push_back('"');
    return out;
}

std::string JoinedList(std::span<const std::string> items, std::string_view last,
                       std::size_t most) {
    const std::size_t shown = std::min(items.size(), most);
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            // `last` is used only when no items are cut. a, b, c with " or " gives "a, b or c";
            // with most 2 it gives "a, b and 1 more".
            text += i + 1 == shown && items.size() <= most ? last : ", ";
        }
        text += items[i];
    }
    if (items.size() > most) {
        text += " and " + std::to_string(items.size() - most) + " more";
    }
    return text;
}

} // namespace tessaril
