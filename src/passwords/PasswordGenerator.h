// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The password generator behind the AutoGenerate method: one password of the configured type,
// never one that was already handed out in the same batch.

#include "passwords/GeneratorSettings.h"
#include "passwords/PronounceableGenerator.h"
#include "passwords/RandomSequence.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace tessaril {

// Shortest and longest lengths (and shortest custom pattern) that GenerateUniquePassword accepts.
constexpr int kShortestPassword = 5;
constexpr int kLongestPassword = 128;

// The 31 characters of the symbol key S, in order. Neither the double quote nor the space is
// among them, so passwords stay easy to quote in logs and command lines.
constexpr std::string_view kPasswordSymbols = "~`!@#$%^&*()-_=+[{]}\\|;:',<.>/?";

// The pattern keys: 9 digit, L lower-case letter, U upper-case letter, C either letter, N letter
// or digit, S symbol, A letter, digit or symbol. Any other character behaves as A.
constexpr std::string_view kPatternKeys = "ACLU9SN";

// Makes a password whose length is drawn in [min_length, max_length]: character i is made by the
// key at i modulo the pattern's length (a short pattern repeats, a long one is cut). A minimum
// above the maximum is taken as the two swapped; negative lengths count as 0; an empty pattern
// behaves as "A". With `avoid_look_alikes` each key draws from its characters less kLookAlikes,
// so no password holds one. Always succeeds; does not throw except std::bad_alloc.
std::string GenerateFromPattern(std::string_view pattern, int min_length, int max_length,
                                RandomSequence& sequence, bool avoid_look_alikes = false);

// Makes one password of the type settings.Method that is not in `used`, adds it to `used` and
// stores it in `password`, with the draws of `sequence` and, for the pronounceable types, the
// generator's carried unit `syllables`. A minimum above the maximum is taken as the two swapped.
// With settings.AvoidLookAlikes no password holds a character of kLookAlikes: the random types
// draw from the other characters, and a pronounceable word has its o written as u and its l as
// r (so it stays pronounceable), and in mixed case its upper-case I written as i.
//
// Refuses without drawing (returns false, `password` empty) when a length is below
// kShortestPassword or above kLongestPassword, or, for CustomPattern, when the pattern has fewer
// than kShortestPassword characters. After a duplicate the sequence is re-seeded from the clock
// and moved on, and from the 62nd attempt the lengths grow by one per attempt; after 64
// duplicates in a row it returns false. `settings` is not changed. Does not throw except
// std::bad_alloc.
bool GenerateUniquePassword(const GeneratorSettings& settings,
                            std::unordered_set<std::string>& used, std::string& password,
                            RandomSequence& sequence, PronounceableState& syllables);

// Readies `sequence` for a batch: seeds it from the clock, then makes one password of the
// letters, digits and symbols kind with lengths 5 to 128 and throws it away. A batch does this
// to every sequence its passwords are drawn from before the first of them. Does not throw except
// std::bad_alloc.
void StartBatchSequence(RandomSequence& sequence);

} // namespace tessaril
