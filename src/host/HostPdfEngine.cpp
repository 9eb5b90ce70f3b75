#include "host/HostPdfEngine.h"

#include "MuPdf.h"

#include <cinttypes>
#include <cstdio>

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

pdf_font_desc* LoadFont(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* font) {
    pdf_font_desc* volatile desc = nullptr;
    fz_try(ctx) {
        desc = pdf_load_font(ctx, doc, resources, font);
    }
    fz_catch(ctx) {
        desc = nullptr;
    }
    return desc;
}

// The engine looks a font up in its store under the font object before it builds one; a font
// the document holds already (a second page naming it) stays as it is.
void StoreFont(fz_context* ctx, pdf_obj* font, pdf_font_desc* desc) {
    fz_try(ctx) {
        // A font description is found by its drop function and the font object.
        auto* held = static_cast<pdf_font_desc*>(pdf_find_item(ctx, desc->storable.drop, font));
        if (held != nullptr) {
            pdf_drop_font(ctx, held);
        } else {
            pdf_store_item(ctx, font, desc, desc->size);
        }
    }
    fz_catch(ctx) {}
}

// The engine reports problems it works around (broken streams, repaired tables) as warnings
// and errors on standard error; this program reports them itself, so they are dropped.
void Quiet(void*, const char*) {}

} // namespace

HostPdfEngine::HostPdfEngine(std::size_t store_limit) : m_impl(std::make_unique<Impl>()) {
    m_impl->ctx.reset(fz_new_context(nullptr, nullptr, store_limit));
    if (!m_impl->ctx) {
        throw HostError(HostError::Code::Internal, "", "The PDF engine could not be started");
    }
    fz_set_error_callback(m_impl->ctx.get(), Quiet, nullptr);
    fz_set_warning_callback(m_impl->ctx.get(), Quiet, nullptr);
}

HostPdfEngine::~HostPdfEngine() = default;

} // namespace tessaril

namespace tessaril {

void HostPdfEngine::Impl::ShareFonts(pdf_document* doc, int page_index) noexcept {
    fz_context* context = ctx.get();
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
                continue;
            }
            FontDescPtr desc(LoadFont(context, doc, page.resources, page.fonts[i]),
                             FontDescDeleter{context});
            if (!desc) {
                continue;
            }
            if (shared_fonts.size() >= kSharedFontLimit) {
                shared_fonts.clear(); // a batch of many different fonts: start over
            }
            shared_fonts.emplace(std::move(text), std::move(desc));
        } catch (const std::bad_alloc&) {
            // Sharing is only a saving: the page reads its fonts itself.
        }
    }
}

} // namespace tessaril
