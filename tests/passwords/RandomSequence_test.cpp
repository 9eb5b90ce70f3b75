// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/RandomSequence.h"

#include "TestSequences.h"

#include <gtest/gtest.h>

#include <array>

namespace tessaril {
namespace {

TEST(RandomSequence, ClockSeedFollowsTheDocumentedRule) {
    struct Case {
        int hour, minute, second, day;
        int seed;
    } cases[] = {
        {14, 7, 9, 5, 206},     // 9 x 5 + 14 x 7 + 7 x 9
        {0, 0, 0, 1, 0},        // midnight on the first
        {23, 59, 59, 31, 6667}, // the largest seed
        {12, 0, 30, 15, 450},
    };
    for (const Case& c : cases) {
        std::tm local{};
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_mday = c.day;
        EXPECT_EQ(ClockSeed(&local), c.seed) << c.hour << ":" << c.minute << ":" << c.second;
    }
    // An unreadable time counts second, minute and hour as -1 and the day as 0.
    EXPECT_EQ(ClockSeed(nullptr), 2);
}

TEST(RandomSequence, SeedFromClockSeedsWithTheCurrentClockSeed) {
    test::ScriptedSequence sequence({0});
    const std::time_t before = std::time(nullptr);
    SeedFromClock(sequence);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(sequence.seeds.size(), 1u);
    std::tm local{};
    localtime_r(&before, &local);
    const int seed_before = ClockSeed(&local);
    localtime_r(&after, &local);
    const int seed_after = ClockSeed(&local);
    EXPECT_TRUE(static_cast<int>(sequence.seeds[0]) == seed_before ||
                static_cast<int>(sequence.seeds[0]) == seed_after);
}

// Passwords must not be reproducible from the clock: seeding the program's sequence twice with
// the same clock seed must not repeat the draws that follow.
TEST(RandomSequence, ThreadSequenceDoesNotDependOnTheSeed) {
    RandomSequence& sequence = ThreadRandomSequence();
    std::array<std::uint32_t, 4> first{};
    std::array<std::uint32_t, 4> second{};
    sequence.Seed(206);
    for (auto& value : first) {
        value = sequence.Draw(0x80000000u);
    }
    sequence.Seed(206);
    for (auto& value : second) {
        value = sequence.Draw(0x80000000u);
    }
    EXPECT_NE(first, second);
}

TEST(RandomSequence, ThreadSequenceDrawsUniformlyInRange) {
    RandomSequence& sequence = ThreadRandomSequence();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(sequence.Draw(1), 0u);
        EXPECT_LT(sequence.Draw(0xFFFFFFFFu), 0xFFFFFFFFu);
    }
    // n = 3 * 2^30 is where a reduction modulo n of 32-bit values favours the lowest third
    // twice over; an unbiased draw puts about a third of the values in each third.
    constexpr std::uint32_t n = 3u << 30;
    constexpr int kDraws = 60000;
    std::array<int, 3> thirds{};
    for (int i = 0; i < kDraws; ++i) {
        const std::uint32_t value = sequence.Draw(n);
        ASSERT_LT(value, n);
        ++thirds[value / (1u << 30)];
    }
    for (int count : thirds) {
        EXPECT_NEAR(count, kDraws / 3, kDraws / 30);
    }
}

} // namespace
} // namespace tessaril
