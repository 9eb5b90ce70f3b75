// SPDX-License-Identifier: AGPL-3.0-or-later
// The password search runs FindW over every page of every document of a batch: time one page of
// text walked match by match, and the custom format step on each match.

#include "search/CRegularExpression.h"
#include "search/TextPatternLibrary.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 8 KB of page text: lines of words, numbers in the library's forms, some non-BMP text.
std::u16string PageText() {
    std::u16string page;
    for (int line = 0; line < 120; ++line) {
        page += u"Statement line \U0001F4C4 for account holder number ";
        page += (line % 10 == 0) ? u"123-45-6789" : u"55 77 99";
        page += u" due 2024\n";
    }
    return page;
}

void WalkPage(benchmark::State& state, const std::u16string& pattern, bool prepared) {
    const std::u16string page = PageText();
    tessaril::CRegularExpression re;
    if (!tessaril::CompileSearchText(re, pattern, true, false, false)) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    std::size_t matches = 0;
    for (auto _ : state) {
        // A prepared page is converted once per page; the plain text once per search and then
        // compared on each further call.
        const tessaril::RegexTextW text(prepared ? page : std::u16string());
        std::size_t start = 0;
        while (auto m = prepared ? re.FindW(text, start) : re.FindW(page, start)) {
            std::u16string formatted;
            re.ReplaceW(u"\\0", m->text, formatted);
            benchmark::DoNotOptimize(formatted);
            start = m->start + m->length;
            ++matches;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size() * 2));
    state.counters["matches/page"] =
        static_cast<double>(matches) / static_cast<double>(state.iterations());
}

void BM_FindWSsn(benchmark::State& state) {
    WalkPage(state, u"\\d{3}-\\d{2}-\\d{4}", state.range(0) != 0);
}
void BM_FindWLibraryRow1(benchmark::State& state) {
    WalkPage(state, u"(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b", state.range(0) != 0);
}
void BM_FindWEveryNumber(benchmark::State& state) {
    WalkPage(state, u"\\d+", state.range(0) != 0);
}

// Argument: 0 = plain page text, 1 = prepared page text.
BENCHMARK(BM_FindWSsn)->Arg(0)->Arg(1);
BENCHMARK(BM_FindWLibraryRow1)->Arg(0)->Arg(1);
BENCHMARK(BM_FindWEveryNumber)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
