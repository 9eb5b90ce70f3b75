// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/FixedPoint.h"

#include <cmath>

namespace tessaril {

ASFixed FloatToFixed(double value) noexcept {
    if (std::isnan(value)) {
        return kFixedUndefined;
    }
    // Clamp before rounding so the conversion to an integer is always defined.
    constexpr double kMax = static_cast<double>(kFixedUndefinedMax - 1);
    constexpr double kMin = static_cast<double>(kFixedUndefined + 1);
    const double scaled = std::round(value * 65536.0);
    if (scaled >= kMax) {
        return kFixedUndefinedMax - 1;
    }
    if (scaled <= kMin) {
        return kFixedUndefined + 1;
    }
    return static_cast<ASFixed>(scaled);
}

} // namespace tessaril
