// SPDX-License-Identifier: AGPL-3.0-or-later
// Word lists of every page of the PDFs in a folder: open, extract each page's words, close.
// The folder is $TESSARIL_BENCH_PDFS; bench/wordfinder-vs-pdftotext.sh makes one and compares
// the time with pdftotext over the same files. Argument 0: an engine of its own for every
// document; 1: one engine for all of them, as a batch keeps it.

#include "host/HostTextDocument.h"
#include "host/HostWordFinder.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_WordListsOfFolder(benchmark::State& state) {
    const std::vector<std::string> files = BenchFiles();
    if (files.empty()) {
        state.SkipWithError("set TESSARIL_BENCH_PDFS to a folder of PDF files");
        return;
    }
    std::int64_t words = 0;
    std::int64_t pages = 0;
    const bool shared = state.range(0) != 0;
    tessaril::HostPdfEngine engine;
    for (auto _ : state) {
        for (const std::string& file : files) {
            const auto document = shared ? tessaril::HostTextDocument::Open(file, engine)
                                         : tessaril::HostTextDocument::Open(file);
            const auto finder = tessaril::HostWordFinder::Create(
                *document, tessaril::HostWordFinder::kReadingFlagsSearch);
            for (int page = 0; page < document->PageCount(); ++page) {
                const auto list = finder->AcquireWordList(page);
                words += list->WordCount();
                ++pages;
            }
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["words/page"] =
        pages ? static_cast<double>(words) / static_cast<double>(pages) : 0;
}
BENCHMARK(BM_WordListsOfFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
