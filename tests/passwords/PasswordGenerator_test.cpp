// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/PasswordGenerator.h"

#include "TestSequences.h"
#include "passwords/PronounceableGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>

namespace tessaril {
namespace {

const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kDigits = "0123456789";
const std::string kSymbols(kPasswordSymbols);

// The characters each pattern key may make.
std::string Allowed(char key) {
    switch (key) {
    case '9':
        return kDigits;
    case 'L':
        return kLower;
    case 'U':
        return kUpper;
    case 'C':
        return kLower + kUpper;
    case 'N':
        return kLower + kUpper + kDigits;
    case 'S':
        return kSymbols;
    default:
        return kLower + kUpper + kDigits + kSymbols;
    }
}

GeneratorSettings Settings(int method, int min_length, int max_length, std::string pattern = "") {
    GeneratorSettings settings;
    settings.Method = method;
    settings.MinLength = min_length;
    settings.MaxLength = max_length;
    if (!pattern.empty()) {
        settings.Pattern = pattern;
    }
    return settings;
}

TEST(PasswordGenerator, SymbolSetHasNoQuoteOrSpace) {
    EXPECT_EQ(kPasswordSymbols.size(), 31u);
    EXPECT_EQ(kPasswordSymbols.find('"'), std::string_view::npos);
    EXPECT_EQ(kPasswordSymbols.find(' '), std::string_view::npos);
    EXPECT_EQ(std::set<char>(kSymbols.begin(), kSymbols.end()).size(), 31u);
}

// Every position holds what its key allows, and every character a key allows turns up.
TEST(PasswordGenerator, PatternTypesMakeWhatTheirKeysAllow) {
    struct Case {
        int method;
        std::string pattern; // for CustomPattern
        int min_length, max_length;
        std::string keys; // the key at each position of the password ("" = repeat `repeat`)
        char repeat;
    } cases[] = {
        {CustomPattern, "U9LLL", 7, 7, "U9LLLU9", 0},
        {CustomPattern, "CA9SCC9N", 5, 5, "CA9SC", 0},
        {CustomPattern, "LLLLLU", 5, 5, "LLLLL", 0},
        {CustomPattern, "9SNCLUx", 7, 7, "9SNCLUA", 0}, // any other character acts as A
        {LettersDigits, "", 5, 5, "", 'N'},
        {LettersDigits, "", 10, 14, "", 'N'},
        {LettersDigitsSymbols, "", 10, 14, "", 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.empty() ? std::to_string(c.method) : c.pattern);
        test::RepeatableSequence sequence(42);
        PronounceableState syllables;
        std::unordered_set<std::string> used;
        std::set<char> seen;
        std::set<std::size_t> lengths;
        for (int n = 0; n < 4000; ++n) {
            std::string password;
            ASSERT_TRUE(
                GenerateUniquePassword(Settings(c.method, c.min_length, c.max_length, c.pattern),
                                       used, password, sequence, syllables));
            ASSERT_GE(password.size(), static_cast<std::size_t>(c.min_length));
            ASSERT_LE(password.size(), static_cast<std::size_t>(c.max_length));
            lengths.insert(password.size());
            for (std::size_t i = 0; i < password.size(); ++i) {
                const char key = c.keys.empty() ? c.repeat : c.keys.at(i);
                ASSERT_NE(Allowed(key).find(password[i]), std::string::npos)
                    << password << " position " << i;
                seen.insert(password[i]);
            }
        }
        EXPECT_EQ(lengths.size(), static_cast<std::size_t>(c.max_length - c.min_length + 1));
        std::string union_of_keys;
        for (char key : c.keys.empty() ? std::string(1, c.repeat) : c.keys) {
            union_of_keys += Allowed(key);
        }
        EXPECT_EQ(seen, std::set<char>(union_of_keys.begin(), union_of_keys.end()));
    }
}

TEST(PasswordGenerator, NoPasswordRepeatsWithinABatch) {
    test::RepeatableSequence sequence(7);
    PronounceableState syllables;
    std::unordered_set<std::string> used;
    std::set<std::string> handed_out;
    int made = 0;
    // Open and permissions passwords of many documents, of every type, share one set.
    for (int method : {Pronounceable, PronounceableMixedCase, LettersDigitsSymbols, LettersDigits,
                       CustomPattern}) {
        const GeneratorSettings settings = Settings(method, 5, 5, "LLLL9");
        for (int n = 0; n < 4000; ++n) {
            std::string password;
            ASSERT_TRUE(GenerateUniquePassword(settings, used, password, sequence, syllables));
            EXPECT_TRUE(handed_out.insert(password).second) << password;
            ++made;
        }
    }
    EXPECT_EQ(used.size(), static_cast<std::size_t>(made));
}

TEST(PasswordGenerator, PronounceableTypesMakeFipsWords) {
    bool some_upper = false;
    for (int n = 0; n < 2000; ++n) {
        // The same draws give the same word: type 0 is the word, type 1 only changes its case.
        test::RepeatableSequence word_sequence(static_cast<std::uint32_t>(n));
        test::RepeatableSequence lower_sequence(static_cast<std::uint32_t>(n));
        test::RepeatableSequence mixed_sequence(static_cast<std::uint32_t>(n));
        PronounceableState word_syllables;
        PronounceableState lower_syllables;
        PronounceableState mixed_syllables;
        std::string word;
        GenerateWord(10, 14, word_sequence, word_syllables, word);
        std::unordered_set<std::string> lower_used;
        std::unordered_set<std::string> mixed_used;
        std::string lower;
        std::string mixed;
        ASSERT_TRUE(GenerateUniquePassword(Settings(Pronounceable, 10, 14), lower_used, lower,
                                           lower_sequence, lower_syllables));
        ASSERT_TRUE(GenerateUniquePassword(Settings(PronounceableMixedCase, 10, 14), mixed_used,
                                           mixed, mixed_sequence, mixed_syllables));
        EXPECT_EQ(lower, word);
        std::string folded = mixed;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char ch) { return static_cast<char>(std::tolower(ch)); });
        ASSERT_EQ(folded, word);
        some_upper |= mixed != word;
    }
    EXPECT_TRUE(some_upper);
    // An unknown type generates like Pronounceable.
    test::RepeatableSequence unknown_sequence(3);
    test::RepeatableSequence known_sequence(3);
    std::unordered_set<std::string> used_a;
    std::unordered_set<std::string> used_b;
    PronounceableState syllables_a;
    PronounceableState syllables_b;
    std::string unknown;
    std::string known;
    ASSERT_TRUE(GenerateUniquePassword(Settings(17, 10, 14), used_a, unknown, unknown_sequence,
                                       syllables_a));
    ASSERT_TRUE(GenerateUniquePassword(Settings(Pronounceable, 10, 14), used_b, known,
                                       known_sequence, syllables_b));
    EXPECT_EQ(unknown, known);
}

// With AvoidLookAlikes no type makes a look-alike, the lengths stay within the settings, no
// password repeats, and every other character a type can make still turns up. Without it the
// same draws make the same passwords as before the option existed, look-alikes included.
TEST(PasswordGenerator, AvoidLookAlikesLeavesThemOutOfEveryType) {
    struct Case {
        int method;
        std::string pattern;
        int min_length, max_length;
        std::string can_make; // every character the type makes with the option on
    } cases[] = {
        {Pronounceable, "", 10, 14, "abcdefghijkmnpqrstuvwxyz"},
        {PronounceableMixedCase, "", 5, 8, "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ"},
        {LettersDigits, "", 10, 14, "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"},
        {LettersDigitsSymbols, "", 5, 128,
         "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789~`!@#$%^&*()-_=+[{]}\\;:',<.>/?"},
        {CustomPattern, "9SLU9", 5, 6,
         "23456789~`!@#$%^&*()-_=+[{]}\\;:',<.>/?"
         "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        GeneratorSettings settings = Settings(c.method, c.min_length, c.max_length, c.pattern);
        settings.AvoidLookAlikes = true;
        test::RepeatableSequence sequence(11);
        PronounceableState syllables;
        std::unordered_set<std::string> used;
        std::set<char> seen;
        std::set<std::size_t> lengths;
        constexpr int kCount = 5000;
        for (int n = 0; n < kCount; ++n) {
            std::string password;
            ASSERT_TRUE(GenerateUniquePassword(settings, used, password, sequence, syllables));
            ASSERT_EQ(password.find_first_of(kLookAlikes), std::string::npos) << password;
            ASSERT_GE(password.size(), static_cast<std::size_t>(c.min_length)) << password;
            ASSERT_LE(password.size(), static_cast<std::size_t>(c.max_length)) << password;
            lengths.insert(password.size());
            seen.insert(password.begin(), password.end());
        }
        EXPECT_EQ(used.size(), static_cast<std::size_t>(kCount));
        EXPECT_EQ(lengths.size(), static_cast<std::size_t>(c.max_length - c.min_length + 1));
        EXPECT_EQ(seen, std::set<char>(c.can_make.begin(), c.can_make.end()));

        // The option off: the same draws, and look-alikes among the passwords.
        settings.AvoidLookAlikes = false;
        test::RepeatableSequence plain_sequence(11);
        PronounceableState plain_syllables;
        std::unordered_set<std::string> plain_used;
        bool some_look_alike = false;
        for (int n = 0; n < 200; ++n) {
            std::string password;
            ASSERT_TRUE(GenerateUniquePassword(settings, plain_used, password, plain_sequence,
                                               plain_syllables));
            some_look_alike |= password.find_first_of(kLookAlikes) != std::string::npos;
        }
        EXPECT_TRUE(some_look_alike);
    }
    // The option leaves the draws of a pronounceable word alone: the word is the plain one with
    // its look-alikes rewritten.
    for (std::uint32_t seed = 0; seed < 500; ++seed) {
        test::RepeatableSequence plain_sequence(seed);
        test::RepeatableSequence avoid_sequence(seed);
        PronounceableState plain_syllables;
        PronounceableState avoid_syllables;
        std::unordered_set<std::string> plain_used;
        std::unordered_set<std::string> avoid_used;
        GeneratorSettings settings = Settings(PronounceableMixedCase, 10, 14);
        std::string plain;
        ASSERT_TRUE(
            GenerateUniquePassword(settings, plain_used, plain, plain_sequence, plain_syllables));
        settings.AvoidLookAlikes = true;
        std::string avoid;
        ASSERT_TRUE(
            GenerateUniquePassword(settings, avoid_used, avoid, avoid_sequence, avoid_syllables));
        ASSERT_EQ(avoid.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const std::string_view from = "oOlI";
            const std::string_view to = "uUri";
            const auto at = from.find(plain[i]);
            EXPECT_EQ(avoid[i], at == std::string_view::npos ? plain[i] : to[at])
                << plain << " " << avoid;
        }
    }
}

TEST(PasswordGenerator, MinimumAboveMaximumIsTakenAsSwapped) {
    test::RepeatableSequence sequence(5);
    PronounceableState syllables;
    for (int method : {Pronounceable, LettersDigits, CustomPattern}) {
        std::unordered_set<std::string> used;
        std::set<std::size_t> lengths;
        for (int n = 0; n < 500; ++n) {
            std::string password;
            ASSERT_TRUE(GenerateUniquePassword(Settings(method, 14, 10), used, password, sequence,
                                               syllables));
            lengths.insert(password.size());
        }
        EXPECT_EQ(lengths, (std::set<std::size_t>{10, 11, 12, 13, 14})) << method;
    }
}

// A request the settings check would stop fails before drawing anything.
TEST(PasswordGenerator, RefusedRequestsDrawNothing) {
    const GeneratorSettings cases[] = {
        Settings(LettersDigits, 4, 10),
        Settings(LettersDigits, 10, 4),
        Settings(Pronounceable, 5, 4),
        Settings(CustomPattern, 10, 10, "U9LL"), // a pattern of 4 characters
        Settings(LettersDigitsSymbols, 10, kLongestPassword + 1),
        Settings(Pronounceable, -5, 10),
    };
    for (const GeneratorSettings& settings : cases) {
        test::ScriptedSequence sequence({1, 2, 3});
        PronounceableState syllables;
        std::unordered_set<std::string> used{"x"};
        std::string password = "old";
        EXPECT_FALSE(GenerateUniquePassword(settings, used, password, sequence, syllables));
        EXPECT_EQ(password, "");
        EXPECT_EQ(sequence.draws, 0);
        EXPECT_EQ(used.size(), 1u);
    }
}

TEST(PasswordGenerator, LongestLengthIsSupported) {
    for (int method : {Pronounceable, PronounceableMixedCase, LettersDigitsSymbols}) {
        std::unordered_set<std::string> used;
        std::string password;
        PronounceableState syllables;
        ASSERT_TRUE(GenerateUniquePassword(Settings(method, kLongestPassword, kLongestPassword),
                                           used, password, ThreadRandomSequence(), syllables));
        EXPECT_EQ(password.size(), static_cast<std::size_t>(kLongestPassword));
    }
}

// A sequence that always gives the same draw makes the same password until the lengths widen:
// attempts 1 to 61 use the configured range, 62 to 64 (max, max+1), (max+1, max+2),
// (max+2, max+3); the 64th duplicate is a failure.
TEST(PasswordGenerator, DuplicatesWidenTheLengthsFromThe62ndAttempt) {
    struct Case {
        std::uint32_t draw;
        char letter;
        std::size_t lengths[4]; // of the first four passwords
    } cases[] = {
        {0, 'A', {10, 14, 15, 16}}, // draws 0: the shortest length of each range, upper-case A
        {1, 'b', {11, 15, 16, 17}}, // draws 1: the second length of each range, lower-case b
    };
    for (const Case& c : cases) {
        test::ScriptedSequence sequence({c.draw});
        PronounceableState syllables;
        std::unordered_set<std::string> used;
        const GeneratorSettings settings = Settings(LettersDigits, 10, 14);
        for (std::size_t length : c.lengths) {
            std::string password;
            ASSERT_TRUE(GenerateUniquePassword(settings, used, password, sequence, syllables));
            EXPECT_EQ(password, std::string(length, c.letter));
        }
        // The second password needed 61 duplicates, each followed by a clock seeding.
        EXPECT_EQ(sequence.seeds.size(), 61u + 62u + 63u);
        std::string password;
        EXPECT_FALSE(GenerateUniquePassword(settings, used, password, sequence, syllables));
        EXPECT_EQ(password, "");
        EXPECT_EQ(sequence.seeds.size(), 61u + 62u + 63u + 64u);
        EXPECT_EQ(settings.MinLength, 10);
        EXPECT_EQ(settings.MaxLength, 14);
    }
}

TEST(PasswordGenerator, PatternGeneratorEdges) {
    test::RepeatableSequence sequence(9);
    PronounceableState syllables;
    // An empty pattern behaves as "A"; a minimum above the maximum is swapped.
    const std::string empty_pattern = GenerateFromPattern("", 6, 6, sequence);
    EXPECT_EQ(empty_pattern.size(), 6u);
    const std::string swapped = GenerateFromPattern("9", 8, 6, sequence);
    EXPECT_GE(swapped.size(), 6u);
    EXPECT_LE(swapped.size(), 8u);
    EXPECT_TRUE(std::all_of(swapped.begin(), swapped.end(), ::isdigit)) << swapped;
}

// Every sequence of a batch starts the same way: one seed from the clock, then the draws of one
// thrown-away password, whose length depends on the first draw.
TEST(PasswordGenerator, StartBatchSequenceSeedsAndThrowsOnePasswordAway) {
    for (const std::uint32_t first : {0u, 7u, 123u}) {
        test::ScriptedSequence started({first, 3, 5});
        StartBatchSequence(started);
        test::ScriptedSequence reference({first, 3, 5});
        (void)GenerateFromPattern("A", 5, 128, reference);
        EXPECT_EQ(started.seeds.size(), 1u) << first;
        EXPECT_EQ(started.draws, reference.draws) << first;
    }
}

} // namespace
} // namespace tessaril
