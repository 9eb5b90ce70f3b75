// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Rectangles of four 16.16 fixed-point values in the order left, top, right, bottom, as stored in
// the settings (the search area) and used for page geometry.

#include "util/FixedPoint.h"

namespace tessaril {

using Fixed = ASFixed;
using FixedRect = ASFixedRect;

inline constexpr Fixed kFixedUndefinedHigh = kFixedUndefinedMax;
inline constexpr Fixed kFixedUndefinedLow = kFixedUndefined;

} // namespace tessaril
