// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What a PDF engine reported while it worked around problems of a document (a damaged
// cross-reference table rebuilt, a stream read as far as it goes): the first texts as the engine
// wrote them, and how many there were in all.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tessaril {

struct HostWarnings {
    // Texts kept per document; later ones are only counted, so that a file that makes an engine
    // warn without end cannot fill the memory with its warnings.
    static constexpr std::size_t kKept = 16;

    std::vector<std::string> texts; // the first kKept, in the order they came
    std::size_t total = 0;          // all of them

    bool Empty() const noexcept { return total == 0; }

    // Counts `text`, and keeps it while fewer than kKept are kept. Does not throw but bad_alloc.
    void Add(std::string text) {
        ++total;
        if (texts.size() < kKept) {
            texts.push_back(std::move(text));
        }
    }
};

} // namespace tessaril
