// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaril {
namespace {

// ASFixed has 65536 units per 1.0, so 72.5 is 72 * 65536 + 32768. FloatToFixed rounds to the
// nearest unit, with halves away from zero. Values beyond about ±32768 clamp to one step inside
// kFixedUndefinedMax and kFixedUndefined, so they never read as undefined. NaN is the only input
// that yields kFixedUndefined.
TEST(FixedPoint, FloatToFixedRoundsAndClamps) {
    struct Case {
        double value;
        ASFixed expected;
    } cases[] = {
        {0.0, 0},
        {1.0, 0x10000},
        {-1.0, -0x10000},
        {72.5, 72 * 0x10000 + 0x8000},
        {612.0, 612 * 0x10000},
        {1.0 / 65536, 1},
        {0.4 / 65536, 0}, // below half a unit rounds to 0
        {0.5 / 65536, 1}, // halves go away from zero
        {-0.5 / 65536, -1},
        {72.000000018, 72 * 0x10000},
        {32767.99, static_cast<ASFixed>(std::lround(32767.99 * 65536))},
        // Out of range: clamped to the largest defined values, never an undefined marker.
        {40000.0, kFixedUndefinedMax - 1},
        {-40000.0, kFixedUndefined + 1},
        {1e300, kFixedUndefinedMax - 1},
        {std::numeric_limits<double>::infinity(), kFixedUndefinedMax - 1},
        {-std::numeric_limits<double>::infinity(), kFixedUndefined + 1},
        {std::numeric_limits<double>::quiet_NaN(), kFixedUndefined},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToFixed(c.value), c.expected) << c.value;
    }
}

// Every value is a whole number of 1/65536 units; 0.984375 is 64512/65536, for example. That is
// why the round trip is exact. kFixedUndefined reads back as -32768.0, the bottom of the range.
TEST(FixedPoint, RoundTripsThroughFloat) {
    for (double value : {0.0, 0.25, -3.5, 72.0, 611.984375, -32767.0}) {
        EXPECT_EQ(FixedToFloat(FloatToFixed(value)), value);
    }
    EXPECT_EQ(FixedToFloat(kFixedUndefined), -32768.0);
    EXPECT_EQ(FixedToFloat(1), 1.0 / 65536);
}

// The rectangle fields run left, top, right, bottom; the first case is a 612 by 792 page. A
// rectangle is undefined once any coordinate is a marker. It is empty when left equals right or
// top equals bottom, which UndefinedRect meets because its four coordinates are equal. A single
// marker alone does not make a rectangle empty.
TEST(FixedPoint, DefinedAndEmptyRectangles) {
    const ASFixed one = kFixedOne;
    struct Case {
        ASFixedRect rect;
        bool defined;
        bool empty;
    } cases[] = {
        {{0, 792 * one, 612 * one, 0}, true, false},
        {UndefinedRect(), false, true}, // all four equal: empty as well
        {{0, 0, 0, 0}, true, true},
        {{one, 2 * one, one, 0}, true, true}, // left == right
        {{0, one, 2 * one, one}, true, true}, // top == bottom
        {{kFixedUndefinedMax, one, 2 * one, 0}, false, false},
        {{0, one, 2 * one, kFixedUndefined}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDefinedRect(c.rect), c.defined);
        EXPECT_EQ(IsEmptyRect(c.rect), c.empty);
    }
}

} // namespace
} // namespace tessaril
