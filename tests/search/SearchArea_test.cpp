// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/SearchArea.h"

#include "host/HeadlessApplication.h"
#include "util/FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaril {
namespace {

// Whole points to 16.16 fixed point: one point is 65536, so Pt(72) is 4718592.
constexpr Fixed Pt(int points) {
    return points * 65536;
}

// The headless host with another units preference.
class UnitsHost : public HeadlessApplication {
public:
    explicit UnitsHost(int units) : HeadlessApplication(nullptr), m_units(units) {}
    // Returns the number given at construction, so each row can choose the host's units.
    int UnitsPreference() const override { return m_units; }

private:
    int m_units;
};

// Rounding is half away from zero on both signs. 72.000000018 rounds to 72.0, 1e12 survives at two
// places, and -0.04 rounded to one place must not come back as negative zero.
TEST(SearchArea, Rounding) {
    struct Case {
        double value;
        int decimals;
        double rounded;
    } cases[] = {
        {0.125, 2, 0.13},     {-0.125, 2, -0.13}, // half away from zero on both sides
        {1.38888, 4, 1.3889}, {72.000000018, 2, 72.0}, {0.04, 1, 0.0}, {2.5, 0, 3.0},
        {-2.5, 0, -3.0},      {1e12, 2, 1e12}, // beyond 32 bits: no overflow
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.decimals), c.rounded) << c.value;
    }
    EXPECT_FALSE(std::signbit(RoundToDecimals(-0.04, 1))) << "no negative zero";
}

TEST(SearchArea, UnitConversions) {
    struct Case {
        int unit;
        const char* name;
        double points;  // converted to the unit...
        double in_unit; // ...gives this
        double typed;   // typed in the unit...
        double back;    // ...gives these points
    } cases[] = {
        {AreaUnitMm, "mm", 72, 25.4, 25.4, 72.0},
        {AreaUnitCm, "cm", 72, 2.54, 1, 28.35},
        {AreaUnitIn, "in", 100, 1.3889, 1.3889, 100.0}, // four places one way, two the other
        {AreaUnitIn, "in", 144, 2.0, 0.5, 36.0},
        {AreaUnitPt, "pt", 12.34, 12.3, 12.36, 12.4},
        {-1, "??", 72, 0, 72, 0},
        {4, "??", 72, 0, 72, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AreaUnitName(c.unit), c.name);
        EXPECT_DOUBLE_EQ(PointsToUnit(c.points, c.unit), c.in_unit) << c.name;
        EXPECT_DOUBLE_EQ(UnitToPoints(c.typed, c.unit), c.back) << c.name;
    }
}

// The three host settings map to their area units. Any other value falls back to inches. The int
// overload and the host overload must agree.
TEST(SearchArea, PreferredUnitOfTheHost) {
    struct Case {
        int host;
        int unit;
    } cases[] = {
        {UnitsPoints, AreaUnitPt}, {UnitsInches, AreaUnitIn}, {UnitsMillimetres, AreaUnitMm},
        {3, AreaUnitIn},           {-1, AreaUnitIn},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreferredAreaUnit(c.host), c.unit) << c.host;
        EXPECT_EQ(PreferredAreaUnit(UnitsHost(c.host)), c.unit) << c.host;
    }
}

TEST(SearchArea, AreaInAndFromUnits) {
    // Left 72, top 72, right 144, bottom 216 points, which is 1, 1, 2 and 3 inches.
    const FixedRect area{Pt(72), Pt(72), Pt(144), Pt(216)};
    EXPECT_EQ(AreaInUnit(area, AreaUnitIn), (AreaValues{1, 1, 2, 3}));
    // The values keep the same left, top, right, bottom order, so inches turn back into the exact
    // rectangle.
    EXPECT_EQ(AreaFromUnit(AreaValues{1, 1, 2, 3}, AreaUnitIn), area);

    // 25.4 mm is 72.000000018 points, kept as 72.00.
    EXPECT_EQ(AreaFromUnit(AreaValues{25.4, 0, 50.8, 25.4}, AreaUnitMm),
              (FixedRect{Pt(72), 0, Pt(144), Pt(72)}));
    // Numbers typed for inches but read as centimetres after a unit switch: 1 cm = 28.35 pt.
    EXPECT_NEAR(FixedToFloat(AreaFromUnit(AreaValues{1, 1, 2, 3}, AreaUnitCm).left), 28.35,
                1.0 / 65536);
    // Numbers too large for 16.16 are held to the largest defined values.
    const FixedRect huge = AreaFromUnit(AreaValues{-1e9, 0, 1e9, 1}, AreaUnitMm);
    // -1e9 and 1e9 mm overflow 16.16. They are held one step inside the undefined markers, so the
    // rectangle stays defined.
    EXPECT_FALSE(huge.IsUndefined());
    EXPECT_EQ(huge.left, kFixedUndefinedLow + 1);
    EXPECT_EQ(huge.right, kFixedUndefinedHigh - 1);
}

// The text reads Left, Right, Top, Bottom with one decimal and the host's unit name. -2621 in
// fixed point is about -0.04 pt and is shown as 0.0. An undefined rectangle, a rectangle with one
// undefined side, all zeros or a zero width all give the same "not defined" prompt.
TEST(SearchArea, Description) {
    const char* const not_defined =
        "Search area is not defined. Press \"Select Search Area\" button to define.";
    const FixedRect area{Pt(72), Pt(72), Pt(144), Pt(216)};
    struct Case {
        const char* name;
        FixedRect area;
        int host_units;
        const char* text;
    } cases[] = {
        {"inches", area, UnitsInches, "Left: 1.0, Right: 2.0, Top: 1.0, Bottom: 3.0 in"},
        {"millimetres", area, UnitsMillimetres,
         "Left: 25.4, Right: 50.8, Top: 25.4, Bottom: 76.2 mm"},
        {"points",
         {Pt(5), Pt(0), Pt(612), Pt(792)},
         UnitsPoints,
         "Left: 5.0, Right: 612.0, Top: 0.0, Bottom: 792.0 pt"},
        {"tiny negative value",
         {-2621, 0, Pt(10), Pt(10)},
         UnitsPoints,
         "Left: 0.0, Right: 10.0, Top: 0.0, Bottom: 10.0 pt"},
        {"undefined", kNoSearchArea, UnitsInches, not_defined},
        {"one undefined value", {0, 0, kFixedUndefinedHigh, Pt(10)}, UnitsInches, not_defined},
        {"all zero", {0, 0, 0, 0}, UnitsInches, not_defined},
        {"empty width", {Pt(10), Pt(10), Pt(10), Pt(20)}, UnitsInches, not_defined},
    };
    for (const auto& c : cases) {
        // A fresh host per row supplies the units the description is written in.
        EXPECT_EQ(DescribeSearchArea(c.area, UnitsHost(c.host_units)), c.text) << c.name;
    }
}

} // namespace
} // namespace tessaril
