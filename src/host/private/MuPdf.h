// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// MuPDF inside the host layer: owning handles, the engine state of a HostTextDocument, and the
// one place where MuPDF errors become HostError.
//
// fz_try is setjmp/longjmp: a function that uses it keeps plain pointers as locals, never
// returns from inside the try block, drops what it made in fz_always, and only records the
// caught error in an EngineError. The caller throws HostError afterwards, outside the frame.

#include "host/HostError.h"
#include "host/HostPdfEngine.h"
#include "host/HostTextDocument.h"
#include "host/HostWarnings.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaril {

struct ContextDeleter {
    void operator()(fz_context* ctx) const noexcept { fz_drop_context(ctx); }
};
using ContextPtr = std::unique_ptr<fz_context, ContextDeleter>;

struct PdfDocumentDeleter {
    fz_context* ctx = nullptr;
    void operator()(pdf_document* doc) const noexcept { pdf_drop_document(ctx, doc); }
};
using PdfDocumentPtr = std::unique_ptr<pdf_document, PdfDocumentDeleter>;

struct StextPageDeleter {
    fz_context* ctx = nullptr;
    void operator()(fz_stext_page* page) const noexcept { fz_drop_stext_page(ctx, page); }
};
using StextPagePtr = std::unique_ptr<fz_stext_page, StextPageDeleter>;

// An error caught inside an fz_try frame, copied out of the context as plain data.
struct EngineError {
    int code = FZ_ERROR_NONE;
    char message[256] = {};

    bool Failed() const noexcept { return code != FZ_ERROR_NONE; }

    // Call only inside fz_catch.
    void Record(fz_context* ctx) noexcept {
        code = fz_caught(ctx);
        if (code == FZ_ERROR_NONE) {
            code = FZ_ERROR_GENERIC;
        }
        const char* text = fz_caught_message(ctx);
        std::strncpy(message, text ? text : "", sizeof message - 1);
        message[sizeof message - 1] = '\0';
    }
};

// Throws the HostError for a failed engine call: running out of memory is Internal, anything
// else gets `code`; the message is `what` followed by the engine's own words.
[[noreturn]] inline void ThrowEngineError(const EngineError& error, HostError::Code code,
                                          const std::string& file, const std::string& what) {
    if (error.code == FZ_ERROR_MEMORY) {
        throw HostError(HostError::Code::Internal, file, what + ": out of memory");
    }
    std::string message = what;
    if (error.message[0] != '\0') {
        message += ": ";
        message += error.message;
    }
    throw HostError(code, file, message);
}

// Where a page sits: its box in user space and the matrix from user space to the engine's
// display space (rotated, y down, origin at the top-left corner of the displayed page).
struct PageGeometry {
    fz_rect box{};
    fz_matrix ctm{};
    int rotation = 0;
};

struct FontDescDeleter {
    fz_context* ctx = nullptr;
    void operator()(pdf_font_desc* font) const noexcept { pdf_drop_font(ctx, font); }
};
using FontDescPtr = std::unique_ptr<pdf_font_desc, FontDescDeleter>;

// One engine context: its error callback quiet, its warnings kept, its store bounded.
struct HostPdfEngine::Impl {
    // Fonts that documents name without embedding them (the standard fonts above all) are
    // built by the engine from its own font data for every document anew: parsing the font
    // program and looking up a glyph for each of the 256 codes by name costs more than the
    // rest of reading a one-page document. A font built once is kept here under the full
    // content of its font dictionary and handed to every later document with an equal one.
    static constexpr std::size_t kSharedFontLimit = 32;

    // The engine's warnings since the last TakeWarnings (the warning callback adds them).
    // Declared before the context, so that they outlive it: dropping a context flushes the
    // warnings it holds back into the callback.
    HostWarnings warnings;
    ContextPtr ctx;
    // Declared after `ctx`: dropped before it.
    std::unordered_map<std::string, FontDescPtr> shared_fonts;
    // The fonts of the page being read that could be kept, with their keys (ShareFonts to
    // KeepFonts), and how the engine's store knows a font (found out once).
    std::vector<std::pair<pdf_obj*, std::string>> pending_fonts;
    fz_store_drop_fn* font_drop = nullptr;
    bool font_drop_probed = false;

    // The warnings since the last call, and forgets them. Does not throw but bad_alloc.
    HostWarnings TakeWarnings();

    // Before page `page_index` of `doc` is read: gives the document the kept fonts for the fonts
    // of the page's resources, and notes those that can be shared but are not kept yet.
    // Anything the engine cannot read is left alone, for the page's own reading to meet. Nothing
    // here makes the engine warn. Does not throw.
    void ShareFonts(pdf_document* doc, int page_index) noexcept;

    // After the page was read: keeps the noted fonts that the reading built, unless it warned
    // (a font that warns is built again for every document, so that each reports it).
    // Does not throw.
    void KeepFonts(bool page_warned) noexcept;
};

struct HostTextDocument::Impl {
    std::string path;
    // The engine of a document opened without one; declared before the document: dropped
    // after it.
    std::unique_ptr<HostPdfEngine> own_engine;
    HostPdfEngine::Impl* engine = nullptr; // the engine the document was opened on
    fz_context* ctx = nullptr;             // its context
    PdfDocumentPtr doc;
    int page_count = 0;

    // The geometry of page `page_index` (checked by the caller to be in range).
    // Throws HostError (Damaged).
    PageGeometry ReadPageGeometry(int page_index) const;

    // Throws HostError (Unsupported) when `page_index` is not a page of the document.
    void CheckPageIndex(int page_index) const;
};

} // namespace tessaril
