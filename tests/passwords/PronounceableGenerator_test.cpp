// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/PronounceableGenerator.h"

#include "TestSequences.h"
#include "util/Index.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace tessaril {
namespace {

using namespace fips181;

// A unit is a vowel when its entry in kUnits carries the VOWEL flag. The rules below use this both
// for the three-unit check and for the vowel checks on the first and last syllables.
bool IsVowel(int unit) {
    return (kUnits[unit].flags & VOWEL) != 0;
}

// Checks every rule a finished word must keep; returns the first one broken, or "".
std::string BrokenRule(const std::string& word, int length, int min_length, int max_length,
                       const WordSyllables& parts) {
    // The drawn length is checked against the requested range first. A length outside the range is
    // reported even when the word really is that long.
    if (length < min_length || length > max_length) {
        return "length outside the range";
    }
    // The returned length must equal the word's size, so a caller can trust the return value
    // without measuring the string.
    if (static_cast<int>(word.size()) != length) {
        return "word is not of the drawn length";
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] < 'a' || word[i] > 'z') {
            return "character outside a-z";
        }
        // Each q must be followed directly by u. A q as the last character fails too: "qa" and
        // "aq" both break the rule, while "qua" passes.
        if (word[i] == 'q' && (i + 1 == word.size() || word[i + 1] != 'u')) {
            return "q without u";
        }
    }
    const std::vector<int>& units = parts.units;
    // The units' texts, joined in order, must spell the word exactly. This proves that parts.units
    // is a real split of the word, which the pair and syllable checks below depend on.
    std::string joined;
    for (int unit : units) {
        joined += kUnits[unit].text;
    }
    if (joined != word) {
        return "units do not spell the word";
    }
    for (std::size_t j = 1; j < units.size(); ++j) {
        // Each adjacent pair is looked up in kDigrams as [earlier unit][later unit]. Any pair
        // whose entry has the ILLEGAL_PAIR bit fails, and the message names both units' texts.
        if (kDigrams[units[j - 1]][units[j]] & ILLEGAL_PAIR) {
            return std::string("illegal pair ") + kUnits[units[j - 1]].text + kUnits[units[j]].text;
        }
        // From the third unit on, this looks at the window of three units ending at j. Three
        // non-vowel units in a row fail wherever they appear in the word.
        if (j >= 2 && !IsVowel(units[j - 2]) && !IsVowel(units[j - 1]) && !IsVowel(units[j])) {
            return "three units without a vowel";
        }
    }
    const std::vector<std::size_t>& starts = parts.syllable_starts;
    // Syllable starts are indexes into units, and the first syllable must begin at unit 0.
    if (starts.empty() || starts[0] != 0) {
        return "no first syllable";
    }
    // The first syllable holds a vowel that is not a leading y.
    const std::size_t first_end = starts.size() > 1 ? starts[1] : units.size();
    bool normal_vowel = false;
    for (std::size_t i = 0; i < first_end; ++i) {
        // The flag accumulates over the whole first syllable. A unit flagged ALTERNATE_VOWEL
        // counts only when it is not at index 0, so a syllable whose only vowel is a leading y
        // still fails.
        normal_vowel |=
            IsVowel(units[i]) && !(i == 0 && (kUnits[units[i]].flags & ALTERNATE_VOWEL));
    }
    if (!normal_vowel) {
        return "first syllable has no vowel but a leading y";
    }
    // The last syllable is not one whose only vowel is a final e.
    int last_vowels = 0;
    // Counts the vowel units from the last syllable's start to the end of the word.
    for (std::size_t i = starts.back(); i < units.size(); ++i) {
        last_vowels += IsVowel(units[i]) ? 1 : 0;
    }
    // This fails only when the last syllable holds exactly one vowel unit and the word's final
    // unit carries NO_FINAL_SPLIT. A last syllable with two vowels passes even if it ends that
    // way.
    if (last_vowels == 1 && (kUnits[units.back()].flags & NO_FINAL_SPLIT)) {
        return "last syllable's only vowel is a final e";
    }
    // An empty string means every rule above held.
    return "";
}

TEST(PronounceableGenerator, WordsKeepEveryRule) {
    struct Case {
        int min_length, max_length, words;
    } cases[] = {
        {5, 5, 6000},
        {10, 14, 10000},
        {8, 8, 2000},
        {15, 40, 1500},
        {120, 128, 300},
        // One-letter words are where a lone y or a lone final e would be a whole syllable.
        {1, 1, 300},
        {2, 4, 1000},
    };
    // One repeatable sequence and one state serve all cases in turn, so each case starts from
    // whatever the previous words left behind. The fixed seed lets a failing word be replayed.
    test::RepeatableSequence sequence(181);
    PronounceableState state;
    for (const Case& c : cases) {
        // Sized max_length + 1 so that any length in range can be used directly as an index.
        std::vector<int> lengths_seen(static_cast<std::size_t>(c.max_length) + 1, 0);
        WordSyllables parts;
        std::string word;
        for (int n = 0; n < c.words; ++n) {
            const int length =
                GenerateWord(c.min_length, c.max_length, sequence, state, word, &parts);
            const std::string broken = BrokenRule(word, length, c.min_length, c.max_length, parts);
            ASSERT_EQ(broken, "") << word << " (" << c.min_length << "-" << c.max_length << ")";
            // Counts each drawn length so the range can be checked for coverage afterwards.
            ++At(lengths_seen, length);
        }
        // Coverage is checked only for ranges spanning fewer than 10 lengths. For example, {10,
        // 14} must draw each of 10..14, while {15, 40} is skipped because 1500 words need not hit
        // all 26 lengths.
        if (c.max_length - c.min_length < 10) {
            for (int length = c.min_length; length <= c.max_length; ++length) {
                EXPECT_GT(At(lengths_seen, length), 0) << "length " << length << " never drawn";
            }
        }
    }
}

TEST(PronounceableGenerator, ProgramSequenceWordsKeepEveryRule) {
    WordSyllables parts;
    std::string word;
    PronounceableState state;
    for (int n = 0; n < 3000; ++n) {
        // The program's own sequence cannot be replayed, so a failure message can only show the
        // word itself.
        const int length = GenerateWord(10, 14, ThreadRandomSequence(), state, word, &parts);
        ASSERT_EQ(BrokenRule(word, length, 10, 14, parts), "") << word;
    }
}

TEST(PronounceableGenerator, InvalidAndEmptyRequests) {
    struct Case {
        int min_length, max_length, length;
    } cases[] = {
        {10, 9, -1}, // maximum below minimum
        {-1, 5, -1},
        {0, 0, 0}, // empty word
    };
    // Each case uses a fresh sequence, state and a non-empty word. The word must come back empty
    // with no draw made, so an invalid or empty request returns before touching the sequence.
    for (const Case& c : cases) {
        test::ScriptedSequence sequence({3});
        PronounceableState state;
        std::string word = "old";
        EXPECT_EQ(GenerateWord(c.min_length, c.max_length, sequence, state, word), c.length);
        EXPECT_EQ(word, "");
        EXPECT_EQ(sequence.draws, 0);
    }
}

TEST(PronounceableGenerator, RandomCaseChangesOnlyTheCase) {
    // One draw per letter, each reduced by the letter's range: 0 gives A, 1 gives b, 1 gives c, 2
    // gives D, 5 gives e and 4 gives F.
    test::ScriptedSequence sequence({0, 1, 1, 2, 5, 4});
    std::string word = "abcdef";
    ApplyRandomCase(word, sequence);
    EXPECT_EQ(word, "AbcDeF"); // even draws make upper case
}

// A generator's words follow from its own draws and its own carried unit only: generators that
// run at the same time on other threads, without any lock between them, change none of them
// and break no rule.
TEST(PronounceableGenerator, GeneratorsKeepTheirOwnState) {
    constexpr int kWords = 1000;
    // Reference words come from one generator running alone, with the same seed and range the
    // threads use.
    std::vector<std::string> alone(kWords);
    {
        test::RepeatableSequence sequence(7);
        PronounceableState state;
        for (std::string& word : alone) {
            GenerateWord(6, 16, sequence, state, word);
        }
    }
    // Each thread writes only its own slot, indexed by t, and the slots are read only after every
    // join.
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &alone, &failures] {
            test::RepeatableSequence sequence(7);
            PronounceableState state;
            WordSyllables parts;
            std::string word;
            // The loop stops at the first failure, so each slot keeps the first broken rule or
            // mismatch.
            for (int n = 0; n < kWords && At(failures, t).empty(); ++n) {
                const int length = GenerateWord(6, 16, sequence, state, word, &parts);
                At(failures, t) = BrokenRule(word, length, 6, 16, parts);
                // With an identical seed and a fresh state, word n on every thread must equal word
                // n of the solo run.
                if (At(failures, t).empty() && word != At(alone, n)) {
                    At(failures, t) =
                        "word " + std::to_string(n) + " is " + word + ", alone " + At(alone, n);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
}

} // namespace
} // namespace tessaril
