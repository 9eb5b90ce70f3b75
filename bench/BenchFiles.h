// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The PDF files a benchmark program works on: every *.pdf in $TESSARIL_BENCH_PDFS, sorted.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> BenchFiles() {
    std::vector<std::string> files;
    const char* folder = std::getenv("TESSARIL_BENCH_PDFS");
    if (folder == nullptr) {
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}
