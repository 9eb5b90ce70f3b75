// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/SettingChoices.h"

#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <vector>

namespace tessaril {

// Each meaning gets the next number from first upward, with ", " only between entries: first 0
// with meanings "a", "b" gives "0 a, 1 b", and empty meanings give "".
std::string SettingChoices::Describe() const {
    std::string text;
    int value = first;
    for (const char* meaning : meanings) {
        text += (text.empty() ? "" : ", ") + std::to_string(value++) + " " + meaning;
    }
    return text;
}

const char* SettingChoices::NameOf(int value) const {
    // Contains bounds the value by meanings.size(), so the index into names is in range only while
    // names is at least as long as meanings.
    return Contains(value) ? names[static_cast<std::size_t>(value - first)] : nullptr;
}

std::optional<int> SettingChoices::Find(std::string_view name) const {
    // Only ASCII letters are folded, and the first name that matches wins; with first 1, a match
    // at i = 2 returns 3.
    const std::string wanted = AsciiLower(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (AsciiLower(names[i]) == wanted) {
            return first + static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string SettingChoices::Names() const {
    // The names are copied into strings because JoinedList takes a span of std::string.
    return JoinedList(std::vector<std::string>(names.begin(), names.end()), " or ");
}

} // namespace tessaril
