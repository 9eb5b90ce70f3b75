// SPDX-License-Identifier: AGPL-3.0-or-later
// How the workers of a batch should hold the PDF reading engine (MuPDF) when they read
// documents' text at the same time: each an independent context kept across its documents
// (what HostPdfEngine does), or each a clone of one base context, which then shares one store
// and one glyph cache behind locks. state.range(0) workers split the PDF files of
// $TESSARIL_BENCH_PDFS and read the text of every page; state.range(1) 0: independent
// contexts, 1: clones with locks. Wall time counts on a quiet machine (two cores: the locks
// are contended); cpu_ms/page adds up every worker's CPU time, for a busy one.
// bench/find.sh makes one-page payslips and runs this program.

#include "BenchFiles.h"

#include <mupdf/fitz.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// CPU seconds of the whole process, every thread's.
double ProcessCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::mutex g_locks[FZ_LOCK_MAX];

void Lock(void*, int lock) {
    g_locks[lock].lock();
}
void Unlock(void*, int lock) {
    g_locks[lock].unlock();
}

void Quiet(void*, const char*) {}

// Reads the text of every page of one file: the number of pages, or -1 on an error.
int ReadFile(fz_context* ctx, const char* path) {
    fz_document* volatile doc = nullptr;
    volatile int pages = -1;
    fz_try(ctx) {
        doc = fz_open_document(ctx, path);
        const int count = fz_count_pages(ctx, doc);
        for (int p = 0; p < count; ++p) {
            fz_stext_options options{};
            fz_drop_stext_page(ctx, fz_new_stext_page_from_page_number(ctx, doc, p, &options));
        }
        pages = count;
    }
    fz_always(ctx) {
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        pages = -1;
    }
    return pages;
}

// Reads files first, first + step, ...: the number of pages, or -1 on an error.
int ReadFiles(fz_context* ctx, const std::vector<std::string>& files, std::size_t first,
              std::size_t step) {
    int pages = 0;
    for (std::size_t i = first; i < files.size(); i += step) {
        const int n = ReadFile(ctx, files[i].c_str());
        if (n < 0) {
            return -1;
        }
        pages += n;
    }
    return pages;
}

fz_context* NewContext(const fz_locks_context* locks) {
    fz_context* ctx = fz_new_context(nullptr, locks, std::size_t{64} << 20);
    if (ctx != nullptr) {
        fz_set_error_callback(ctx, Quiet, nullptr);
        fz_set_warning_callback(ctx, Quiet, nullptr);
        fz_register_document_handlers(ctx);
    }
    return ctx;
}

void BM_ReadText(benchmark::State& state) {
    const std::vector<std::string> files = BenchFiles();
    if (files.empty()) {
        state.SkipWithError("set TESSARIL_BENCH_PDFS to a folder of PDF files");
        return;
    }
    const auto workers = static_cast<std::size_t>(state.range(0));
    const bool cloned = state.range(1) != 0;
    fz_locks_context locks{nullptr, Lock, Unlock};

    // Contexts are made once and kept across the iterations, as a batch keeps them across its
    // documents.
    fz_context* base = cloned ? NewContext(&locks) : nullptr;
    std::vector<fz_context*> contexts;
    for (std::size_t w = 0; w < workers; ++w) {
        contexts.push_back(cloned ? fz_clone_context(base) : NewContext(nullptr));
    }
    std::atomic<int> pages{0};
    std::atomic<bool> failed{false};
    const double cpu_start = ProcessCpu();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                const int n = ReadFiles(contexts[w], files, w, workers);
                if (n < 0) {
                    failed = true;
                } else {
                    pages += n;
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
    }
    const double cpu = ProcessCpu() - cpu_start;
    for (fz_context* ctx : contexts) {
        fz_drop_context(ctx);
    }
    if (base != nullptr) {
        fz_drop_context(base);
    }
    if (failed) {
        state.SkipWithError("a file could not be read");
        return;
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages.load()), benchmark::Counter::kIsRate);
    // CPU time of all workers per page: on a busy machine the fairer measure.
    state.counters["cpu_ms/page"] = pages.load() > 0 ? cpu * 1000 / pages.load() : 0;
}
BENCHMARK(BM_ReadText)
    ->ArgNames({"workers", "cloned"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
