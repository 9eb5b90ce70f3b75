// SPDX-License-Identifier: AGPL-3.0-or-later
// The word finder on generated PDFs: words, their attributes and the place of every character,
// in the page's unrotated user space whatever the page's rotation and crop box.

#include "host/HostError.h"
#include "host/HostTextDocument.h"
#include "host/HostWordFinder.h"

#include "FixedPointPrinters.h"
#include "support/ExpectHostError.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"
#include "util/Index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tessaril {
namespace {

using test::FixturePage;
using test::FixtureText;

constexpr std::uint16_t S = HostWord::kSpaceAfter;
constexpr std::uint16_t L = HostWord::kLineEnd;

// Advance widths of Helvetica (per 1000 units of the font size) for the letters used here.
double HelveticaWidth(const std::string& text, double size) {
    static const std::map<char, int> widths = {{' ', 278}, {'B', 667}, {'e', 556}, {'g', 556},
                                               {'h', 556}, {'i', 222}, {'n', 556}, {'o', 556},
                                               {'r', 333}, {'t', 278}, {'w', 722}};
    double total = 0;
    for (char c : text) {
        total += widths.at(c);
    }
    return total * size / 1000;
}

struct Bounds {
    double left, bottom, right, top;
};

Bounds BoundsOf(const ASFixedQuad& q) {
    const ASFixedPoint points[] = {q.tl, q.tr, q.bl, q.br};
    Bounds b{1e9, 1e9, -1e9, -1e9};
    for (const ASFixedPoint& p : points) {
        b.left = std::min(b.left, FixedToFloat(p.h));
        b.right = std::max(b.right, FixedToFloat(p.h));
        b.bottom = std::min(b.bottom, FixedToFloat(p.v));
        b.top = std::max(b.top, FixedToFloat(p.v));
    }
    return b;
}

// What a word should be: its text and attributes, and the baseline start and size it was
// drawn with (in user space).
struct ExpectedWord {
    std::string text;
    std::uint16_t attributes;
    double x, y, size;
};

// Checks that the word's characters sit where the text was drawn: each character's box
// starts where the previous one ended (Helvetica advances), the first at x, the baseline
// inside the box near its bottom, and the quad upright (text reads left to right, y up).
void ExpectWordAt(const HostWord& word, const ExpectedWord& expected, const std::string& where) {
    SCOPED_TRACE(where + " word " + expected.text);
    ASSERT_EQ(word.CharCount(), static_cast<int>(expected.text.size()));
    double left = expected.x;
    for (int i = 0; i < word.CharCount(); ++i) {
        const auto quad = word.CharQuad(i);
        ASSERT_TRUE(quad.has_value());
        const Bounds b = BoundsOf(*quad);
        const double right =
            left +
            HelveticaWidth(expected.text.substr(static_cast<std::size_t>(i), 1), expected.size);
        EXPECT_NEAR(b.left, left, 0.5) << "char " << i;
        EXPECT_NEAR(b.right, right, 0.5) << "char " << i;
        EXPECT_LE(b.bottom, expected.y) << "char " << i;
        EXPECT_GE(b.bottom, expected.y - 0.35 * expected.size) << "char " << i;
        EXPECT_GE(b.top, expected.y + 0.6 * expected.size) << "char " << i;
        EXPECT_LE(b.top, expected.y + 1.2 * expected.size) << "char " << i;
        EXPECT_GT(quad->tl.v, quad->bl.v) << "char " << i;
        EXPECT_GT(quad->tr.h, quad->tl.h) << "char " << i;
        left = right;
    }
}

std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

TEST(HostWordFinder, WordsAndQuadsOnRotatedAndCroppedPages) {
    const std::vector<FixtureText> texts = {
        {72, 720, 12, "one two", false},
        {72, 706, 12, "three", false},
        {300, 400, 20, "Big", false},
    };
    const std::vector<ExpectedWord> expected = {
        {"one", S, 72, 720, 12},
        {"two", L, 72 + HelveticaWidth("one ", 12), 720, 12},
        {"three", L, 72, 706, 12},
        {"Big", L, 300, 400, 20},
    };
    struct Case {
        const char* name;
        int rotate;
        std::optional<std::array<double, 4>> crop_box;
    } cases[] = {
        {"upright", 0, std::nullopt},
        {"rotated 90", 90, std::nullopt},
        {"rotated 180", 180, std::nullopt},
        {"rotated 270", 270, std::nullopt},
        {"cropped", 0, std::array<double, 4>{50, 300, 400, 750}},
        {"cropped and rotated 90", 90, std::array<double, 4>{50, 300, 400, 750}},
        {"cropped and rotated 270", 270, std::array<double, 4>{40, 350, 500, 760}},
    };
    std::vector<FixturePage> pages;
    for (const Case& c : cases) {
        pages.push_back({612, 792, c.rotate, c.crop_box, texts});
    }
    test::TempDir dir;
    test::WritePdf(dir.file("rotated.pdf"), pages);
    const auto document = HostTextDocument::Open(dir.file("rotated.pdf"));
    const auto finder = HostWordFinder::Create(*document, HostWordFinder::kReadingFlagsSearch);

    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const auto list = finder->AcquireWordList(i);
        EXPECT_EQ(list->PageIndex(), i);
        ASSERT_EQ(list->WordCount(), static_cast<int>(expected.size())) << cases[i].name;
        for (int w = 0; w < list->WordCount(); ++w) {
            const HostWord& word = *list->GetNthWord(w);
            EXPECT_EQ(Narrow(word.Text()), At(expected, w).text) << cases[i].name;
            EXPECT_EQ(word.Attributes(), At(expected, w).attributes) << cases[i].name;
            EXPECT_EQ(word.Length(), static_cast<int>(At(expected, w).text.size()));
            ExpectWordAt(word, At(expected, w), cases[i].name);
        }
    }
}

TEST(HostWordFinder, EachPageHasItsOwnWords) {
    test::TempDir dir;
    const std::string path = dir.file("pages.pdf");
    test::WriteTextPdf(path, {"first page", "", "third page\nsecond line"});
    const auto document = HostTextDocument::Open(path);
    ASSERT_EQ(document->PageCount(), 3);

    struct Case {
        int page;
        std::vector<std::pair<std::string, std::uint16_t>> words;
    } cases[] = {
        {2, {{"third", S}, {"page", L}, {"second", S}, {"line", L}}},
        {0, {{"first", S}, {"page", L}}},
        {1, {}},
    };
    // Both reading flags the program uses give the same words.
    for (std::uint16_t flags :
         {HostWordFinder::kReadingFlagsSearch, HostWordFinder::kReadingFlagsKeywords}) {
        const auto finder = HostWordFinder::Create(*document, flags);
        EXPECT_EQ(finder->ReadingFlags(), flags);
        for (const Case& c : cases) {
            const auto list = finder->AcquireWordList(c.page);
            std::vector<std::pair<std::string, std::uint16_t>> words;
            for (int i = 0; i < list->WordCount(); ++i) {
                words.emplace_back(Narrow(list->GetNthWord(i)->Text()),
                                   list->GetNthWord(i)->Attributes());
            }
            EXPECT_EQ(words, c.words) << "page " << c.page;
        }
        for (int page : {-1, 3}) {
            EXPECT_HOST_ERROR(finder->AcquireWordList(page), HostError::Code::Unsupported,
                              "The document has no page")
                << "page " << page;
        }
    }
}

TEST(HostWordFinder, NonLatinTextComesBackAsUtf16) {
    test::TempDir dir;
    const std::string path = dir.file("unicode.pdf");
    test::WritePdf(path, {{612,
                           792,
                           0,
                           std::nullopt,
                           {{72, 720, 14, "Zo\u00EB \u0416\u0443\u043A", true},
                            {72, 690, 14, "\u03A9\u03BC\u03AD\u03B3\u03B1-7\u20AC", true},
                            // A ligature glyph is split into its letters.
                            {72, 660, 14, "\uFB01nd", true}}}});
    const auto document = HostTextDocument::Open(path);
    const auto list =
        HostWordFinder::Create(*document, HostWordFinder::kReadingFlagsSearch)->AcquireWordList(0);
    const std::vector<std::u16string> expected = {
        u"Zo\u00EB", u"\u0416\u0443\u043A", u"\u03A9\u03BC\u03AD\u03B3\u03B1-7\u20AC", u"find"};
    ASSERT_EQ(list->WordCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < list->WordCount(); ++i) {
        const HostWord& word = *list->GetNthWord(i);
        EXPECT_EQ(word.Text(), At(expected, i)) << i;
        EXPECT_EQ(word.CharCount(), static_cast<int>(At(expected, i).size())) << i;
        for (int p = 0; p < word.Length(); ++p) {
            EXPECT_EQ(word.CharLength(p), 1);
            EXPECT_EQ(word.CharFlags(p), 0);
        }
    }
    // The two halves of the ligature share its box: "f" ends where "i" starts.
    const HostWord& find = *list->GetNthWord(3);
    EXPECT_NEAR(BoundsOf(*find.CharQuad(0)).right, BoundsOf(*find.CharQuad(1)).left, 0.01);
    EXPECT_NEAR(BoundsOf(*find.CharQuad(0)).left, 72, 0.5);
}

TEST(HostWordFinder, ReadsADocumentWithOnlyAnOwnerPassword) {
    test::TempDir dir;
    const std::string path = dir.file("owner.pdf");
    test::FixtureOptions options;
    options.owner_password = "owner-secret";
    options.allow_modify = false;
    test::WriteTextPdf(path, {"Invoice 2024-117"}, options);
    const auto document = HostTextDocument::Open(path);
    const auto list =
        HostWordFinder::Create(*document, HostWordFinder::kReadingFlagsSearch)->AcquireWordList(0);
    ASSERT_EQ(list->WordCount(), 2);
    EXPECT_EQ(list->GetNthWord(0)->Text(), u"Invoice");
    EXPECT_EQ(list->GetNthWord(1)->Text(), u"2024-117");
}

// A batch reads its documents one after another on one engine: each gives the words and
// character boxes it gives on an engine of its own, also after a file the engine could not open.
TEST(HostWordFinder, DocumentsReadOnOneEngineMatchDocumentsReadAlone) {
    test::TempDir dir;
    test::WriteTextPdf(dir.file("a.pdf"), {"Employee: Alice Example", "SSN: 123-45-6789"});
    test::WriteTextPdf(dir.file("b.pdf"), {"second document\nwith two lines"});
    test::WriteFileBytes(dir.file("broken.pdf"), "%PDF-1.7 not really");

    const auto words_of = [](const HostTextDocument& document) {
        std::vector<std::pair<std::string, std::vector<ASFixedQuad>>> words;
        const auto finder = HostWordFinder::Create(document, HostWordFinder::kReadingFlagsSearch);
        for (int page = 0; page < document.PageCount(); ++page) {
            const auto list = finder->AcquireWordList(page);
            for (int i = 0; i < list->WordCount(); ++i) {
                const HostWord& word = *list->GetNthWord(i);
                std::vector<ASFixedQuad> quads;
                for (int c = 0; c < word.Length(); ++c) {
                    quads.push_back(word.CharQuad(c).value());
                }
                words.emplace_back(Narrow(word.Text()), quads);
            }
        }
        return words;
    };

    HostPdfEngine engine;
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"a.pdf", "broken.pdf", "b.pdf", "a.pdf"}) {
            const std::string path = dir.file(name);
            if (std::string(name) == "broken.pdf") {
                EXPECT_HOST_ERROR(HostTextDocument::Open(path, engine), HostError::Code::Damaged,
                                  "The file is not a PDF document or is damaged");
                continue;
            }
            const auto shared = HostTextDocument::Open(path, engine);
            const auto alone = HostTextDocument::Open(path);
            EXPECT_EQ(shared->PageCount(), alone->PageCount()) << name;
            EXPECT_EQ(words_of(*shared), words_of(*alone)) << name;
            EXPECT_FALSE(words_of(*shared).empty()) << name;
        }
    }
}

// A one-page PDF that draws "AAA" in 12-point Helvetica, not embedded, as font object 5, whose
// dictionary ends with `font_extra`.
std::string HelveticaPdf(const std::string& font_extra) {
    const std::string content = "BT /F1 12 Tf 72 720 Td (AAA) Tj ET";
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
           " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >> endobj\n"
           "4 0 obj << /Length " +
           std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream\nendobj\n"
           "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica " +
           font_extra +
           " >> endobj\n"
           "trailer << /Root 1 0 R /Size 6 >>\n%%EOF\n";
}

// Documents read on one engine share the fonts they name without embedding, but only between
// font dictionaries that are equal: the same font object with other widths or another encoding
// in the next document is a font of its own.
TEST(HostWordFinder, OneEngineSharesOnlyEqualFonts) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string font_extra;
        double width; // of each "A", in points
    } cases[] = {
        {"standard.pdf", "", 667 * 12 / 1000.0},
        {"wide.pdf", "/FirstChar 65 /LastChar 65 /Widths [1500]", 18},
        {"wider.pdf", "/FirstChar 65 /LastChar 65 /Widths [2000]", 24},
        {"encoded.pdf",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> /FirstChar 65 "
         "/LastChar 65 /Widths [1500]",
         18},
    };
    for (const Case& c : cases) {
        test::WriteFileBytes(dir.file(c.name), HelveticaPdf(c.font_extra));
    }

    HostPdfEngine engine;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto document = HostTextDocument::Open(dir.file(c.name), engine);
            const auto list = HostWordFinder::Create(*document, HostWordFinder::kReadingFlagsSearch)
                                  ->AcquireWordList(0);
            // Wide advances leave gaps, which may split the letters into words of their own:
            // what counts is where each letter starts.
            std::u16string text;
            std::vector<double> lefts;
            for (int w = 0; w < list->WordCount(); ++w) {
                const HostWord& word = *list->GetNthWord(w);
                text += word.Text();
                for (int i = 0; i < word.Length(); ++i) {
                    lefts.push_back(BoundsOf(word.CharQuad(i).value()).left);
                }
            }
            EXPECT_EQ(text, std::string(c.name) == "encoded.pdf" ? u"BBB" : u"AAA");
            ASSERT_EQ(lefts.size(), 3u);
            for (std::size_t i = 0; i < lefts.size(); ++i) {
                EXPECT_NEAR(lefts[i], 72 + static_cast<double>(i) * c.width, 0.5) << "char " << i;
            }
        }
    }
}

} // namespace
} // namespace tessaril
