// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/PasswordGenerator.h"

#include "passwords/PronounceableGenerator.h"

#include <algorithm>
#include <utility>

namespace tessaril {

namespace {

constexpr int kAttempts = 64;
// From this attempt on, a duplicate also widens the lengths.
constexpr int kWideningAfter = 60;

char Lower(RandomSequence& sequence) {
    return static_cast<char>('a' + sequence.Draw(26));
}
char Upper(RandomSequence& sequence) {
    return static_cast<char>('A' + sequence.Draw(26));
}
char Digit(RandomSequence& sequence) {
    return static_cast<char>('0' + sequence.Draw(10));
}
char Symbol(RandomSequence& sequence) {
    return kPasswordSymbols[sequence.Draw(static_cast<std::uint32_t>(kPasswordSymbols.size()))];
}

char MakeCharacter(char key, RandomSequence& sequence) {
    switch (key) {
    case '9':
        return Digit(sequence);
    case 'L':
        return Lower(sequence);
    case 'U':
        return Upper(sequence);
    case 'C':
        return sequence.Draw(2) == 0 ? Lower(sequence) : Upper(sequence);
    case 'N':
        switch (sequence.Draw(6)) {
        case 0:
        case 3:
            return Upper(sequence);
        case 1:
        case 5:
            return Lower(sequence);
        default:
            return Digit(sequence);
        }
    case 'S':
        return Symbol(sequence);
    default: // 'A' and every character that is not a key
        switch (sequence.Draw(8)) {
        case 0:
        case 4:
            return Upper(sequence);
        case 1:
        case 6:
            return Lower(sequence);
        case 2:
        case 5:
            return Digit(sequence);
        default:
            return Symbol(sequence);
        }
    }
}

std::string MakeCandidate(const GeneratorSettings& settings, int min_length, int max_length,
                          RandomSequence& sequence, PronounceableState& syllables) {
    switch (settings.Method) {
    case LettersDigitsSymbols:
        return GenerateFromPattern("A", min_length, max_length, sequence);
    case LettersDigits:
        return GenerateFromPattern("N", min_length, max_length, sequence);
    case CustomPattern:
        return GenerateFromPattern(settings.Pattern, min_length, max_length, sequence);
    case PronounceableMixedCase: {
        std::string word;
        GenerateWord(min_length, max_length, sequence, syllables, word);
        ApplyRandomCase(word, sequence);
        return word;
    }
    default: { // Pronounceable and any unknown type
        std::string word;
        GenerateWord(min_length, max_length, sequence, syllables, word);
        return word;
    }
    }
}

} // namespace

std::string GenerateFromPattern(std::string_view pattern, int min_length, int max_length,
                                RandomSequence& sequence) {
    if (pattern.empty()) {
        pattern = "A";
    }
    min_length = std::max(min_length, 0);
    max_length = std::max(max_length, 0);
    if (min_length > max_length) {
        std::swap(min_length, max_length);
    }
    const auto span = static_cast<std::uint32_t>(max_length - min_length) + 1;
    const std::size_t length = static_cast<std::size_t>(min_length) + sequence.Draw(span);
    std::string password;
    password.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        password.push_back(MakeCharacter(pattern[i % pattern.size()], sequence));
    }
    return password;
}

bool GenerateUniquePassword(const GeneratorSettings& settings,
                            std::unordered_set<std::string>& used, std::string& password,
                            RandomSequence& sequence, PronounceableState& syllables) {
    password.clear();
    int min_length = std::min(settings.MinLength, settings.MaxLength);
    int max_length = std::max(settings.MinLength, settings.MaxLength);
    if (min_length < kShortestPassword || max_length > kLongestPassword ||
        (settings.Method == CustomPattern &&
         settings.Pattern.size() < static_cast<std::size_t>(kShortestPassword))) {
        return false;
    }

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::string candidate =
            MakeCandidate(settings, min_length, max_length, sequence, syllables);
        const auto [where, inserted] = used.insert(std::move(candidate));
        if (inserted) {
            password = *where;
            return true;
        }
        // Moves the sequence on by a different amount each time, even within the same second.
        SeedFromClock(sequence);
        GenerateFromPattern("A", kShortestPassword, kShortestPassword + 16 * attempt, sequence);
        if (attempt > kWideningAfter) {
            min_length = max_length;
            max_length += 1;
        }
    }
    return false;
}

void StartBatchSequence(RandomSequence& sequence) {
    SeedFromClock(sequence);
    (void)GenerateFromPattern("A", 5, 128, sequence);
}

} // namespace tessaril
