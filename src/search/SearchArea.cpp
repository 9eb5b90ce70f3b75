// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/SearchArea.h"

#include "util/FixedPoint.h"

#include <fmt/format.h>

#include <cmath>

namespace tessaril {

namespace {

// One row per AreaUnit code: the row at index n serves code n, so the order of kUnits must follow
// the enum.
struct UnitRule {
    std::string_view name;
    double to_unit;      // points x to_unit = unit (inches divide by 72 instead)
    double to_points;    // unit x to_points = points
    int unit_decimals;   // kept when converting to the unit
    int points_decimals; // kept when converting to points
};

// The inch row's to_unit is 0 and never read, because PointsToUnit divides by 72 for inches.
constexpr UnitRule kUnits[] = {
    {"mm", 0.352777778, 2.83464567, 2, 2},
    {"cm", 0.0352777778, 28.3464567, 2, 2},
    {"in", 0.0, 72.0, 4, 2},
    {"pt", 1.0, 1.0, 1, 1},
};

const UnitRule* RuleOf(int unit) {
    return unit >= 0 && unit < static_cast<int>(std::size(kUnits)) ? &kUnits[unit] : nullptr;
}

} // namespace

std::string_view AreaUnitName(int unit) {
    const UnitRule* rule = RuleOf(unit);
    return rule ? rule->name : std::string_view("??");
}

// For example, -1.25 to 1 place becomes -12.5, then -13 after taking off 0.5, is cut to -13 and
// scaled back to -1.3.
double RoundToDecimals(double value, int decimals) {
    for (int i = 0; i < decimals; ++i) {
        value *= 10;
    }
    value += value < 0 ? -0.5 : 0.5;
    // Cutting in double rather than through a 32-bit integer gives the same result for every
    // value that fits one, and no undefined conversion for those that do not.
    value = std::trunc(value);
    // For example, -0.04 to 1 place becomes -0.9 and is cut to -0, which compares equal to 0; NaN
    // also ends up as 0.
    if (value == 0 || std::isnan(value)) {
        value = 0; // no "-0.0" in a description
    }
    for (int i = 0; i < decimals; ++i) {
        value /= 10;
    }
    return value;
}

double PointsToUnit(double points, int unit) {
    const UnitRule* rule = RuleOf(unit);
    if (!rule) {
        return 0;
    }
    // For example, 144 points / 72 = 2 in, kept to 4 places; 72 points x 0.352777778 =
    // 25.400000016 mm, rounded to 25.4.
    const double value = unit == AreaUnitIn ? points / 72 : points * rule->to_unit;
    return RoundToDecimals(value, rule->unit_decimals);
}

double UnitToPoints(double value, int unit) {
    const UnitRule* rule = RuleOf(unit);
    if (!rule) {
        return 0;
    }
    // For example, 25.4 mm x 2.83464567 = 72.000000018, rounded to 72.00 points.
    return RoundToDecimals(value * rule->to_points, rule->points_decimals);
}

int PreferredAreaUnit(int host_units) {
    switch (host_units) {
    case UnitsPoints:
        return AreaUnitPt;
    case UnitsMillimetres:
        return AreaUnitMm;
    default:
        return AreaUnitIn;
    }
}

int PreferredAreaUnit(const ApplicationServices& app) {
    return PreferredAreaUnit(app.UnitsPreference());
}

AreaValues AreaInUnit(const FixedRect& area, int unit) {
    return {PointsToUnit(FixedToFloat(area.left), unit), PointsToUnit(FixedToFloat(area.top), unit),
            PointsToUnit(FixedToFloat(area.right), unit),
            PointsToUnit(FixedToFloat(area.bottom), unit)};
}

// Both roundings apply, so an area read with AreaInUnit and stored back can shift by the rounding
// of each step.
FixedRect AreaFromUnit(const AreaValues& values, int unit) {
    return {FloatToFixed(UnitToPoints(values.left, unit)),
            FloatToFixed(UnitToPoints(values.top, unit)),
            FloatToFixed(UnitToPoints(values.right, unit)),
            FloatToFixed(UnitToPoints(values.bottom, unit))};
}

std::string DescribeSearchArea(const FixedRect& area, int unit) {
    if (area.IsUndefined() || area.IsEmpty()) {
        return "Search area is not defined. Press \"Select Search Area\" button to define.";
    }
    const AreaValues v = AreaInUnit(area, unit);
    // One decimal is shown whatever the unit keeps, in the order left, right, top, bottom rather
    // than the stored order; 25.43 mm shows as 25.4.
    return fmt::format("Left: {:3.1f}, Right: {:3.1f}, Top: {:3.1f}, Bottom: {:3.1f} {}", v.left,
                       v.right, v.top, v.bottom, AreaUnitName(unit));
}

std::string DescribeSearchArea(const FixedRect& area, const ApplicationServices& app) {
    return DescribeSearchArea(area, PreferredAreaUnit(app));
}

} // namespace tessaril
