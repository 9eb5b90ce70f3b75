// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A PDF document opened for reading its pages and text (MuPDF). It is opened by path, once per
// document, independently of the document that is secured and saved (HostDocument, qpdf).
//
// Threads: the document, its pages and every word finder made for it use the engine they were
// opened on (their own one, or one borrowed from the caller), so documents on different engines
// may be read on different threads at the same time, but one engine and its documents must be
// used by one thread at a time.

#include "host/HostPage.h"
#include "host/HostPdfEngine.h"
#include "host/HostWarnings.h"

#include <memory>
#include <string>

namespace tessaril {

class HostTextDocument {
public:
    // Opens the PDF file at `path` for reading; a damaged cross-reference table is repaired
    // in memory (the file is never modified). A file encrypted with only an owner password
    // opens; one that needs a user password to open does not.
    // Throws HostError: System when the file cannot be read, Password when it needs a user
    // password, Damaged when it is not a PDF or cannot be repaired, Internal when the engine
    // cannot start.
    // This form starts an engine of its own for the document.
    static std::unique_ptr<HostTextDocument> Open(const std::string& path);

    // Opens the document like Open(path) on `engine`, which is borrowed and must outlive the
    // document; reading documents one after another on one engine shares its fonts and saves
    // starting it each time. Throws HostError like Open(path).
    static std::unique_ptr<HostTextDocument> Open(const std::string& path, HostPdfEngine& engine);

    ~HostTextDocument();
    HostTextDocument(const HostTextDocument&) = delete;
    HostTextDocument& operator=(const HostTextDocument&) = delete;

    // The path the document was opened from. Does not throw.
    const std::string& Path() const noexcept;

    // Number of pages (read when the document was opened). Does not throw.
    int PageCount() const noexcept;

    // Acquires page `page_index` (0-based): its number, rotation and page box. Releasing the
    // page is destroying the result. Throws HostError (Unsupported for an index outside
    // 0..PageCount()-1, Damaged when the page cannot be read).
    std::unique_ptr<HostPage> AcquirePage(int page_index) const;

    // What the engine reported while it read this document (a damaged cross-reference table
    // rebuilt, a broken content stream read as far as it goes), since it was opened or since the
    // last call, and forgets it. Does not throw but bad_alloc.
    HostWarnings TakeWarnings();

    struct Impl; // engine state (src/host/private/MuPdf.h)

private:
    friend class HostWordFinder;
    explicit HostTextDocument(std::unique_ptr<Impl> impl) noexcept;

    std::unique_ptr<Impl> m_impl;
};

} // namespace tessaril
