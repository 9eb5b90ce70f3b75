// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostWordFinder.h"

#include "host/HostTextDocument.h"

#include "MuPdf.h"

#include <string>

namespace tessaril {

namespace {

// Ligatures are split into their letters (each with its share of the glyph's box) so that a
// search sees plain text; white space is normalised to spaces, and spaces are synthesised
// where a line leaves a gap, because spaces are what separate the words. No images.
constexpr int kStextFlags = 0;

fz_stext_page* ExtractText(fz_context* ctx, pdf_document* doc, int page_index, EngineError& error) {
    fz_stext_page* volatile text = nullptr; // volatile: assigned inside the setjmp frame
    fz_stext_options options{};
    options.flags = kStextFlags;
    fz_try(ctx) {
        text = fz_new_stext_page_from_page_number(ctx, &doc->super, page_index, &options);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return text;
}

ASFixedPoint ToPage(fz_point point, const fz_matrix& to_page) {
    const fz_point p = fz_transform_point(point, to_page);
    return {FloatToFixed(p.x), FloatToFixed(p.y)};
}

} // namespace

HostWordFinder::~HostWordFinder() = default;

std::unique_ptr<HostWordFinder> HostWordFinder::Create(const HostTextDocument& document,
                                                       std::uint16_t reading_flags) {
    return std::unique_ptr<HostWordFinder>(new HostWordFinder(document, reading_flags));
}

std::unique_ptr<HostWordList> HostWordFinder::AcquireWordList(int page_index) const {
    const HostTextDocument::Impl& impl = *m_document.m_impl;
    impl.CheckPageIndex(page_index);
    const PageGeometry geometry = impl.ReadPageGeometry(page_index);
    // The structured text is in display space; the page's own matrix, inverted, takes it back
    // to user space.
    const fz_matrix to_page = fz_invert_matrix(geometry.ctm);

    fz_context* ctx = impl.ctx;
    // Fonts that earlier documents built are lent to this one; those this page builds without
    // a warning are kept for later ones.
    const std::size_t warnings_before = impl.engine->warnings.total;
    impl.engine->ShareFonts(impl.doc.get(), page_index);
    EngineError error;
    StextPagePtr text(ExtractText(ctx, impl.doc.get(), page_index, error), StextPageDeleter{ctx});
    impl.engine->KeepFonts(error.Failed() || impl.engine->warnings.total != warnings_before);
    if (error.Failed() || !text) {
        ThrowEngineError(error, HostError::Code::Damaged, impl.path,
                         "The text of page " + std::to_string(page_index + 1) +
                             " could not be read");
    }

    // Plain traversal of the finished structure: nothing here calls into the engine's error
    // frames.
    auto list = std::make_unique<HostWordList>(page_index);
    for (const fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) {
            continue;
        }
        for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                const char32_t c = ch->c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(ch->c);
                const ASFixedQuad quad{ToPage(ch->quad.ul, to_page), ToPage(ch->quad.ur, to_page),
                                       ToPage(ch->quad.ll, to_page), ToPage(ch->quad.lr, to_page)};
                list->AddChar(c, quad);
            }
            list->EndLine();
        }
    }
    list->Finish();
    return list;
}

} // namespace tessaril
