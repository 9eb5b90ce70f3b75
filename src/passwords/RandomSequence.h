// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The random sequence every password generator draws from.
//
// Passwords are secrets, so the program's sequence is a CSPRNG keyed from the operating system's
// random source (libsodium), and every draw is uniform over its range. The clock seed is still
// computed and handed to the sequence at the start of a batch and after a duplicate, but the
// CSPRNG ignores it: a clock seed has only 6,668 values, so passwords that depended on it could
// be found by trying them all.

#include <cstdint>
#include <ctime>

namespace tessaril {

// A source of draws. The program uses ThreadRandomSequence(); tests pass a sequence of their own
// to get repeatable passwords.
class RandomSequence {
public:
    virtual ~RandomSequence() = default;

    // Re-seeds the sequence. The CSPRNG ignores the seed. Does not throw.
    virtual void Seed(unsigned seed) = 0;

    // The next draw, uniform in [0, n). `n` must be at least 1. Does not throw.
    virtual std::uint32_t Draw(std::uint32_t n) = 0;
};

// The sequence of the calling thread: ChaCha20 keyed from the system's random source, rekeyed
// after every block and reseeded from the system regularly and after a fork. Each thread has its
// own, so threads never share state. Throws std::runtime_error when the system's random source
// cannot be initialised.
RandomSequence& ThreadRandomSequence();

// The clock seed second x day + hour x minute + minute x second of `local` (0 to 6667). For a
// time that could not be read (nullptr) the second, minute and hour count as -1 and the day as 0,
// which gives 2. Does not throw.
int ClockSeed(const std::tm* local);

// Reads the local time and seeds `sequence` with its ClockSeed. Does not throw.
void SeedFromClock(RandomSequence& sequence);

} // namespace tessaril
