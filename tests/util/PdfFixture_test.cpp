// SPDX-License-Identifier: AGPL-3.0-or-later
// The fixture generator is what every PDF test stands on: check with two independent readers that
// text lands where it was asked, on plain, rotated and cropped pages, and that encryption holds.

#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace tessaril {
namespace {

using test::FixtureOptions;
using test::FixturePage;
using test::FixtureText;
using test::RunProcess;

// A position in a reader's displayed page space, with its origin at the top left, so y grows
// downward.
struct Point {
    double x;
    double y;
};

// Origin of the first character `c` on page `page` (1-based), in MuPDF's displayed page space
// (top-left origin, crop box and rotation applied).
std::optional<Point> MuPdfCharOrigin(const std::string& pdf, int page, const std::string& c) {
    // mutool renders the one page as structured-text XML, in which each char element carries its
    // origin.
    const auto r =
        RunProcess({"mutool", "draw", "-F", "stext", "-o", "-", pdf, std::to_string(page)});
    // c is put into the pattern as is, so it must hold no regex special characters. The pattern
    // also needs x and y to come before c in the element.
    const std::regex re("<char [^>]*x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*c=\"" + c + "\"");
    std::smatch m;
    // A failed tool run and a character that is not found both give nullopt, which callers assert
    // against.
    if (r.status != 0 || !std::regex_search(r.out, m, re)) {
        return std::nullopt;
    }
    return Point{std::stod(m[1]), std::stod(m[2])};
}

// Left edge of the word `word` in poppler's displayed page space (crop box applied).
std::optional<double> PopplerWordLeft(const std::string& pdf, int page, const std::string& word) {
    const auto p = std::to_string(page);
    // -bbox writes each word with its box, -cropbox measures against the crop box, and -f/-l limit
    // the output to the one page.
    const auto r = RunProcess({"pdftotext", "-cropbox", "-bbox", "-f", p, "-l", p, pdf, "-"});
    // The word goes into the pattern as is, and xMin must be the word element's first attribute
    // for it to match.
    const std::regex re("<word xMin=\"([-0-9.]+)\"[^>]*>" + word + "</word>");
    std::smatch m;
    if (r.status != 0 || !std::regex_search(r.out, m, re)) {
        return std::nullopt;
    }
    return std::stod(m[1]);
}

// Each test checks for the three command-line readers before it runs and gets its own temporary
// folder.
class PdfFixtureTest : public ::testing::Test {
protected:
    void SetUp() override { NEED_TOOLS("mutool", "pdftotext", "pdfinfo"); }
    test::TempDir dir;
};

// Text is placed in PDF space, whose origin is at the bottom left. Plain: y = 792 - 700 = 92. At
// 90° the PDF y becomes the displayed x. At 180°, x = 612 - 100 = 512. At 270°, x = 792 - 700 = 92
// and y = 612 - 100 = 512. For the crop box 50, 50, 400, 500: x = 100 - 50 = 50 and y = 500 - 300
// = 200.
TEST_F(PdfFixtureTest, TextLandsWhereAskedOnPlainRotatedAndCroppedPages) {
    struct Case {
        const char* name;
        FixturePage page;
        Point expected; // displayed, from the top-left corner
    };
    const Case cases[] = {
        {"plain", {612, 792, 0, std::nullopt, {{100, 700, 20, "Plain"}}}, {100, 92}},
        {"rotate90", {612, 792, 90, std::nullopt, {{100, 700, 12, "Quarter"}}}, {700, 100}},
        {"rotate180", {612, 792, 180, std::nullopt, {{100, 700, 12, "Half"}}}, {512, 700}},
        {"rotate270", {612, 792, 270, std::nullopt, {{100, 700, 12, "Three"}}}, {92, 512}},
        {"cropped",
         {612, 792, 0, std::array<double, 4>{50, 50, 400, 500}, {{100, 300, 12, "Crop"}}},
         {50, 200}},
    };
    // All cases go into one PDF with one page each, so case i is page i + 1.
    std::vector<FixturePage> pages;
    for (const Case& c : cases) {
        pages.push_back(c.page);
    }
    const std::string pdf = dir.file("positions.pdf");
    test::WritePdf(pdf, pages);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string word = cases[i].page.texts[0].text;
        const auto origin = MuPdfCharOrigin(pdf, static_cast<int>(i) + 1, word.substr(0, 1));
        ASSERT_TRUE(origin);
        EXPECT_NEAR(origin->x, cases[i].expected.x, 0.01);
        EXPECT_NEAR(origin->y, cases[i].expected.y, 0.01);
        // Poppler's word space applies the crop box but not rotation, so only unrotated pages can
        // be compared with the displayed expectation.
        if (cases[i].page.rotate == 0) {
            const auto left = PopplerWordLeft(pdf, static_cast<int>(i) + 1, word);
            ASSERT_TRUE(left);
            EXPECT_NEAR(*left, cases[i].expected.x, 0.01);
        }
    }
}

// The last text field decides font embedding. Cyrillic and Greek need it, as the refusal test
// shows, while the WinAnsi line does without. Both readers must extract both lines.
TEST_F(PdfFixtureTest, LatinAndEmbeddedTextIsExtractedByBothReaders) {
    FixturePage page;
    page.texts = {{72, 700, 12, "Zoë-Ørsted 42", false}, {72, 650, 12, "Привет Κόσμε Zoë", true}};
    const std::string pdf = dir.file("text.pdf");
    test::WritePdf(pdf, {page, page});

    const auto poppler = RunProcess({"pdftotext", pdf, "-"});
    const auto mupdf = RunProcess({"mutool", "draw", "-F", "txt", "-o", "-", pdf});
    for (const auto* out : {&poppler, &mupdf}) {
        ASSERT_EQ(out->status, 0) << out->err;
        EXPECT_NE(out->out.find("Zoë-Ørsted 42"), std::string::npos) << out->out;
        EXPECT_NE(out->out.find("Привет Κόσμε Zoë"), std::string::npos) << out->out;
    }
}

// WriteTextPdf makes one page per string and splits lines at "\n". The first line's origin is at
// 72, 72, and the next line sits 14 units lower.
TEST_F(PdfFixtureTest, WriteTextPdfPutsOnePageEachWithLinesTopDown) {
    const std::string pdf = dir.file("lines.pdf");
    test::WriteTextPdf(pdf, {"alpha\nbeta", "gamma"});
    const auto info = RunProcess({"pdfinfo", pdf});
    // pdfinfo pads its labels, so this spacing must match exactly.
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
    const auto first = MuPdfCharOrigin(pdf, 1, "a");
    const auto second = MuPdfCharOrigin(pdf, 1, "b");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->x, 72, 0.01);
    EXPECT_NEAR(first->y, 72, 0.01);
    EXPECT_NEAR(second->y, 86, 0.01);
}

// The cases expect the options' third field to allow changes. With an empty user password the file
// opens without one, so the owner password is used to read it. Every case must report AES-256.
TEST_F(PdfFixtureTest, EncryptionNeedsThePasswordsAndRestrictsChanges) {
    struct Case {
        FixtureOptions options;
        const char* password_flag; // for the password that opens it
        const char* password;
        bool opens_without_password;
        const char* permissions;
    };
    const Case cases[] = {
        {{"user", "owner", true}, "-upw", "user", false, "change:yes"},
        {{"user", "owner", false}, "-upw", "user", false, "change:no"},
        {{"", "owner", false}, "-opw", "owner", true, "change:no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string pdf = dir.file("secret.pdf");
        test::WriteTextPdf(pdf, {"Secret"}, c.options);
        const auto plain = RunProcess({"pdfinfo", pdf});
        // Only the status matters here: failure is what shows that a password is needed.
        EXPECT_EQ(plain.status == 0, c.opens_without_password) << plain.err;
        const auto opened = RunProcess({"pdfinfo", c.password_flag, c.password, pdf});
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_NE(opened.out.find("algorithm:AES-256"), std::string::npos) << opened.out;
        EXPECT_NE(opened.out.find(c.permissions), std::string::npos) << opened.out;
        const auto text =
            RunProcess({"mutool", "draw", "-p", c.password, "-F", "txt", "-o", "-", pdf});
        EXPECT_NE(text.out.find("Secret"), std::string::npos) << text.err;
    }
}

// Non-WinAnsi text without an embedded font is refused while writing, with std::runtime_error.
TEST_F(PdfFixtureTest, TextOutsideWinAnsiWithoutEmbeddedFontIsRefused) {
    FixturePage page;
    page.texts = {{72, 700, 12, "Привет", false}};
    EXPECT_THROW(test::WritePdf(dir.file("bad.pdf"), {page}), std::runtime_error);
}

} // namespace
} // namespace tessaril
