// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The search area: one rectangle of each page to which the password search can be limited. It is
// stored in points (16.16 fixed) from the top-left corner of the page as the user sees it, x to
// the right and y downwards, in the order left, top, right, bottom. The user types it, and reads
// its description, in millimetres, centimetres, inches or points; each unit keeps a fixed number
// of decimals.

#include "host/ApplicationServices.h"
#include "util/FixedRect.h"

#include <string>
#include <string_view>

namespace tessaril {

// Measurement units of the search area, by their stored codes.
enum AreaUnit : int {
    AreaUnitMm = 0,
    AreaUnitCm = 1,
    AreaUnitIn = 2,
    AreaUnitPt = 3,
};

// The area that means "no area": all four values 0x80000000.
constexpr FixedRect kNoSearchArea{kFixedUndefinedLow, kFixedUndefinedLow, kFixedUndefinedLow,
                                  kFixedUndefinedLow};

// The four values of an area in one unit.
struct AreaValues {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const AreaValues&, const AreaValues&) = default;
};

// "mm", "cm", "in" or "pt"; "??" for any other code. Does not throw.
std::string_view AreaUnitName(int unit);

// Rounds half away from zero to `decimals` places: scaled by 10 per place, 0.5 added (taken off
// below zero), cut to a whole number and scaled back. Never returns -0. Does not throw.
double RoundToDecimals(double value, int decimals);

// Points to `unit`, rounded as that unit keeps it (mm and cm 2 places, in 4, pt 1); 0 for an
// unknown unit. Does not throw.
double PointsToUnit(double points, int unit);

// `unit` to points, rounded as that unit keeps it (mm, cm and in 2 places, pt 1); 0 for an
// unknown unit. Does not throw.
double UnitToPoints(double value, int unit);

// The unit that the application's units preference stands for: points, inches or millimetres;
// any other preference counts as inches. Does not throw.
int PreferredAreaUnit(int host_units);
// PreferredAreaUnit(app.UnitsPreference()).
int PreferredAreaUnit(const ApplicationServices& app);

// The area's values converted from points to `unit` with that unit's rounding.
AreaValues AreaInUnit(const FixedRect& area, int unit);
// Values typed in `unit` converted to points with that unit's rounding and stored as fixed
// (FloatToFixed: numbers beyond the fixed range are held to its largest defined values). No
// order of left/right or top/bottom is enforced.
FixedRect AreaFromUnit(const AreaValues& values, int unit);

// The one-line description of the area in `unit`, e.g.
// "Left: 1.0, Right: 2.0, Top: 1.0, Bottom: 3.0 in", or the "not defined" text when the area is
// undefined or empty. Does not throw (but bad_alloc).
std::string DescribeSearchArea(const FixedRect& area, int unit);
// The description in the application's preferred unit.
std::string DescribeSearchArea(const FixedRect& area, const ApplicationServices& app);

} // namespace tessaril
