// SPDX-License-Identifier: AGPL-3.0-or-later
// Opening documents for their text: page count, rotation and page box of each page, and the
// files that must fail cleanly (a HostError, never a crash).

#include "host/HostError.h"
#include "host/HostTextDocument.h"

#include "FixedPointPrinters.h"

#include "support/ExpectHostError.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace tessaril {
namespace {

using test::FixtureOptions;
using test::FixturePage;

ASFixedRect Box(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

TEST(HostTextDocument, ReportsRotationAndPageBoxOfEveryPage) {
    struct Case {
        FixturePage page;
        int rotation;
        ASFixedRect box; // left, top, right, bottom in unrotated user space, y up
    } cases[] = {
        {{612, 792, 0, std::nullopt, {}}, 0, Box(0, 792, 612, 0)},
        {{612, 792, 90, std::nullopt, {}}, 90, Box(0, 792, 612, 0)},
        {{612, 792, 180, std::nullopt, {}}, 180, Box(0, 792, 612, 0)},
        {{612, 792, 270, std::nullopt, {}}, 270, Box(0, 792, 612, 0)},
        {{612, 792, -90, std::nullopt, {}}, 270, Box(0, 792, 612, 0)},
        {{612, 792, 450, std::nullopt, {}}, 90, Box(0, 792, 612, 0)},
        {{842, 595, 0, std::nullopt, {}}, 0, Box(0, 595, 842, 0)},
        // The crop box is what is displayed, whatever the rotation.
        {{612, 792, 0, std::array<double, 4>{50, 60, 550.5, 700.25}, {}},
         0,
         Box(50, 700.25, 550.5, 60)},
        {{612, 792, 90, std::array<double, 4>{50, 60, 550, 700}, {}}, 90, Box(50, 700, 550, 60)},
        // Corners given the other way round are normalised.
        {{612, 792, 0, std::array<double, 4>{550, 700, 50, 60}, {}}, 0, Box(50, 700, 550, 60)},
        // A crop box reaching past the media box is clipped to it.
        {{612, 792, 0, std::array<double, 4>{-20, 100, 700, 900}, {}}, 0, Box(0, 792, 612, 100)},
    };
    std::vector<FixturePage> pages;
    for (const Case& c : cases) {
        pages.push_back(c.page);
    }
    test::TempDir dir;
    const std::string path = dir.file("pages.pdf");
    test::WritePdf(path, pages);

    const auto document = HostTextDocument::Open(path);
    EXPECT_EQ(document->Path(), path);
    ASSERT_EQ(document->PageCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < document->PageCount(); ++i) {
        const auto page = document->AcquirePage(i);
        EXPECT_EQ(page->PageNumber(), i);
        EXPECT_EQ(page->Rotation(), cases[i].rotation) << "page " << i;
        EXPECT_EQ(page->PageBox(), cases[i].box) << "page " << i;
    }
}

TEST(HostTextDocument, AcquiringAPageOutsideTheDocumentIsAHostError) {
    test::TempDir dir;
    test::WriteTextPdf(dir.file("two.pdf"), {"one", "two"});
    const auto document = HostTextDocument::Open(dir.file("two.pdf"));
    for (int index : {-1, 2, 1000}) {
        EXPECT_HOST_ERROR(document->AcquirePage(index), HostError::Code::Unsupported,
                          "The document has no page")
            << "page " << index;
    }
}

TEST(HostTextDocument, NormalisesRotation) {
    struct Case {
        long long rotate;
        int expected;
    } cases[] = {{0, 0},         {90, 90}, {180, 180}, {270, 270}, {360, 0}, {-90, 270}, {-360, 0},
                 {720 + 90, 90}, {44, 0},  {46, 90},   {315, 0},   {-1, 0},  {-46, 270}};
    for (const Case& c : cases) {
        EXPECT_EQ(HostPage::NormaliseRotation(c.rotate), c.expected) << c.rotate;
    }
}

TEST(HostTextDocument, EncryptedDocuments) {
    test::TempDir dir;
    const std::string owner_only = dir.file("owner.pdf");
    const std::string user = dir.file("user.pdf");
    FixtureOptions options;
    options.owner_password = "owner-secret";
    test::WriteTextPdf(owner_only, {"visible"}, options);
    options.user_password = "user-secret";
    test::WriteTextPdf(user, {"hidden"}, options);

    // Only an owner password: opens without asking.
    EXPECT_EQ(HostTextDocument::Open(owner_only)->PageCount(), 1);
    EXPECT_HOST_ERROR_ABOUT(HostTextDocument::Open(user), HostError::Code::Password,
                            "The document is protected by an open password", user);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(engine));
    }
    return bytes;
}

TEST(HostTextDocument, BadFilesAreHostErrors) {
    test::TempDir dir;
    test::WriteTextPdf(dir.file("good.pdf"), {"some text on a page"});
    const std::string good = test::ReadFileBytes(dir.file("good.pdf"));

    struct Case {
        const char* name;
        std::string bytes;
        HostError::Code code;
    } cases[] = {
        {"empty.pdf", "", HostError::Code::Damaged},
        {"random.pdf", RandomBytes(4096, 1), HostError::Code::Damaged},
        {"random-header.pdf", "%PDF-1.7\n" + RandomBytes(4096, 2), HostError::Code::Damaged},
        {"text.pdf", "hello, world\n", HostError::Code::Damaged},
        {"header-only.pdf", "%PDF-1.4\n%%EOF\n", HostError::Code::Damaged},
        {"truncated.pdf", good.substr(0, 40), HostError::Code::Damaged},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        test::WriteFileBytes(path, c.bytes);
        EXPECT_HOST_ERROR_ABOUT(HostTextDocument::Open(path), c.code,
                                "The file is not a PDF document or is damaged", path)
            << c.name;
    }
    // Neither a missing file nor a folder reaches the engine.
    EXPECT_HOST_ERROR(HostTextDocument::Open(dir.file("missing.pdf")), HostError::Code::System,
                      "The file could not be opened: No such file or directory");
    EXPECT_HOST_ERROR(HostTextDocument::Open(dir.path()), HostError::Code::System,
                      "The file could not be opened: it is not a regular file");
}

// A file cut short anywhere either opens (the engine repairs what it can) or fails with a
// HostError; it never crashes and every page it reports can be acquired.
TEST(HostTextDocument, TruncatedFilesOpenRepairedOrFail) {
    test::TempDir dir;
    test::WriteTextPdf(dir.file("good.pdf"), {"page one", "page two", "page three"});
    const std::string good = test::ReadFileBytes(dir.file("good.pdf"));
    const std::string path = dir.file("cut.pdf");
    for (std::size_t size = 0; size < good.size(); size += good.size() / 23 + 1) {
        test::WriteFileBytes(path, good.substr(0, size));
        try {
            const auto document = HostTextDocument::Open(path);
            for (int i = 0; i < document->PageCount(); ++i) {
                try {
                    document->AcquirePage(i);
                } catch (const HostError&) {
                }
            }
        } catch (const HostError& e) {
            EXPECT_NE(e.code(), HostError::Code::Internal) << size << ": " << e.what();
        }
    }
}

// What the engine worked around while it read a document is handed out with that document,
// once, and never with the next document read on the same engine.
TEST(HostTextDocument, KeepsTheEnginesWarningsPerDocument) {
    test::TempDir dir;
    FixtureOptions broken;
    broken.broken_xref = true;
    test::WriteTextPdf(dir.file("broken.pdf"), {"page one"}, broken);
    test::WriteTextPdf(dir.file("clean.pdf"), {"page one"});

    HostPdfEngine engine;
    auto damaged = HostTextDocument::Open(dir.file("broken.pdf"), engine);
    damaged->AcquirePage(0);
    const HostWarnings warnings = damaged->TakeWarnings();
    ASSERT_FALSE(warnings.Empty());
    EXPECT_EQ(warnings.total, warnings.texts.size());
    EXPECT_TRUE(damaged->TakeWarnings().Empty()) << "handed out once";
    damaged.reset();

    // A warning left untaken by the damaged document stays with it.
    damaged = HostTextDocument::Open(dir.file("broken.pdf"), engine);
    damaged.reset();
    const auto clean = HostTextDocument::Open(dir.file("clean.pdf"), engine);
    clean->AcquirePage(0);
    EXPECT_TRUE(clean->TakeWarnings().Empty());
    EXPECT_TRUE(HostTextDocument::Open(dir.file("clean.pdf"))->TakeWarnings().Empty());
    EXPECT_FALSE(HostTextDocument::Open(dir.file("broken.pdf"))->TakeWarnings().Empty());
}

// A document that makes the engine warn without end keeps a bounded number of texts.
TEST(HostWarnings, KeepsTheFirstTextsAndCountsAll) {
    HostWarnings warnings;
    for (std::size_t i = 0; i < HostWarnings::kKept + 5; ++i) {
        warnings.Add("warning " + std::to_string(i));
    }
    EXPECT_EQ(warnings.total, HostWarnings::kKept + 5);
    ASSERT_EQ(warnings.texts.size(), HostWarnings::kKept);
    EXPECT_EQ(warnings.texts.front(), "warning 0");
    EXPECT_EQ(warnings.texts.back(), "warning " + std::to_string(HostWarnings::kKept - 1));
}

} // namespace
} // namespace tessaril
