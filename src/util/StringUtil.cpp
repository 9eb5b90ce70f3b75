// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/StringUtil.h"

namespace tessaril {

namespace {

template <typename View> View TrimView(View text) {
    while (!text.empty() && IsCSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsCSpace(text.back())) {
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

} // namespace tessaril
