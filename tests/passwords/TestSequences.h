// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Repeatable random sequences for the generator tests.

#include "passwords/RandomSequence.h"

#include <cstdint>
#include <random>
#include <vector>

namespace tessaril::test {

// Pseudo-random draws from a fixed seed, so a failing property can be replayed.
class RepeatableSequence final : public RandomSequence {
public:
    explicit RepeatableSequence(std::uint32_t seed = 1) : m_engine(seed) {}
    void Seed(unsigned /*seed*/) override {}
    std::uint32_t Draw(std::uint32_t n) override {
        ++draws;
        return static_cast<std::uint32_t>(m_engine() % n);
    }
    long draws = 0;

private:
    std::mt19937 m_engine;
};

// Draws that repeat the given values (each reduced modulo n); records seeding and draw counts.
class ScriptedSequence final : public RandomSequence {
public:
    explicit ScriptedSequence(std::vector<std::uint32_t> values) : m_values(std::move(values)) {}
    void Seed(unsigned seed) override { seeds.push_back(seed); }
    std::uint32_t Draw(std::uint32_t n) override {
        return m_values[static_cast<std::size_t>(draws++) % m_values.size()] % n;
    }
    long draws = 0;
    std::vector<unsigned> seeds;

private:
    std::vector<std::uint32_t> m_values;
};

} // namespace tessaril::test
