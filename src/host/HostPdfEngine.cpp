// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostPdfEngine.h"

#include "MuPdf.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace tessaril {

namespace {

// The most fonts of one page that are offered for sharing; a page naming more reads the rest
// the usual way.
constexpr int kFontsPerPage = 32;

// Writes a font dictionary, with every object it refers to, as text into a fixed buffer: two
// dictionaries with equal text describe the same font. No shareable font holds a stream (an
// embedded font program, a ToUnicode map): a dictionary that leads to one, or that nests
// deeper or writes longer than the buffer, cannot be shared.
struct KeyWriter {
    static constexpr int kMaxDepth = 6;
    char text[16384];
    std::size_t length = 0;
    bool shareable = true;

    void Put(const char* data, std::size_t size) {
        if (size > sizeof text - length) {
            shareable = false;
            return;
        }
        std::memcpy(text + length, data, size);
        length += size;
    }
    void Put(const char* data) { Put(data, std::strlen(data)); }

    // Calls into the engine, which may throw: call inside an fz_try frame only.
    void Write(fz_context* ctx, pdf_obj* obj, int depth) {
        if (!shareable) {
            return;
        }
        if (depth > kMaxDepth || pdf_is_stream(ctx, obj)) {
            shareable = false;
            return;
        }
        obj = pdf_resolve_indirect(ctx, obj);
        char number[64];
        if (pdf_is_dict(ctx, obj)) {
            const int n = pdf_dict_len(ctx, obj);
            Put("<<");
            for (int i = 0; i < n && shareable; ++i) {
                Write(ctx, pdf_dict_get_key(ctx, obj, i), depth + 1);
                Write(ctx, pdf_dict_get_val(ctx, obj, i), depth + 1);
            }
            Put(">>");
        } else if (pdf_is_array(ctx, obj)) {
            const int n = pdf_array_len(ctx, obj);
            Put("[");
            for (int i = 0; i < n && shareable; ++i) {
                Write(ctx, pdf_array_get(ctx, obj, i), depth + 1);
            }
            Put("]");
        } else if (pdf_is_name(ctx, obj)) {
            Put("/");
            Put(pdf_to_name(ctx, obj));
            Put(" ");
        } else if (pdf_is_int(ctx, obj)) {
            std::snprintf(number, sizeof number, "%" PRId64 " ", pdf_to_int64(ctx, obj));
            Put(number);
        } else if (pdf_is_real(ctx, obj)) {
            std::snprintf(number, sizeof number, "%.9g ",
                          static_cast<double>(pdf_to_real(ctx, obj)));
            Put(number);
        } else if (pdf_is_string(ctx, obj)) {
            size_t size = 0;
            const char* bytes = pdf_to_string(ctx, obj, &size);
            std::snprintf(number, sizeof number, "(%zu:", size);
            Put(number);
            Put(bytes, size);
            Put(")");
        } else if (pdf_is_bool(ctx, obj)) {
            Put(pdf_to_bool(ctx, obj) ? "true " : "false ");
        } else {
            Put("null ");
        }
    }
};

// The fonts of a page's resources, and the resources: borrowed from the document.
struct PageFonts {
    pdf_obj* resources = nullptr;
    pdf_obj* fonts[kFontsPerPage] = {};
    int count = 0;
};

void ListPageFonts(fz_context* ctx, pdf_document* doc, int page_index, PageFonts& out) {
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, doc, page_index);
        out.resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        pdf_obj* fonts = pdf_dict_get(ctx, out.resources, PDF_NAME(Font));
        const int n = pdf_dict_len(ctx, fonts);
        for (int i = 0; i < n && out.count < kFontsPerPage; ++i) {
            pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
            // Only a font object of its own is found again by the engine under its number.
            if (pdf_is_indirect(ctx, font)) {
                out.fonts[out.count++] = font;
            }
        }
    }
    fz_catch(ctx) {
        out.count = 0;
    }
}

// Whether `font` is a simple font that names its glyphs' shapes without holding them (Type1,
// MMType1 or TrueType, nothing embedded), with its key written into `key`.
bool WriteFontKey(fz_context* ctx, pdf_obj* font, KeyWriter& key) {
    volatile bool shareable = false;
    fz_try(ctx) {
        pdf_obj* subtype = pdf_dict_get(ctx, font, PDF_NAME(Subtype));
        if ((pdf_name_eq(ctx, subtype, PDF_NAME(Type1)) ||
             pdf_name_eq(ctx, subtype, PDF_NAME(MMType1)) ||
             pdf_name_eq(ctx, subtype, PDF_NAME(TrueType))) &&
            !pdf_dict_get(ctx, font, PDF_NAME(CharProcs)) &&
            !pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts))) {
            key.Write(ctx, font, 0);
            shareable = key.shareable;
        }
    }
    fz_catch(ctx) {
        shareable = false;
    }
    return shareable;
}

// A font description is known to the engine's store by its drop function, which the engine
// keeps to itself: this builds one standard font in a document of its own to learn it.
fz_store_drop_fn* ProbeFontDrop(fz_context* ctx) {
    fz_store_drop_fn* volatile drop = nullptr;
    pdf_document* volatile doc = nullptr;
    pdf_obj* volatile font = nullptr;
    pdf_font_desc* volatile desc = nullptr;
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        font = pdf_add_new_dict(ctx, doc, 3);
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "Helvetica");
        desc = pdf_load_font(ctx, doc, nullptr, font);
        drop = desc->storable.drop;
    }
    fz_always(ctx) {
        pdf_drop_font(ctx, desc);
        pdf_drop_obj(ctx, font);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        drop = nullptr;
    }
    return drop;
}

// The font description the document's store holds for `font`, kept for the caller; null when
// it holds none.
pdf_font_desc* FindFont(fz_context* ctx, fz_store_drop_fn* drop, pdf_obj* font) {
    pdf_font_desc* volatile desc = nullptr;
    fz_try(ctx) {
        desc = static_cast<pdf_font_desc*>(pdf_find_item(ctx, drop, font));
    }
    fz_catch(ctx) {
        desc = nullptr;
    }
    return desc;
}

// Gives the document `desc` for `font`, unless its store holds a font for it already (a second
// page naming it).
void StoreFont(fz_context* ctx, pdf_obj* font, pdf_font_desc* desc) {
    if (pdf_font_desc* held = FindFont(ctx, desc->storable.drop, font)) {
        pdf_drop_font(ctx, held);
        return;
    }
    fz_try(ctx) {
        pdf_store_item(ctx, font, desc, desc->size);
    }
    fz_catch(ctx) {}
}

// The engine prints the errors it catches itself on standard error; this program reports the
// errors that reach it in its own words, so they are dropped.
void Quiet(void*, const char*) {}

// The problems the engine works around (broken streams, repaired tables) are kept for the
// document being read. Called from inside the engine: nothing may escape.
void KeepWarning(void* user, const char* message) {
    try {
        static_cast<HostPdfEngine::Impl*>(user)->warnings.Add(message ? message : "");
    } catch (...) {
        // Out of memory: the warning is lost, the reading goes on.
    }
}

} // namespace

HostPdfEngine::HostPdfEngine(std::size_t store_limit) : m_impl(std::make_unique<Impl>()) {
    m_impl->ctx.reset(fz_new_context(nullptr, nullptr, store_limit));
    if (!m_impl->ctx) {
        throw HostError(HostError::Code::Internal, "", "The PDF engine could not be started");
    }
    fz_set_error_callback(m_impl->ctx.get(), Quiet, nullptr);
    fz_set_warning_callback(m_impl->ctx.get(), KeepWarning, m_impl.get());
}

HostPdfEngine::~HostPdfEngine() {
    // Dropping the context flushes a warning it still holds back; nobody takes it any more.
    fz_set_warning_callback(m_impl->ctx.get(), Quiet, nullptr);
}

HostWarnings HostPdfEngine::Impl::TakeWarnings() {
    // A warning repeated is held back until another one comes: it is counted now.
    fz_flush_warnings(ctx.get());
    return std::exchange(warnings, HostWarnings{});
}

} // namespace tessaril

namespace tessaril {

void HostPdfEngine::Impl::ShareFonts(pdf_document* doc, int page_index) noexcept {
    fz_context* context = ctx.get();
    pending_fonts.clear();
    PageFonts page;
    ListPageFonts(context, doc, page_index, page);
    KeyWriter key;
    for (int i = 0; i < page.count; ++i) {
        key.length = 0;
        key.shareable = true;
        if (!WriteFontKey(context, page.fonts[i], key)) {
            continue;
        }
        try {
            std::string text(key.text, key.length);
            const auto kept = shared_fonts.find(text);
            if (kept != shared_fonts.end()) {
                StoreFont(context, page.fonts[i], kept->second.get());
            } else {
                pending_fonts.emplace_back(page.fonts[i], std::move(text));
            }
        } catch (const std::bad_alloc&) {
            // Sharing is only a saving: the page reads its fonts itself.
        }
    }
}

void HostPdfEngine::Impl::KeepFonts(bool page_warned) noexcept {
    fz_context* context = ctx.get();
    if (!page_warned && !pending_fonts.empty() && !font_drop_probed) {
        font_drop_probed = true;
        font_drop = ProbeFontDrop(context);
    }
    if (!page_warned && font_drop != nullptr) {
        for (auto& [font, key] : pending_fonts) {
            FontDescPtr desc(FindFont(context, font_drop, font), FontDescDeleter{context});
            if (!desc) {
                continue; // not used by the page's text, or dropped from the store already
            }
            try {
                if (shared_fonts.size() >= kSharedFontLimit) {
                    shared_fonts.clear(); // a batch of many different fonts: start over
                }
                shared_fonts.emplace(std::move(key), std::move(desc));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    pending_fonts.clear();
}

} // namespace tessaril
