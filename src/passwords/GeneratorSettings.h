// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Settings of the password generator used by the AutoGenerate method.

#include "util/SettingChoices.h"

#include <string>
#include <string_view>

namespace tessaril {

// Generator types (GeneratorSettings::Method). Any other value generates like Pronounceable.
enum GeneratorType : int {
    Pronounceable = 0,
    PronounceableMixedCase = 1,
    LettersDigitsSymbols = 2,
    LettersDigits = 3,
    CustomPattern = 4,
};
inline constexpr const char* kGeneratorTypeMeanings[] = {
    "pronounceable", "pronounceable mixed case", "letters, digits and symbols",
    "letters and digits", "custom pattern"};
inline constexpr const char* kGeneratorTypeNames[] = {"Pronounceable", "PronounceableMixedCase",
                                                      "LettersDigitsSymbols", "LettersDigits",
                                                      "CustomPattern"};
inline constexpr SettingChoices kGeneratorTypeChoices{Pronounceable, kGeneratorTypeMeanings,
                                                      kGeneratorTypeNames};
static_assert(std::size(kGeneratorTypeNames) == std::size(kGeneratorTypeMeanings));
static_assert(kGeneratorTypeChoices.Last() == CustomPattern);

// The characters that AvoidLookAlikes leaves out: zero and the letter O, one, lower-case L,
// upper-case i and the bar.
inline constexpr std::string_view kLookAlikes = "0Oo1lI|";

struct GeneratorSettings {
    int Method = LettersDigits; // generator type; stored as key "Method" in the "Password" group
    std::string Pattern = "CA9SCC9N"; // character pattern for CustomPattern
    int MinLength = 10;               // shortest generated password
    int MaxLength = 14;               // longest generated password
    // Leave out the characters that are easily taken for one another in print (kLookAlikes).
    bool AvoidLookAlikes = false;
};

} // namespace tessaril
