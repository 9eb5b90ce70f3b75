// SPDX-License-Identifier: AGPL-3.0-or-later
// The password search over every PDF of a folder: open the document, search all its pages for
// the SSN pattern of the library (row 1), close. Also the same pages searched by several rules at
// once, which shows that a page's text is built once for all of them. Second argument 0: an
// engine of its own for every document; 1: one engine for all of them, as a batch keeps it.
// The folder is $TESSARIL_BENCH_PDFS; bench/find.sh makes payslips and runs this program.

#include "document/CAcrobatDoc.h"
#include "search/PasswordSearch.h"
#include "search/TextPatternLibrary.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// state.range(0) rules, each with a pattern of the library, over every page of every file.
void BM_FindText(benchmark::State& state) {
    const std::vector<std::string> files = BenchFiles();
    if (files.empty()) {
        state.SkipWithError("set TESSARIL_BENCH_PDFS to a folder of PDF files");
        return;
    }
    const auto library = tessaril::TextPatternLibrary();
    std::int64_t pages = 0;
    std::int64_t found = 0;
    tessaril::HostPdfEngine engine;
    for (auto _ : state) {
        for (const std::string& file : files) {
            tessaril::CAcrobatDoc document;
            if (state.range(1) != 0) {
                document.UseTextEngine(&engine);
            }
            if (!document.Open(file)) {
                state.SkipWithError(("cannot open " + file).c_str());
                return;
            }
            std::vector<tessaril::CTextSearchRule> rules;
            for (int r = 0; r < state.range(0); ++r) {
                rules.push_back(tessaril::MakePasswordSearchRule(
                    document.GetPageCount(), 0, -1, tessaril::UndefinedRect(),
                    library[static_cast<std::size_t>(r) % library.size()].pattern, ""));
            }
            document.FindText(rules, true);
            for (const auto& rule : rules) {
                found += static_cast<std::int64_t>(rule.matches.size());
            }
            pages += document.GetPageCount();
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["matches/page"] =
        pages ? static_cast<double>(found) / static_cast<double>(pages) : 0;
}
BENCHMARK(BM_FindText)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
