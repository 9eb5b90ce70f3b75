// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// 16.16 fixed-point numbers and the point, rectangle and quadrilateral types built from them.
// Page geometry (page boxes, character quadrilaterals, search areas) is exchanged in this form:
// one unit is 1/65536 of a point.

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace tessaril {

// A signed 16.16 fixed-point value: integer part in the high 16 bits, fraction in the low 16.
using ASFixed = std::int32_t;

// The two values that mark a coordinate as undefined. A rectangle holding either is undefined;
// the stored "no area" rectangle has all four values set to kFixedUndefined.
inline constexpr ASFixed kFixedUndefined = std::numeric_limits<ASFixed>::min();    // 0x80000000
inline constexpr ASFixed kFixedUndefinedMax = std::numeric_limits<ASFixed>::max(); // 0x7FFFFFFF

inline constexpr ASFixed kFixedOne = 0x10000;

// Converts a number of points to fixed point, rounding to the nearest 1/65536 (halves away from
// zero). Values beyond the fixed range are clamped to the largest defined magnitude
// (0x7FFFFFFE / 0x80000001), so a real number never turns into an undefined marker; NaN gives
// kFixedUndefined. Does not throw.
ASFixed FloatToFixed(double value) noexcept;

// Converts fixed point to points (exact: every fixed value is a double). Does not throw.
constexpr double FixedToFloat(ASFixed value) noexcept {
    return value / 65536.0;
}

// A point: h grows to the right, v upwards in page coordinates.
struct ASFixedPoint {
    ASFixed h = 0;
    ASFixed v = 0;
    friend bool operator==(const ASFixedPoint&, const ASFixedPoint&) = default;
};

// A rectangle in the order left, top, right, bottom. In page coordinates top > bottom.
struct ASFixedRect {
    ASFixed left = 0;
    ASFixed top = 0;
    ASFixed right = 0;
    ASFixed bottom = 0;

    // Any value 0x7FFFFFFF or 0x80000000 makes a rectangle undefined.
    constexpr bool IsUndefined() const noexcept;
    // Left equal to right or top equal to bottom.
    constexpr bool IsEmpty() const noexcept { return left == right || top == bottom; }

    friend bool operator==(const ASFixedRect&, const ASFixedRect&) = default;
};

// A character's quadrilateral: its four corners as the text reads (tl/tr along the top of the
// glyph, bl/br along the bottom), each in page coordinates. On rotated text "top-left" is the
// corner before the first glyph edge above the baseline, wherever that lies on the page.
struct ASFixedQuad {
    ASFixedPoint tl;
    ASFixedPoint tr;
    ASFixedPoint bl;
    ASFixedPoint br;
    friend bool operator==(const ASFixedQuad&, const ASFixedQuad&) = default;
};

// True when no value of `rect` is one of the undefined markers. Does not throw.
constexpr bool IsDefinedRect(const ASFixedRect& rect) noexcept {
    for (ASFixed value : {rect.left, rect.top, rect.right, rect.bottom}) {
        if (value == kFixedUndefined || value == kFixedUndefinedMax) {
            return false;
        }
    }
    return true;
}

constexpr bool ASFixedRect::IsUndefined() const noexcept {
    return !IsDefinedRect(*this);
}

// True when `rect` has no width or no height. Does not throw.
constexpr bool IsEmptyRect(const ASFixedRect& rect) noexcept {
    return rect.left == rect.right || rect.top == rect.bottom;
}

// The rectangle with all four values undefined: "no area". Does not throw.
constexpr ASFixedRect UndefinedRect() noexcept {
    return {kFixedUndefined, kFixedUndefined, kFixedUndefined, kFixedUndefined};
}

} // namespace tessaril
