#include "passwords/RandomSequence.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace tessaril {

namespace {

// Draws come from a buffer of CSPRNG output that is refilled in blocks, so that a password of a
// dozen characters costs no system call and no lock of its own.
class CsprngSequence final : public RandomSequence {
public:
    CsprngSequence() {
        static const bool ready = sodium_init() >= 0;
        if (!ready) {
            throw std::runtime_error("The system's random number source is not available.");
        }
    }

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
    std::uint32_t Next() {
        if (m_next == m_buffer.size()) {
            randombytes_buf(m_buffer.data(), sizeof m_buffer);
            m_next = 0;
        }
        return m_buffer[m_next++];
    }

    std::array<std::uint32_t, 1024> m_buffer{};
    std::size_t m_next = m_buffer.size();
};

} // namespace

RandomSequence& ProcessRandomSequence() {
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
