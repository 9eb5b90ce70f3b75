// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A setting whose number stands for one of a few choices (an enumeration stored as an int): the
// numbers from `first` to Last() are valid, and meanings[i] says in a few words what first + i
// stands for. Each such enumeration declares its choices beside itself; the command line checks
// and explains a value with them, and the desktop pages show one item per choice.

#include <span>
#include <string>

namespace tessaril {

struct SettingChoices {
    int first;
    std::span<const char* const> meanings;

    constexpr int Last() const { return first + static_cast<int>(meanings.size()) - 1; }
    constexpr bool Contains(int value) const { return value >= first && value <= Last(); }
    // Every number with its meaning: "0 individual files, 1 folder, 2 current document".
    std::string Describe() const;
};

} // namespace tessaril
