// SPDX-License-Identifier: AGPL-3.0-or-later
// Speed of the password generators and memory of the batch's used-password set.
//
// BM_GenerateUniquePassword: one password per iteration, lengths 10 to 14, per generator type.
// BM_Batch: 1,000,000 different passwords into one set sized as the batch runner sizes it;
// reports passwords per second and the heap bytes the set holds when full (its peak: the set
// only grows, and it is sized up front so it never rehashes).

#include "passwords/GeneratorSettings.h"
#include "passwords/PasswordGenerator.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace {

using tessaril::GeneratorSettings;

GeneratorSettings Settings(int type) {
    GeneratorSettings settings;
    settings.Method = type;
    settings.MinLength = 10;
    settings.MaxLength = 14;
    return settings; // type 4 keeps the default pattern "CA9SCC9N"
}

// Heap bytes in use, small chunks and mmapped blocks alike, malloc's own overhead included.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_GenerateUniquePassword(benchmark::State& state) {
    const GeneratorSettings settings = Settings(static_cast<int>(state.range(0)));
    std::unordered_set<std::string> used;
    used.reserve(1'200'001);
    std::string password;
    tessaril::PronounceableState syllables;
    for (auto _ : state) {
        if (used.size() == 1'000'000) {
            state.PauseTiming();
            used.clear();
            state.ResumeTiming();
        }
        if (!tessaril::GenerateUniquePassword(settings, used, password,
                                              tessaril::ThreadRandomSequence(), syllables)) {
            state.SkipWithError("no unique password");
            break;
        }
        benchmark::DoNotOptimize(password.data());
    }
    state.counters["passwords_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenerateUniquePassword)->ArgName("type")->DenseRange(0, 4);

void BM_Batch(benchmark::State& state) {
    const GeneratorSettings settings = Settings(static_cast<int>(state.range(0)));
    constexpr std::size_t kPasswords = 1'000'000;
    std::size_t set_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string password;
        password.reserve(64);
        tessaril::PronounceableState syllables;
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        auto used = std::make_unique<std::unordered_set<std::string>>();
        used->reserve(kPasswords + kPasswords / 5 + 1);
        state.ResumeTiming();

        for (std::size_t i = 0; i < kPasswords; ++i) {
            if (!tessaril::GenerateUniquePassword(settings, *used, password,
                                                  tessaril::ThreadRandomSequence(), syllables)) {
                state.SkipWithError("no unique password");
                break;
            }
        }

        state.PauseTiming();
        set_bytes = HeapInUse() - before;
        used.reset();
        state.ResumeTiming();
    }
    state.counters["passwords_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPasswords, benchmark::Counter::kIsRate);
    state.counters["used_passwords_MB"] = static_cast<double>(set_bytes) / 1e6;
    state.counters["bytes_per_password"] = static_cast<double>(set_bytes) / kPasswords;
}
BENCHMARK(BM_Batch)->ArgName("type")->DenseRange(0, 4)->Iterations(1)->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
