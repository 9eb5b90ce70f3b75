// SPDX-License-Identifier: AGPL-3.0-or-later
#include "document/CAcrobatDoc.h"

#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

// Every input that cannot yield an open document must make Open return false and leave the wrapper
// empty: a missing file, zero bytes, plain text, a password-locked file, a folder and the empty
// path all give no document, zero pages and an empty file name.
TEST(CAcrobatDoc, OpenFailsQuietlyForBadInputs) {
    test::TempDir dir;
    test::WriteFileBytes(dir.file("empty.pdf"), "");
    test::WriteFileBytes(dir.file("text.pdf"), "this is not a PDF at all\n");
    // The locked fixture has both a user and an owner password, and Open is given neither, so it
    // is expected to fail.
    test::WritePdf(dir.file("locked.pdf"), {test::FixturePage{}}, {"user", "owner"});
    const std::string cases[] = {dir.file("missing.pdf"),
                                 dir.file("empty.pdf"),
                                 dir.file("text.pdf"),
                                 dir.file("locked.pdf"),
                                 dir.path(),
                                 ""};
    for (const auto& path : cases) {
        // A fresh wrapper for each path keeps one case's state from hiding another case's failure.
        CAcrobatDoc doc;
        EXPECT_FALSE(doc.Open(path)) << path;
        EXPECT_FALSE(doc.HasDocument());
        EXPECT_EQ(doc.GetPageCount(), 0);
        EXPECT_EQ(doc.GetFileName(true), "");
    }
}

TEST(CAcrobatDoc, NamesPagesAndSaving) {
    test::TempDir dir;
    const std::string input = dir.file("Report.final.pdf");
    test::WriteTextPdf(input, {"one", "two", "three"});
    const std::string before = test::ReadFileBytes(input);

    CAcrobatDoc doc;
    ASSERT_TRUE(doc.Open(input));
    EXPECT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetFilePath(), input);
    EXPECT_EQ(doc.GetFileName(true), "Report.final.pdf");
    // Without the extension only the last suffix goes, so "Report.final.pdf" gives "Report.final".
    EXPECT_EQ(doc.GetFileName(false), "Report.final");
    EXPECT_EQ(doc.SaveFlags(), 0x21);

    const std::string output = dir.file("out/nested/copy.pdf");
    // SaveAs has to create the missing folders out and nested on its way to the file.
    EXPECT_TRUE(doc.SaveAs(output)) << "the output folder is created";
    EXPECT_TRUE(test::FileExists(output));
    // Only copy.pdf is in the new folder, so saving leaves no other file beside it.
    EXPECT_EQ(test::ListFolder(dir.file("out/nested")), std::vector<std::string>{"copy.pdf"});
    doc.Close();
    // After Close there is no document, so SaveAs must return false.
    EXPECT_FALSE(doc.SaveAs(dir.file("again.pdf"))) << "no document, no save";
    EXPECT_EQ(test::ReadFileBytes(input), before) << "the input is never changed";
}

TEST(CAcrobatDoc, AttachedDocumentStaysOpen) {
    test::TempDir dir;
    test::WriteTextPdf(dir.file("a.pdf"), {"text"});
    // The test owns this HostDocument, as the application would; the wrapper only attaches to it.
    auto owned_by_application = HostDocument::Open(dir.file("a.pdf"));
    {
        CAcrobatDoc doc;
        // A null document is refused.
        EXPECT_FALSE(doc.AttachToView(nullptr));
        ASSERT_TRUE(doc.AttachToView(owned_by_application.get()));
        EXPECT_EQ(doc.GetPageCount(), 1);
    }
    // The wrapper was destroyed at the closing brace above, yet the attached document is still
    // open with its one page.
    EXPECT_TRUE(owned_by_application->IsOpen());
    EXPECT_EQ(owned_by_application->PageCount(), 1);
}

} // namespace
} // namespace tessaril
