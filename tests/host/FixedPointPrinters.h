// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Readable failure messages for fixed-point geometry in the host tests (points, not raw units).

#include "util/FixedPoint.h"

#include <ostream>

namespace tessaril {

inline void PrintTo(const ASFixedPoint& p, std::ostream* os) {
    *os << "(" << FixedToFloat(p.h) << ", " << FixedToFloat(p.v) << ")";
}

inline void PrintTo(const ASFixedRect& r, std::ostream* os) {
    *os << "[left " << FixedToFloat(r.left) << ", top " << FixedToFloat(r.top) << ", right "
        << FixedToFloat(r.right) << ", bottom " << FixedToFloat(r.bottom) << "]";
}

inline void PrintTo(const ASFixedQuad& q, std::ostream* os) {
    *os << "{tl ";
    PrintTo(q.tl, os);
    *os << " tr ";
    PrintTo(q.tr, os);
    *os << " bl ";
    PrintTo(q.bl, os);
    *os << " br ";
    PrintTo(q.br, os);
    *os << "}";
}

} // namespace tessaril
