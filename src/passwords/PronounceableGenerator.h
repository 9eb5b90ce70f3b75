// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Pronounceable passwords by the syllable method of FIPS PUB 181 (Automated Password Generator).
//
// A word is built syllable by syllable from 34 units (single letters and a few letter pairs),
// picked by English letter frequency and kept or rejected by the standard's unit and digram rules
// until it has exactly the drawn length. The tables are the standard's, unchanged.

#include "passwords/RandomSequence.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaril {

// The standard's tables and flag names, kept apart so that names like END stay local.
namespace fips181 {

// Unit flags.
constexpr std::uint16_t NOT_BEGIN_SYLLABLE = 8;
constexpr std::uint16_t NO_FINAL_SPLIT = 4;
constexpr std::uint16_t VOWEL = 2;
constexpr std::uint16_t ALTERNATE_VOWEL = 1;

// Digram flags.
constexpr std::uint32_t BEGIN = 0x80;
constexpr std::uint32_t NOT_BEGIN = 0x40;
constexpr std::uint32_t BREAK = 0x20;
constexpr std::uint32_t PREFIX = 0x10;
constexpr std::uint32_t ILLEGAL_PAIR = 8;
constexpr std::uint32_t SUFFIX = 4;
constexpr std::uint32_t END = 2;
constexpr std::uint32_t NOT_END = 1;

constexpr int kUnitCount = 34;
constexpr int kFrequencyEntries = 210;

struct PronounceableUnit {
    const char* text; // one or two lower-case ASCII letters
    std::uint16_t flags;
};

// The unit table in the standard's order: a b c ... z ch gh ph rh sh th wh qu ck.
extern const PronounceableUnit kUnits[kUnitCount];
// Digram flags; row = the earlier unit, column = the unit that follows it.
extern const std::uint32_t kDigrams[kUnitCount][kUnitCount];
// How many of the 210 frequency table entries each unit has.
extern const std::uint8_t kUnitFrequency[kUnitCount];

} // namespace fips181

// How a generated word is made up, for callers that inspect it: the unit indices in order and
// the index in `units` at which each syllable begins.
struct WordSyllables {
    std::vector<int> units;
    std::vector<std::size_t> syllable_starts;
};

// What a generator carries from one syllable into the next, and from one word into the next:
// a unit saved for the next syllable. count 1: the next syllable begins with `first` as its
// first candidate; count 2: it begins with `second` placed and `first` as the candidate for its
// second place. Each generator (a batch, a command) keeps its own, starting from the default;
// one that several threads share needs a lock around its calls.
struct PronounceableState {
    int count = 0;
    int first = 0;
    int second = 0;
};

// Makes one word of lower-case letters whose length is drawn in [min_length, max_length] and
// returns that length; `word` receives the word. Returns -1 (and leaves `word` empty) when
// max_length < min_length or a length is negative or above 65535; 0 with an empty word when
// max_length is 0. All draws come from `sequence`; `state` is the generator's carried unit, read
// and updated. When `parts` is given it receives the word's units and syllables. Does not throw
// except std::bad_alloc.
int GenerateWord(int min_length, int max_length, RandomSequence& sequence,
                 PronounceableState& state, std::string& word, WordSyllables* parts = nullptr);

// The case-sensitive variant: each character takes one draw; an even draw makes it upper case,
// an odd one lower case. Does not throw.
void ApplyRandomCase(std::string& word, RandomSequence& sequence);

} // namespace tessaril
