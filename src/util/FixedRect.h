#pragma once
// Rectangles of four 32-bit 16.16 fixed-point values in the order left, top, right, bottom.

#include <cstdint>
#include <initializer_list>

namespace tessaril {

using Fixed = std::int32_t; // 16.16 fixed point

constexpr Fixed kFixedUndefinedHigh = 0x7FFFFFFF;
constexpr Fixed kFixedUndefinedLow = static_cast<Fixed>(0x80000000u);

struct FixedRect {
    Fixed left = 0;
    Fixed top = 0;
    Fixed right = 0;
    Fixed bottom = 0;

    // Any value 0x7FFFFFFF or 0x80000000 makes a rectangle undefined.
    bool IsUndefined() const {
        for (Fixed v : {left, top, right, bottom}) {
            if (v == kFixedUndefinedHigh || v == kFixedUndefinedLow) {
                return true;
            }
        }
        return false;
    }
    // Left equal to right or top equal to bottom.
    bool IsEmpty() const { return left == right || top == bottom; }

    friend bool operator==(const FixedRect&, const FixedRect&) = default;
};

} // namespace tessaril
