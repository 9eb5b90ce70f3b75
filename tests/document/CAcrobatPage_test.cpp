// SPDX-License-Identifier: AGPL-3.0-or-later
// Page wrapper: the page number, and the search area turned into page coordinates for every
// rotation, checked against the geometry of the displayed page worked out independently.

#include "document/CAcrobatPage.h"

#include "document/CAcrobatDoc.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaril {
namespace {

FixedRect Pt(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// Where a point of the page box (user space) appears on the displayed page: points from the
// displayed top-left corner, y downwards. Derived from turning the page clockwise.
void ToDisplay(double x, double y, int rotation, const FixedRect& box, double& dx, double& dy) {
    const double l = FixedToFloat(box.left), t = FixedToFloat(box.top);
    const double r = FixedToFloat(box.right), b = FixedToFloat(box.bottom);
    switch (rotation) {
    case 90:
        dx = y - b;
        dy = x - l;
        break;
    case 180:
        dx = r - x;
        dy = y - b;
        break;
    case 270:
        dx = t - y;
        dy = r - x;
        break;
    default:
        dx = x - l;
        dy = t - y;
        break;
    }
}

TEST(CAcrobatPage, EmptyWrapperHasNoPage) {
    CAcrobatPage page;
    EXPECT_EQ(page.GetPageNumber(), -1);
    FixedRect out = Pt(1, 2, 3, 4);
    EXPECT_FALSE(page.AreaToPageRect(Pt(0, 0, 10, 10), out));
    EXPECT_EQ(out, Pt(1, 2, 3, 4));
    page.Attach(std::make_unique<HostPage>(4, 0, Pt(0, 792, 612, 0)));
    EXPECT_EQ(page.GetPageNumber(), 4);
    page.Release();
    EXPECT_EQ(page.GetPageNumber(), -1);
}

TEST(CAcrobatPage, AreaToPageRectTurnsWithThePage) {
    // The documented example: rotation 90, Letter box, area 10/20/110/70.
    CAcrobatPage page;
    page.Attach(std::make_unique<HostPage>(0, 90, Pt(0, 792, 612, 0)));
    FixedRect out;
    ASSERT_TRUE(page.AreaToPageRect(Pt(10, 20, 110, 70), out));
    EXPECT_EQ(out, Pt(20, 110, 70, 10));

    // Every rotation on an offset box: the page rectangle, shown on the displayed page, is the
    // area again.
    const FixedRect boxes[] = {Pt(0, 792, 612, 0), Pt(50, 760, 560, 40)};
    const FixedRect area = Pt(15.5, 30, 200.25, 95);
    for (const FixedRect& box : boxes) {
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE("rotation " + std::to_string(rotation));
            page.Attach(std::make_unique<HostPage>(1, rotation, box));
            ASSERT_TRUE(page.AreaToPageRect(area, out));
            EXPECT_GT(out.top, out.bottom);
            EXPECT_LT(out.left, out.right);
            double x1, y1, x2, y2;
            ToDisplay(FixedToFloat(out.left), FixedToFloat(out.top), rotation, box, x1, y1);
            ToDisplay(FixedToFloat(out.right), FixedToFloat(out.bottom), rotation, box, x2, y2);
            EXPECT_DOUBLE_EQ(std::min(x1, x2), FixedToFloat(area.left));
            EXPECT_DOUBLE_EQ(std::max(x1, x2), FixedToFloat(area.right));
            EXPECT_DOUBLE_EQ(std::min(y1, y2), FixedToFloat(area.top));
            EXPECT_DOUBLE_EQ(std::max(y1, y2), FixedToFloat(area.bottom));
        }
    }

    // Sums beyond the fixed range never produce the undefined markers.
    page.Attach(std::make_unique<HostPage>(0, 0, Pt(0, 792, 612, 0)));
    ASSERT_TRUE(page.AreaToPageRect({0, kFixedUndefinedMax - 1, kFixedUndefinedMax - 1, 0}, out));
    EXPECT_FALSE(out.IsUndefined());
}

TEST(CAcrobatPage, AcquiredFromTheDocument) {
    test::TempDir dir;
    test::WritePdf(dir.file("a.pdf"), {test::FixturePage{},
                                       test::FixturePage{612, 792, 270, {{50, 40, 560, 760}}, {}}});
    CAcrobatDoc doc;
    CAcrobatPage page;
    EXPECT_FALSE(doc.AcquirePage(page, 0)) << "no document";
    ASSERT_TRUE(doc.Open(dir.file("a.pdf")));
    ASSERT_TRUE(doc.AcquirePage(page, 1));
    EXPECT_EQ(page.GetPageNumber(), 1);
    EXPECT_EQ(page.Page()->Rotation(), 270);
    EXPECT_EQ(page.Page()->PageBox(), Pt(50, 760, 560, 40));
    EXPECT_FALSE(doc.AcquirePage(page, 2)) << "past the last page";
    EXPECT_EQ(page.GetPageNumber(), -1);
}

} // namespace
} // namespace tessaril
