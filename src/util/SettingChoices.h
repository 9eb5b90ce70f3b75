// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A setting whose number stands for one of a few choices (an enumeration stored as an int): the
// numbers from `first` to Last() are valid, and meanings[i] says in a few words what first + i
// stands for, and names[i] is its name in the code ("AesWith256BitKey"), which the command line
// takes in place of the number. Each such enumeration declares its choices beside itself; the
// command line checks and explains a value with them, and the desktop pages show one item per
// choice.

#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaril {

struct SettingChoices {
    int first;
    std::span<const char* const> meanings;
    std::span<const char* const> names;

    constexpr int Last() const { return first + static_cast<int>(meanings.size()) - 1; }
    constexpr bool Contains(int value) const { return value >= first && value <= Last(); }
    // Every number with its meaning: "0 individual files, 1 folder, 2 current document".
    std::string Describe() const;
    // The name of `value`, or null when it is not one of the choices.
    const char* NameOf(int value) const;
    // The number whose name is `name`, in any case ("aeswith256bitkey"); nothing when no choice
    // has that name.
    std::optional<int> Find(std::string_view name) const;
    // The names in order: "AutoGenerate, FilenameTable, TextSearch or KeywordTable".
    std::string Names() const;
};

} // namespace tessaril
