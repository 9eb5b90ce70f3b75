// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/PdfFixture.h"

#include "util/TextConv.h"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace tessaril::test {

namespace {

// The font embedded for `FixtureText::embedded`; Debian's fonts-dejavu-core ships it.
constexpr const char* kEmbeddedFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Numbers in content streams and dictionaries: shortest round-trip form, locale independent.
std::string Num(double value) {
    // For example 12.0 gives "12" and 0.5 gives "0.5", with no decimal comma from the locale.
    return fmt::format("{}", value);
}

// Two uppercase hex digits per byte, for a PDF hex string: "Hi" gives "4869".
std::string Hex(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        out += fmt::format("{:02X}", static_cast<unsigned char>(c));
    }
    return out;
}

// Joins each surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600; a lone surrogate is kept as its own value.
std::u32string CodePoints(const std::string& utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    std::u32string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        out += c;
    }
    return out;
}

// The reverse of that joining, as four hex digits per UTF-16 unit: 0x1F600 gives "D83DDE00", 'A'
// gives "0041".
std::string Utf16BeHex(char32_t c) {
    std::u16string units;
    if (c >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units += static_cast<char16_t>(c);
    }
    std::string out;
    for (char16_t u : units) {
        out += fmt::format("{:04X}", static_cast<unsigned>(u));
    }
    return out;
}

// DejaVu Sans as a Type0 font with Identity-H encoding: text is drawn as 2-byte glyph ids, and
// a ToUnicode CMap maps every used glyph back to its character so that extractors recover it.
class EmbeddedFont {
public:
    explicit EmbeddedFont(QPDF& pdf) : m_pdf(pdf) {
        if (FT_Init_FreeType(&m_library) != 0) {
            throw std::runtime_error("PdfFixture: FreeType cannot start");
        }
        if (FT_New_Face(m_library, kEmbeddedFontPath, 0, &m_face) != 0) {
            // Freed here by hand, since the destructor does not run for an object whose
            // constructor throws.
            FT_Done_FreeType(m_library);
            throw std::runtime_error(std::string("PdfFixture: cannot load ") + kEmbeddedFontPath);
        }
        // Made now so that pages can refer to the font before Finish adds its descendant font and
        // ToUnicode map.
        m_font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H >>"));
    }
    ~EmbeddedFont() {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    EmbeddedFont(const EmbeddedFont&) = delete;
    EmbeddedFont& operator=(const EmbeddedFont&) = delete;

    QPDFObjectHandle font() const { return m_font; }

    // The hex string of glyph ids for `text`; remembers each glyph for widths and ToUnicode.
    std::string Encode(const std::string& text) {
        std::string out;
        for (char32_t c : CodePoints(text)) {
            const FT_UInt gid = FT_Get_Char_Index(m_face, c);
            // Glyph id 0 means the font lacks the character, and ids above 0xFFFF do not fit the
            // 2-byte codes of Identity-H.
            if (gid == 0 || gid > 0xFFFF) {
                throw std::runtime_error("PdfFixture: DejaVu Sans has no glyph for U+" +
                                         fmt::format("{:04X}", static_cast<uint32_t>(c)));
            }
            // Keyed by glyph id, so a repeated glyph is stored once; when two characters share a
            // glyph, emplace keeps the first.
            m_used.emplace(static_cast<uint16_t>(gid), c);
            // With Identity-H and the identity CIDToGIDMap set in Finish, the code drawn is the
            // glyph id itself: gid 36 gives "0024".
            out += fmt::format("{:04X}", gid);
        }
        return out;
    }

    // Completes the font objects once all text is drawn.
    void Finish() {
        std::ifstream in(kEmbeddedFontPath, std::ios::binary);
        const std::string ttf{std::istreambuf_iterator<char>(in), {}};
        // Reading to the end sets the fail bit together with eof, so only a failure without eof
        // counts as a read error.
        if (!in && !in.eof()) {
            throw std::runtime_error(std::string("PdfFixture: cannot read ") + kEmbeddedFontPath);
        }
        QPDFObjectHandle file = QPDFObjectHandle::newStream(&m_pdf, ttf);
        file.getDict().replaceKey("/Length1",
                                  QPDFObjectHandle::newInteger(static_cast<long long>(ttf.size())));

        // Converts font units to the 1000-per-em space of PDF metrics, truncating toward zero:
        // with 2048 units per em, an advance of 1255 gives 612 and a descender of -483 gives -235.
        const double scale = 1000.0 / m_face->units_per_EM;
        auto units = [&](long v) {
            return Num(static_cast<double>(static_cast<long>(static_cast<double>(v) * scale)));
        };
        QPDFObjectHandle descriptor = m_pdf.makeIndirectObject(QPDFObjectHandle::parse(fmt::format(
            "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [{} {} {} {}]"
            " /ItalicAngle 0 /Ascent {} /Descent {} /CapHeight {} /StemV 80 >>",
            units(m_face->bbox.xMin), units(m_face->bbox.yMin), units(m_face->bbox.xMax),
            units(m_face->bbox.yMax), units(m_face->ascender), units(m_face->descender),
            units(m_face->ascender))));
        descriptor.replaceKey("/FontFile2", file);

        std::string widths = "[";
        // Widths only for glyphs that were drawn, in ascending glyph id as the map keeps them;
        // FT_LOAD_NO_SCALE leaves the advance in font units for `units` to scale.
        for (const auto& [gid, c] : m_used) {
            if (FT_Load_Glyph(m_face, gid, FT_LOAD_NO_SCALE) != 0) {
                throw std::runtime_error("PdfFixture: cannot load a glyph");
            }
            widths += fmt::format(" {} [{}]", gid, units(m_face->glyph->metrics.horiAdvance));
        }
        widths += " ]";
        QPDFObjectHandle cid_font = m_pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans"
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /DW 1000 /CIDToGIDMap /Identity /W " +
            widths + " >>"));
        cid_font.replaceKey("/FontDescriptor", descriptor);

        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // At most 100 entries per bfchar block.
        auto it = m_used.begin();
        // The iterator carries over between blocks: 250 used glyphs give blocks of 100, 100 and 50
        // entries, each headed by its own count.
        while (it != m_used.end()) {
            std::string block;
            int count = 0;
            for (; it != m_used.end() && count < 100; ++it, ++count) {
                // Each entry maps a 2-byte glyph code to its character as UTF-16BE hex, so a
                // character beyond U+FFFF becomes a surrogate pair.
                block += fmt::format("<{:04X}> <{}>\n", it->first, Utf16BeHex(it->second));
            }
            cmap += fmt::format("{} beginbfchar\n{}endbfchar\n", count, block);
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

        m_font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cid_font}));
        m_font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&m_pdf, cmap));
    }

private:
    QPDF& m_pdf;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    QPDFObjectHandle m_font;
    std::map<uint16_t, char32_t> m_used;
};

// qpdf's R6 parameters give AES-256 encryption; accessibility and extraction are always allowed,
// the four change permissions follow allow_modify, printing is fully allowed and the final true
// encrypts the metadata too.
void Encrypt(QPDFWriter& writer, const FixtureOptions& options) {
    const bool modify = options.allow_modify;
    writer.setR6EncryptionParameters(options.user_password.c_str(), options.owner_password.c_str(),
                                     true,   // accessibility
                                     true,   // extract
                                     modify, // assemble
                                     modify, // annotate and forms
                                     modify, // fill forms
                                     modify, // modify other
                                     qpdf_r3p_full, true);
}

// A signature field on the first page whose value is a signature dictionary with a placeholder
// signature.
void AddSignature(QPDF& pdf) {
    // The contents are 32 zero bytes as 64 hex digits and the byte range covers nothing, so the
    // dictionary has the shape of a signature without signing any bytes.
    QPDFObjectHandle value = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached"
        " /ByteRange [0 0 0 0] /Contents <" +
        std::string(64, '0') + "> /Name (Fixture Signer) /M (D:20240101120000Z) >>"));
    // at(0) throws std::out_of_range for a document without pages, which WritePdf turns into a
    // runtime_error.
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 >>"));
    field.replaceKey("/V", value);
    field.replaceKey("/P", page);
    // Replaces the page's annotation list rather than adding to it; the pages WritePdf builds
    // carry none.
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /SigFlags 3 >>");
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    pdf.getRoot().replaceKey("/AcroForm", form);
}

// An XMP packet that identifies the document as PDF/A-1b, as the document's metadata stream.
void AddPdfAMetadata(QPDF& pdf) {
    const std::string xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<pdfaid:part>1</pdfaid:part>\n"
        "<pdfaid:conformance>B</pdfaid:conformance>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, xmp);
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", pdf.makeIndirectObject(metadata));
}

// Points the file's startxref at offset 1 (inside the header), where no cross-reference is.
void BreakStartXref(const std::string& path) {
    std::string bytes;
    {
        // In its own scope so the input stream is closed before the same path is opened for
        // writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // rfind takes the last startxref, the one a reader starts from; digits and end stay npos when
    // the keyword or its number is missing.
    const auto at = bytes.rfind("startxref");
    const auto digits = at == std::string::npos ? at : bytes.find_first_of("0123456789", at);
    const auto end =
        digits == std::string::npos ? digits : bytes.find_first_not_of("0123456789", digits);
    if (end == std::string::npos) {
        throw std::runtime_error("PdfFixture: no startxref in " + path);
    }
    // For example "startxref\n1234\n%%EOF" becomes "startxref\n1\n%%EOF"; the file gets shorter,
    // hence the truncating open.
    bytes.replace(digits, end - digits, "1");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("PdfFixture: cannot write " + path);
    }
}

} // namespace

void WritePdf(const std::string& path, const std::vector<FixturePage>& pages,
              const FixtureOptions& options) {
    try {
        QPDF pdf;
        pdf.emptyPDF();
        // Referenced by name without embedding; its WinAnsi encoding is why plain text goes
        // through utf8_to_win_ansi below.
        QPDFObjectHandle helvetica = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        // Created on the first embedded text and shared by every later page, so all embedded text
        // uses one font and one ToUnicode map.
        std::unique_ptr<EmbeddedFont> embedded;

        QPDFPageDocumentHelper doc(pdf);
        for (const FixturePage& page : pages) {
            // Passes 0, 270 and negative multiples such as -90, whose remainder is also 0; 45
            // throws.
            if (page.rotate % 90 != 0) {
                throw std::runtime_error("PdfFixture: rotation must be a multiple of 90");
            }
            std::string content;
            bool uses_embedded = false;
            for (const FixtureText& text : page.texts) {
                std::string shown;
                std::string font_name = "/F1";
                if (text.embedded) {
                    if (!embedded) {
                        embedded = std::make_unique<EmbeddedFont>(pdf);
                    }
                    shown = embedded->Encode(text.text);
                    font_name = "/F2";
                    uses_embedded = true;
                } else {
                    std::string win;
                    if (!QUtil::utf8_to_win_ansi(text.text, win)) {
                        throw std::runtime_error(
                            "PdfFixture: text outside WinAnsi needs embedded: " + text.text);
                    }
                    shown = Hex(win);
                }
                // Each run is its own text object placed by an absolute matrix, so runs do not
                // depend on one another: size 12 at (72, 720) with "Hi" gives "BT /F1 12 Tf 1 0 0
                // 1 72 720 Tm <4869> Tj ET".
                content += fmt::format("BT {} {} Tf 1 0 0 1 {} {} Tm <{}> Tj ET\n", font_name,
                                       Num(text.size), Num(text.x), Num(text.y), shown);
            }

            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            fonts.replaceKey("/F1", helvetica);
            if (uses_embedded) {
                fonts.replaceKey("/F2", embedded->font());
            }
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);

            QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            dict.replaceKey("/MediaBox",
                            QPDFObjectHandle::newFromRectangle(
                                QPDFObjectHandle::Rectangle(0, 0, page.width, page.height)));
            if (page.crop_box) {
                const auto& c = *page.crop_box;
                dict.replaceKey("/CropBox",
                                QPDFObjectHandle::newFromRectangle(
                                    QPDFObjectHandle::Rectangle(c[0], c[1], c[2], c[3])));
            }
            if (page.rotate != 0) {
                dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.rotate));
            }
            dict.replaceKey("/Resources", resources);
            dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
            // false appends the page after those already added, so the file keeps the order of
            // `pages`.
            doc.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
        }
        // Must follow the page loop, since Finish writes widths and ToUnicode entries only for
        // glyphs encoded so far.
        if (embedded) {
            embedded->Finish();
        }

        if (options.signature) {
            AddSignature(pdf);
        }
        if (options.pdfa) {
            AddPdfAMetadata(pdf);
        }

        QPDFWriter writer(pdf, path.c_str());
        writer.setCompressStreams(options.compress_streams);
        if (!options.user_password.empty() || !options.owner_password.empty()) {
            Encrypt(writer, options);
        }
        writer.write();
        // Applied to the file on disk after writing, so qpdf never sees the damaged offset.
        if (options.broken_xref) {
            BreakStartXref(path);
        }
    } catch (const std::runtime_error&) {
        // A runtime_error, this file's own included, passes through unchanged; any other
        // std::exception, such as out_of_range from a document without pages, is rewrapped with
        // the prefix.
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("PdfFixture: ") + e.what());
    }
}

void WriteTextPdf(const std::string& path, const std::vector<std::string>& page_texts,
                  const FixtureOptions& options) {
    std::vector<FixturePage> pages;
    for (const std::string& text : page_texts) {
        FixturePage page;
        // Lines start at y 720 and move down 14 units each; an empty line is skipped but still
        // takes its step, so "a\n\nb" puts a at 720 and b at 692.
        double y = 720;
        size_t start = 0;
        // The `<=` lets the text after the last newline be handled; a trailing newline yields an
        // empty last line that is skipped, and an empty page text still gives a page without text.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            FixtureText line;
            line.y = y;
            line.text = text.substr(start, end - start);
            if (!line.text.empty()) {
                page.texts.push_back(line);
            }
            y -= 14;
            start = end + 1;
        }
        pages.push_back(std::move(page));
    }
    WritePdf(path, pages, options);
}

} // namespace tessaril::test
