// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostPageRenderer.h"

#include "MuPdf.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace tessaril {

namespace {

// Discards the engine's error and warning messages; failures reach callers as HostError instead.
void Quiet(void*, const char*) {}

fz_context* NewContext() {
    // Uses the default store size; the result is null when the engine cannot start, which Open
    // turns into HostError Internal.
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx != nullptr) {
        fz_set_error_callback(ctx, Quiet, nullptr);
        fz_set_warning_callback(ctx, Quiet, nullptr);
    }
    return ctx;
}

// Opens the document and, when it is protected, tries `password` as either of its passwords;
// `locked` tells whether it stays closed to us.
pdf_document* OpenPdf(fz_context* ctx, const char* path, const char* password, int& locked,
                      int& pages, EngineError& error) {
    // volatile because fz_try and fz_catch are built on setjmp and longjmp: a local changed inside
    // the try frame must be volatile to keep its value in the catch.
    pdf_document* volatile doc = nullptr;
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path);
        // locked is nonzero only when a password is needed and `password` is accepted as neither
        // the user nor the owner password; pages is counted only when the document is open to us,
        // and otherwise keeps the caller's value.
        locked = pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password);
        if (!locked) {
            pages = pdf_count_pages(ctx, doc);
        }
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    // The document is returned even after an error, because it may already be open; the caller
    // wraps it and frees it.
    return doc;
}

void ReadBounds(fz_context* ctx, pdf_document* doc, int page_index, fz_rect& bounds,
                EngineError& error) {
    pdf_page* volatile page = nullptr;
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, page_index);
        bounds = pdf_bound_page(ctx, page);
    }
    // fz_always runs on success and failure alike, before fz_catch, so the page is released either
    // way.
    fz_always(ctx) {
        fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
}

// Draws the page into a new pixmap (RGB, no alpha) on white; the caller drops it.
fz_pixmap* DrawPage(fz_context* ctx, pdf_document* doc, int page_index, float zoom,
                    EngineError& error) {
    pdf_page* volatile page = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    fz_device* volatile device = nullptr;
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, page_index);
        // A zoom of 1.0 keeps one pixel per point, 72 per inch: a 612 by 792 point page at zoom 2
        // gives a 1224 by 1584 pixel box.
        const fz_matrix ctm = fz_scale(zoom, zoom);
        const fz_irect box = fz_round_rect(fz_transform_rect(pdf_bound_page(ctx, page), ctm));
        // RGB with no alpha (the 0) gives 3 bytes per pixel; the pixmap is filled with 0xFF,
        // white, before drawing because the page paints only its own content.
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 0xFF);
        device = fz_new_draw_device(ctx, ctm, pixmap);
        pdf_run_page(ctx, page, device, fz_identity, nullptr);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    }
    fz_catch(ctx) {
        error.Record(ctx);
        // On failure the half-drawn pixmap is freed and null is returned, so the caller never owns
        // a pixmap on the error path.
        fz_drop_pixmap(ctx, pixmap);
        pixmap = nullptr;
    }
    return pixmap;
}

} // namespace

// PdfDocumentDeleter holds the raw context pointer, which is why ctx must outlive doc.
struct HostPageRenderer::Impl {
    std::string path;
    ContextPtr ctx; // before the document: dropped after it
    PdfDocumentPtr doc;
    int page_count = 0;

    void CheckPageIndex(int page_index) const {
        // Messages count pages from 1: page_index 3 reports "no page 4"; with page_count 0 every
        // index fails.
        if (page_index < 0 || page_index >= page_count) {
            throw HostError(HostError::Code::Unsupported, path,
                            "The document has no page " + std::to_string(page_index + 1));
        }
    }
};

HostPageRenderer::HostPageRenderer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HostPageRenderer::~HostPageRenderer() = default;

std::unique_ptr<HostPageRenderer> HostPageRenderer::Open(const std::string& path,
                                                         const std::string& password) {
    struct stat info {};
    // errno is cleared so that, when stat succeeds on a folder or device, the message says it is
    // not a regular file rather than showing an old error.
    errno = 0;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw HostError(HostError::Code::System, path,
                        std::string("The file could not be opened: ") +
                            (errno != 0 ? std::strerror(errno) : "it is not a regular file"));
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->ctx.reset(NewContext());
    if (!impl->ctx) {
        throw HostError(HostError::Code::Internal, path, "The PDF engine could not be started");
    }
    fz_context* ctx = impl->ctx.get();
    EngineError error;
    int locked = 0;
    // The document is wrapped at once, so the deleter frees it even when Open throws below.
    impl->doc = PdfDocumentPtr(
        OpenPdf(ctx, path.c_str(), password.c_str(), locked, impl->page_count, error),
        PdfDocumentDeleter{ctx});
    // An engine failure is reported before the lock is checked.
    if (error.Failed() || !impl->doc) {
        ThrowEngineError(error, HostError::Code::Damaged, path,
                         "The file is not a PDF document or is damaged");
    }
    // The message tells a missing password from a wrong one by whether a password was given.
    if (locked) {
        throw HostError(HostError::Code::Password, path,
                        password.empty() ? "The document is protected by an open password"
                                         : "The password does not open the document");
    }
    return std::unique_ptr<HostPageRenderer>(new HostPageRenderer(std::move(impl)));
}

int HostPageRenderer::PageCount() const noexcept {
    return m_impl->page_count;
}

void HostPageRenderer::PageSize(int page_index, double& width, double& height) const {
    m_impl->CheckPageIndex(page_index);
    fz_rect bounds{};
    EngineError error;
    ReadBounds(m_impl->ctx.get(), m_impl->doc.get(), page_index, bounds, error);
    if (error.Failed()) {
        ThrowEngineError(error, HostError::Code::Damaged, m_impl->path,
                         "Page " + std::to_string(page_index + 1) + " could not be read");
    }
    // The sizes are the differences of the bounds' corners; when the method throws, width and
    // height are left unchanged.
    width = bounds.x1 - bounds.x0;
    height = bounds.y1 - bounds.y0;
}

RenderedPage HostPageRenderer::Render(int page_index, double zoom) const {
    m_impl->CheckPageIndex(page_index);
    fz_context* ctx = m_impl->ctx.get();
    EngineError error;
    fz_pixmap* pixmap =
        DrawPage(ctx, m_impl->doc.get(), page_index, static_cast<float>(zoom), error);
    if (error.Failed() || pixmap == nullptr) {
        ThrowEngineError(error, HostError::Code::Damaged, m_impl->path,
                         "Page " + std::to_string(page_index + 1) + " could not be drawn");
    }
    RenderedPage page;
    page.width = fz_pixmap_width(ctx, pixmap);
    page.height = fz_pixmap_height(ctx, pixmap);
    // The copy takes stride times height bytes, whole rows with any padding: width 1224, stride
    // 3672 and height 1584 give 5816448 bytes.
    page.stride = static_cast<int>(fz_pixmap_stride(ctx, pixmap));
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    page.pixels.assign(samples, samples + static_cast<std::size_t>(page.stride) *
                                              static_cast<std::size_t>(page.height));
    // The pixels are copied out first, so the returned page owns its bytes and the pixmap can be
    // dropped.
    fz_drop_pixmap(ctx, pixmap);
    return page;
}

} // namespace tessaril
