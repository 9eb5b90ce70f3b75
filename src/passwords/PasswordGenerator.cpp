// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/PasswordGenerator.h"

#include "passwords/PronounceableGenerator.h"

#include <algorithm>
#include <utility>

namespace tessaril {

namespace {

// Up to this many candidates are made; the loop returns false only after every one of them was
// already in `used`.
constexpr int kAttempts = 64;
// From this attempt on, a duplicate also widens the lengths.
constexpr int kWideningAfter = 60;

// The characters each key draws from, in draw order.
struct Alphabets {
    std::string_view lower;
    std::string_view upper;
    std::string_view digits;
    std::string_view symbols;
};

constexpr Alphabets kAllCharacters{"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                   "0123456789", kPasswordSymbols};
constexpr Alphabets kWithoutLookAlikes{"abcdefghijkmnpqrstuvwxyz", "ABCDEFGHJKLMNPQRSTUVWXYZ",
                                       "23456789", "~`!@#$%^&*()-_=+[{]}\\;:',<.>/?"};

char DrawFrom(std::string_view alphabet, RandomSequence& sequence) {
    return alphabet[sequence.Draw(static_cast<std::uint32_t>(alphabet.size()))];
}

// Keys 9, L, U and S take one draw, while C, N and A take two: a first to pick the kind, then the
// character. N gives upper case, lower case and digits a third each (draw 2 or 4 falls to digits).
// A gives each of its four kinds a quarter, so a first draw of 5 makes a digit and 7 a symbol.
char MakeCharacter(char key, const Alphabets& from, RandomSequence& sequence) {
    switch (key) {
    case '9':
        return DrawFrom(from.digits, sequence);
    case 'L':
        return DrawFrom(from.lower, sequence);
    case 'U':
        return DrawFrom(from.upper, sequence);
    case 'C':
        return DrawFrom(sequence.Draw(2) == 0 ? from.lower : from.upper, sequence);
    case 'N':
        switch (sequence.Draw(6)) {
        case 0:
        case 3:
            return DrawFrom(from.upper, sequence);
        case 1:
        case 5:
            return DrawFrom(from.lower, sequence);
        default:
            return DrawFrom(from.digits, sequence);
        }
    case 'S':
        return DrawFrom(from.symbols, sequence);
    default: // 'A' and every character that is not a key
        switch (sequence.Draw(8)) {
        case 0:
        case 4:
            return DrawFrom(from.upper, sequence);
        case 1:
        case 6:
            return DrawFrom(from.lower, sequence);
        case 2:
        case 5:
            return DrawFrom(from.digits, sequence);
        default:
            return DrawFrom(from.symbols, sequence);
        }
    }
}

// Rewrites the look-alikes a pronounceable word can hold with letters of the same kind.
void ReplaceLookAlikes(std::string& word) {
    for (char& c : word) {
        switch (c) {
        case 'o':
            c = 'u';
            break;
        case 'O':
            c = 'U';
            break;
        case 'l':
            c = 'r';
            break;
        case 'I':
            c = 'i';
            break;
        default:
            break;
        }
    }
}

// The random types go through GenerateFromPattern: LettersDigitsSymbols repeats the key A and
// LettersDigits the key N at every position.
std::string MakeCandidate(const GeneratorSettings& settings, int min_length, int max_length,
                          RandomSequence& sequence, PronounceableState& syllables) {
    const bool avoid = settings.AvoidLookAlikes;
    switch (settings.Method) {
    case LettersDigitsSymbols:
        return GenerateFromPattern("A", min_length, max_length, sequence, avoid);
    case LettersDigits:
        return GenerateFromPattern("N", min_length, max_length, sequence, avoid);
    case CustomPattern:
        return GenerateFromPattern(settings.Pattern, min_length, max_length, sequence, avoid);
    default: { // Pronounceable, PronounceableMixedCase and any unknown type
        std::string word;
        GenerateWord(min_length, max_length, sequence, syllables, word);
        if (settings.Method == PronounceableMixedCase) {
            ApplyRandomCase(word, sequence);
        }
        if (avoid) {
            ReplaceLookAlikes(word);
        }
        return word;
    }
    }
}

} // namespace

std::string GenerateFromPattern(std::string_view pattern, int min_length, int max_length,
                                RandomSequence& sequence, bool avoid_look_alikes) {
    if (pattern.empty()) {
        pattern = "A";
    }
    min_length = std::max(min_length, 0);
    max_length = std::max(max_length, 0);
    if (min_length > max_length) {
        std::swap(min_length, max_length);
    }
    // Example: lengths 10 and 14 give a span of 5, so the length is 10 plus one draw over 5
    // values, which is 10 to 14 as the header states.
    const auto span = static_cast<std::uint32_t>(max_length - min_length) + 1;
    const std::size_t length = static_cast<std::size_t>(min_length) + sequence.Draw(span);
    const Alphabets& from = avoid_look_alikes ? kWithoutLookAlikes : kAllCharacters;
    std::string password;
    password.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Example: pattern "CA9" and length 7 use the keys C A 9 C A 9 C.
        password.push_back(MakeCharacter(pattern[i % pattern.size()], from, sequence));
    }
    return password;
}

bool GenerateUniquePassword(const GeneratorSettings& settings,
                            std::unordered_set<std::string>& used, std::string& password,
                            RandomSequence& sequence, PronounceableState& syllables) {
    password.clear();
    // Swapping here means that the range checks below see the true shortest and longest lengths.
    int min_length = std::min(settings.MinLength, settings.MaxLength);
    int max_length = std::max(settings.MinLength, settings.MaxLength);
    // Refusing at this point takes no draw from `sequence` and leaves `used` unchanged.
    if (min_length < kShortestPassword || max_length > kLongestPassword ||
        (settings.Method == CustomPattern &&
         settings.Pattern.size() < static_cast<std::size_t>(kShortestPassword))) {
        return false;
    }

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::string candidate =
            MakeCandidate(settings, min_length, max_length, sequence, syllables);
        // The candidate is moved into the set, so `password` is copied from the stored element
        // rather than from `candidate`.
        const auto [where, inserted] = used.insert(std::move(candidate));
        if (inserted) {
            password = *where;
            return true;
        }
        // Moves the sequence on by a different amount each time, even within the same second.
        SeedFromClock(sequence);
        // The throwaway password is up to 16 characters longer on each attempt, so the number of
        // draws it uses varies from one attempt to the next.
        GenerateFromPattern("A", kShortestPassword, kShortestPassword + 16 * attempt, sequence);
        // Example: with lengths 10 to 14, attempt 61 sets them to 14 to 15 and attempt 62 sets
        // them to 15 to 16. The new maximum can go past kLongestPassword, since the range check
        // runs only once, before the loop.
        if (attempt > kWideningAfter) {
            min_length = max_length;
            max_length += 1;
        }
    }
    return false;
}

void StartBatchSequence(RandomSequence& sequence) {
    // Like the step after a duplicate, this discards a password of random length, from 5 to 128,
    // so the first real draw of the batch does not come right after seeding.
    SeedFromClock(sequence);
    (void)GenerateFromPattern("A", 5, 128, sequence);
}

} // namespace tessaril
