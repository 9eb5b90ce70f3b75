// SPDX-License-Identifier: AGPL-3.0-or-later
// Drawing pages for the viewer: sizes as displayed, the pixels of a page with text, and the files
// that must fail with a HostError.

#include "host/HostError.h"
#include "host/HostPageRenderer.h"

#include "support/ExpectHostError.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaril {
namespace {

using test::FixturePage;

// Checks HostPageRenderer against PDFs that the fixture helpers write into a temporary folder.
// Each test opens a file with Open and then asks it for PageCount, PageSize and Render, so every
// page query goes through a renderer that opened successfully. Sizes are checked as displayed,
// after the crop box and rotation are applied, and pixel buffers are checked at a chosen scale.
// Failed opens and page numbers outside the document are matched to HostError codes and messages,
// and protected files are opened with either of their passwords.
TEST(HostPageRenderer, SizesAsDisplayed) {
    // Each case is a fixture page and its expected displayed size. In the third case, the crop box
    // 50,60 to 350,460 is 300 wide and 400 tall, and rotating it by 270 swaps these to 400 by 300.
    struct Case {
        FixturePage page;
        double width;
        double height;
    } cases[] = {
        {{612, 792, 0, std::nullopt, {}}, 612, 792},
        {{612, 792, 90, std::nullopt, {}}, 792, 612},
        {{612, 792, 270, std::array<double, 4>{50, 60, 350, 460}, {}}, 400, 300},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        // The same file name is rewritten for every case, and each renderer goes out of scope at
        // the end of its loop pass.
        const std::string pdf = dir.file("page.pdf");
        test::WritePdf(pdf, {c.page});
        const auto renderer = HostPageRenderer::Open(pdf);
        ASSERT_EQ(renderer->PageCount(), 1);
        double width = 0, height = 0;
        renderer->PageSize(0, width, height);
        EXPECT_NEAR(width, c.width, 0.01);
        EXPECT_NEAR(height, c.height, 0.01);
        const RenderedPage page = renderer->Render(0, 0.5);
        // At scale 0.5 the expected size is halved and truncated by the int cast, so 612 by 792
        // gives 306 by 396.
        EXPECT_EQ(page.width, static_cast<int>(c.width / 2));
        EXPECT_EQ(page.height, static_cast<int>(c.height / 2));
        // A row holds at least three bytes per pixel and may be padded past that.
        EXPECT_GE(page.stride, page.width * 3);
        // The buffer holds exactly stride times height bytes, including any row padding.
        EXPECT_EQ(page.pixels.size(),
                  static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    }
}

TEST(HostPageRenderer, DrawsTextOnWhite) {
    test::TempDir dir;
    const std::string pdf = dir.file("text.pdf");
    test::WriteTextPdf(pdf, {"Some words on the page"});
    const RenderedPage page = HostPageRenderer::Open(pdf)->Render(0, 1.0);
    EXPECT_EQ(page.pixels.front(), 0xFF); // the corner is paper
    // This counts dark bytes, not dark pixels, so the threshold of 100 applies to bytes.
    const auto dark = std::count_if(page.pixels.begin(), page.pixels.end(),
                                    [](std::uint8_t v) { return v < 0x80; });
    EXPECT_GT(dark, 100) << "the text is drawn";
}

TEST(HostPageRenderer, Failures) {
    test::TempDir dir;
    const std::string locked = dir.file("locked.pdf");
    test::FixtureOptions options;
    options.user_password = "user";
    test::WriteTextPdf(locked, {"Locked"}, options);
    const std::string junk = dir.file("junk.pdf");
    test::WriteFileBytes(junk, "no PDF here");
    const struct {
        std::string path;
        HostError::Code code;
        const char* message;
    } cases[] = {
        {dir.file("missing.pdf"), HostError::Code::System,
         "The file could not be opened: No such file or directory"},
        {dir.path(), HostError::Code::System,
         "The file could not be opened: it is not a regular file"},
        {locked, HostError::Code::Password, "The document is protected by an open password"},
        {junk, HostError::Code::Damaged, "The file is not a PDF document or is damaged"},
    };
    for (const auto& c : cases) {
        // The macro also receives the path, as the other ABOUT checks do.
        EXPECT_HOST_ERROR_ABOUT(HostPageRenderer::Open(c.path), c.code, c.message, c.path);
    }
    const std::string pdf = dir.file("one.pdf");
    test::WriteTextPdf(pdf, {"One"});
    const auto renderer = HostPageRenderer::Open(pdf);
    // Page indexes start at zero but messages count pages from one, so index 1 is reported as page
    // 2.
    EXPECT_HOST_ERROR(renderer->Render(1, 1.0), HostError::Code::Unsupported,
                      "The document has no page 2");
    double w = 0, h = 0;
    // A negative index gets the message with no page number.
    EXPECT_HOST_ERROR(renderer->PageSize(-1, w, h), HostError::Code::Unsupported,
                      "The document has no page");
}

// A protected document opens with either of its passwords, as in other viewers, and with
// nothing else; also a copy with 128-bit security written by another program, its Latin
// password in the encoding that security takes.
TEST(HostPageRenderer, OpensWithEitherPassword) {
    // qpdf writes the 128-bit AES copy below, so this test needs that tool.
    NEED_TOOLS("qpdf");
    test::TempDir dir;
    const std::string aes256 = dir.file("aes256.pdf");
    test::FixtureOptions options;
    options.user_password = "M\u00fcller-1987";
    options.owner_password = "owner \u738b\u5c0f\u660e";
    test::WriteTextPdf(aes256, {"One", "Two"}, options);
    const std::string aes128 = dir.file("aes128.pdf");
    const std::string plain = dir.file("plain.pdf");
    test::WriteTextPdf(plain, {"One", "Two"});
    // The command takes the user password, then the owner password and key length, and writes the
    // plain file encrypted to aes128. The cases run only if it exits with status 0.
    ASSERT_EQ(test::RunProcess({"qpdf", "--encrypt", options.user_password, "owner \u00f8", "128",
                                "--use-aes=y", "--", plain, aes128})
                  .status,
              0);
    const struct {
        const char* name;
        std::string path;
        std::string password;
        const char* refusal; // nothing: it opens
    } cases[] = {
        {"no password", aes256, "", "The document is protected by an open password"},
        {"a wrong one", aes256, "M\u00fcller-1988", "The password does not open the document"},
        {"open password", aes256, options.user_password, nullptr},
        {"permissions password", aes256, options.owner_password, nullptr},
        {"128-bit, no password", aes128, "", "The document is protected by an open password"},
        {"128-bit, open password", aes128, options.user_password, nullptr},
        {"128-bit, permissions password", aes128, "owner \u00f8", nullptr},
        {"not protected, a password given", plain, "anything", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refusal must carry the Password code and its own message.
        if (c.refusal) {
            EXPECT_HOST_ERROR_ABOUT(HostPageRenderer::Open(c.path, c.password),
                                    HostError::Code::Password, c.refusal, c.path);
            continue;
        }
        const auto renderer = HostPageRenderer::Open(c.path, c.password);
        EXPECT_EQ(renderer->PageCount(), 2);
        // Drawing the second page as dark text shows that the document was actually decrypted, not
        // just opened.
        const RenderedPage page = renderer->Render(1, 1.0);
        EXPECT_GT(std::count_if(page.pixels.begin(), page.pixels.end(),
                                [](std::uint8_t v) { return v < 0x80; }),
                  50)
            << "the second page is drawn";
    }
}

} // namespace
} // namespace tessaril
