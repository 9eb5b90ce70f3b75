// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The PDF reading engine (MuPDF) that one thread uses for the documents it reads one after
// another. Starting the engine sets up its colour management, and the fonts that documents
// name without embedding them (the standard fonts above all) are built once and then shared
// by every later document whose font dictionary is equal (at most 32 of them are kept); a
// batch that keeps one engine for all its documents pays for both once.
//
// Threads: an engine belongs to one thread at a time, together with every document opened on
// it. A pool of workers holds one engine per worker.

#include <cstddef>
#include <memory>

namespace tessaril {

class HostPdfEngine {
public:
    // What the engine may keep in its cache of decoded resources (fonts, images) before it
    // drops the least recently used: enough for the pages of one document at a time.
    static constexpr std::size_t kDefaultStoreLimit = std::size_t{64} << 20;

    // Starts an engine whose cache holds at most `store_limit` bytes.
    // Throws HostError (Internal) when the engine cannot start.
    explicit HostPdfEngine(std::size_t store_limit = kDefaultStoreLimit);

    ~HostPdfEngine();
    HostPdfEngine(const HostPdfEngine&) = delete;
    HostPdfEngine& operator=(const HostPdfEngine&) = delete;

    struct Impl; // engine state (src/host/private/MuPdf.h)
    Impl& Engine() const noexcept { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tessaril
