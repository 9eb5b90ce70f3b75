// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostTextDocument.h"

#include "MuPdf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace tessaril {

namespace {

// Runs pdf_open_document inside the engine's error frame, so a failure lands in `error` instead of
// unwinding; on failure the result stays null.
pdf_document* OpenPdf(fz_context* ctx, const char* path, EngineError& error) {
    pdf_document* volatile doc = nullptr; // volatile: assigned inside the setjmp frame
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return doc;
}

// 1 when the document needs a password to open (the empty user password was tried already).
int NeedsPassword(fz_context* ctx, pdf_document* doc, EngineError& error) {
    // On an engine failure the result stays 0, so the caller must test `error` before reading it
    // as "no password needed".
    volatile int needs = 0;
    fz_try(ctx) {
        needs = pdf_needs_password(ctx, doc);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return needs;
}

// On failure 0 is returned; Open also treats a negative count as damage.
int CountPages(fz_context* ctx, pdf_document* doc, EngineError& error) {
    volatile int count = 0;
    fz_try(ctx) {
        count = pdf_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return count;
}

// Fills the page box, the page's user-to-display transform and the Rotate value, looked up through
// inheritance from parent page-tree nodes; on failure `geometry` may be partly filled and only
// `error` tells.
void ReadGeometry(fz_context* ctx, pdf_document* doc, int page_index, PageGeometry& geometry,
                  EngineError& error) {
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, doc, page_index);
        pdf_page_obj_transform(ctx, page, &geometry.box, &geometry.ctm);
        geometry.rotation = HostPage::NormaliseRotation(
            pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate))));
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
}

// Refuses what the engine would not read as a file (missing, unreadable, a folder) with the
// operating system's reason, before the engine is asked.
void CheckReadableFile(const std::string& path) {
    struct stat info {};
    // stat follows the path; a missing file gives the system's reason, such as "No such file or
    // directory".
    if (::stat(path.c_str(), &info) != 0) {
        throw HostError(HostError::Code::System, path,
                        std::string("The file could not be opened: ") + std::strerror(errno));
    }
    // Folders, devices and other non-regular entries are refused here.
    if (!S_ISREG(info.st_mode)) {
        throw HostError(HostError::Code::System, path,
                        "The file could not be opened: it is not a regular file");
    }
    // Opening for reading tests permission, which stat alone does not; the handle is closed at
    // once, since only the test matters.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw HostError(HostError::Code::System, path,
                        std::string("The file could not be opened: ") + std::strerror(errno));
    }
    std::fclose(file);
}

} // namespace

HostTextDocument::HostTextDocument(std::unique_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}

HostTextDocument::~HostTextDocument() = default;

// Checked before any engine is started, so a missing, unreadable or folder path fails with System
// without the cost of starting one; the two-argument Open checks again.
std::unique_ptr<HostTextDocument> HostTextDocument::Open(const std::string& path) {
    CheckReadableFile(path);
    std::unique_ptr<HostPdfEngine> engine;
    try {
        // A HostError from the engine's start is reported as Internal for this path instead.
        engine = std::make_unique<HostPdfEngine>();
    } catch (const HostError&) {
        throw HostError(HostError::Code::Internal, path, "The PDF engine could not be started");
    }
    // The engine is lent to the two-argument Open and moved into Impl only after that returns; if
    // it throws, `engine` still owns the engine and destroys it here.
    HostPdfEngine& borrowed = *engine;
    auto document = Open(path, borrowed);
    document->m_impl->own_engine = std::move(engine);
    return document;
}

std::unique_ptr<HostTextDocument> HostTextDocument::Open(const std::string& path,
                                                         HostPdfEngine& engine) {
    CheckReadableFile(path);

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->engine = &engine.Engine();
    fz_context* ctx = impl->engine->ctx.get();
    impl->ctx = ctx;
    // What the engine reported before belongs to the documents it read before.
    impl->engine->TakeWarnings();

    EngineError error;
    // The deleter is bound to ctx, so the document is dropped on the context that opened it.
    impl->doc = PdfDocumentPtr(OpenPdf(ctx, path.c_str(), error), PdfDocumentDeleter{ctx});
    // Either sign counts as failure: a recorded engine error or a null document.
    if (error.Failed() || !impl->doc) {
        ThrowEngineError(error, HostError::Code::Damaged, path,
                         "The file is not a PDF document or is damaged");
    }
    // Authenticate before any page is touched.
    const int needs_password = NeedsPassword(ctx, impl->doc.get(), error);
    if (error.Failed()) {
        ThrowEngineError(error, HostError::Code::Damaged, path,
                         "The encryption of the document could not be read");
    }
    // Any non-zero answer means a user password is needed; no password is offered here.
    if (needs_password) {
        throw HostError(HostError::Code::Password, path,
                        "The document is protected by an open password");
    }
    impl->page_count = CountPages(ctx, impl->doc.get(), error);
    if (error.Failed() || impl->page_count < 0) {
        ThrowEngineError(error, HostError::Code::Damaged, path,
                         "The pages of the document could not be read");
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<HostTextDocument>(new HostTextDocument(std::move(impl)));
}

const std::string& HostTextDocument::Path() const noexcept {
    return m_impl->path;
}

int HostTextDocument::PageCount() const noexcept {
    return m_impl->page_count;
}

std::unique_ptr<HostPage> HostTextDocument::AcquirePage(int page_index) const {
    m_impl->CheckPageIndex(page_index);
    const PageGeometry geometry = m_impl->ReadPageGeometry(page_index);
    // Built as left, top, right, bottom: the engine box's y1, its larger y, comes before y0.
    const ASFixedRect box{FloatToFixed(geometry.box.x0), FloatToFixed(geometry.box.y1),
                          FloatToFixed(geometry.box.x1), FloatToFixed(geometry.box.y0)};
    return std::make_unique<HostPage>(page_index, geometry.rotation, box);
}

// The warnings belong to the engine, so on a shared engine they cover what it reported since Open
// cleared them or since the last take.
HostWarnings HostTextDocument::TakeWarnings() {
    return m_impl->engine->TakeWarnings();
}

void HostTextDocument::Impl::CheckPageIndex(int page_index) const {
    // The message counts from 1: index 5 of a five-page document reads "no page 6".
    if (page_index < 0 || page_index >= page_count) {
        throw HostError(HostError::Code::Unsupported, path,
                        "The document has no page " + std::to_string(page_index + 1));
    }
}

// Read afresh on every call; nothing is cached between pages or calls.
PageGeometry HostTextDocument::Impl::ReadPageGeometry(int page_index) const {
    PageGeometry geometry;
    EngineError error;
    ReadGeometry(ctx, doc.get(), page_index, geometry, error);
    if (error.Failed()) {
        ThrowEngineError(error, HostError::Code::Damaged, path,
                         "Page " + std::to_string(page_index + 1) + " could not be read");
    }
    return geometry;
}

} // namespace tessaril
