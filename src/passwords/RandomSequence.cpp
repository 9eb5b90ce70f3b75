// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/RandomSequence.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include <unistd.h>

namespace tessaril {

namespace {

// Draws come from blocks of ChaCha20 output, keyed from the operating system's random source.
// Each block also yields the key of the next one, and the old key is overwritten ("fast key
// erasure"), so earlier draws cannot be recomputed from the state; fresh system randomness is
// mixed in every 4 MiB and after a fork. libsodium's system source costs a system call per
// request, far too slow for one per draw.
class CsprngSequence final : public RandomSequence {
public:
    CsprngSequence() {
        static const bool ready = sodium_init() >= 0;
        if (!ready) {
            throw std::runtime_error("The system's random number source is not available.");
        }
    }
    ~CsprngSequence() override { sodium_memzero(&m_block, sizeof m_block); }
    CsprngSequence(const CsprngSequence&) = delete;
    CsprngSequence& operator=(const CsprngSequence&) = delete;

    void Seed(unsigned /*seed*/) override {}

    std::uint32_t Draw(std::uint32_t n) override {
        // Lemire's multiply-and-reject: the high word of x * n is uniform in [0, n) once the
        // few values of x that would favour some results are rejected.
        std::uint64_t m = std::uint64_t{Next()} * n;
        auto low = static_cast<std::uint32_t>(m);
        if (low < n) {
            const std::uint32_t threshold = (0u - n) % n;
            while (low < threshold) {
                m = std::uint64_t{Next()} * n;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

private:
    static constexpr unsigned kBlocksPerSystemSeed = 1024;

    struct Block {
        std::array<std::uint32_t, 1024> words;
        std::array<unsigned char, randombytes_SEEDBYTES> next_key;
    };

    std::uint32_t Next() {
        if (m_next == m_block.words.size()) {
            Refill();
        }
        const std::uint32_t value = m_block.words[m_next];
        m_block.words[m_next++] = 0; // a drawn value is not kept
        return value;
    }

    void Refill() {
        const pid_t pid = getpid();
        if (m_blocks % kBlocksPerSystemSeed == 0 || pid != m_pid) {
            std::array<unsigned char, randombytes_SEEDBYTES> fresh{};
            randombytes_buf(fresh.data(), fresh.size());
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                m_key[i] ^= fresh[i];
            }
            sodium_memzero(fresh.data(), fresh.size());
            m_pid = pid;
        }
        randombytes_buf_deterministic(&m_block, sizeof m_block, m_key.data());
        m_key = m_block.next_key;
        sodium_memzero(m_block.next_key.data(), m_block.next_key.size());
        ++m_blocks;
        m_next = 0;
    }

    Block m_block{};
    std::size_t m_next = m_block.words.size();
    std::array<unsigned char, randombytes_SEEDBYTES> m_key{};
    unsigned m_blocks = 0;
    pid_t m_pid = 0;
};

} // namespace

RandomSequence& ThreadRandomSequence() {
    thread_local CsprngSequence sequence;
    return sequence;
}

int ClockSeed(const std::tm* local) {
    int second = -1;
    int minute = -1;
    int hour = -1;
    int day = 0;
    if (local != nullptr) {
        second = local->tm_sec;
        minute = local->tm_min;
        hour = local->tm_hour;
        day = local->tm_mday;
    }
    return second * day + hour * minute + minute * second;
}

void SeedFromClock(RandomSequence& sequence) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const bool readable = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local);
    sequence.Seed(static_cast<unsigned>(ClockSeed(readable ? &local : nullptr)));
}

} // namespace tessaril
