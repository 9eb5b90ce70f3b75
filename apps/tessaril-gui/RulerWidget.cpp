// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RulerWidget.h"

#include "host/ApplicationServices.h"

#include <QPainter>
#include <cmath>

namespace tessaril {

namespace {

// Points per unit, the step between small ticks and the step between numbered ticks (in units).
struct UnitScale {
    double points_per_unit;
    double minor;
    double major;
};

// Inches are 72 points, with ticks every eighth and numbers every inch. Millimetres are 72/25.4 ≈
// 2.835 points, with ticks every millimetre and numbers every ten. Any other value is drawn in
// points, with ticks every 10 and numbers every 50.
UnitScale ScaleFor(int units) {
    switch (units) {
    case UnitsInches:
        return {72.0, 0.125, 1.0};
    case UnitsMillimetres:
        return {72.0 / 25.4, 1.0, 10.0};
    default:
        return {1.0, 10.0, 50.0};
    }
}

} // namespace

// The object name and the fixed size both follow the orientation; kThickness is the height of a
// horizontal ruler and the width of a vertical one.
RulerWidget::RulerWidget(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("TopRuler")
                                                : QStringLiteral("LeftRuler"));
    if (orientation == Qt::Horizontal) {
        setFixedHeight(kThickness);
    } else {
        setFixedWidth(kThickness);
    }
}

// Stores the new scale and schedules a repaint; nothing is drawn until paintEvent.
void RulerWidget::SetScale(int origin, double pixels_per_point, int units) {
    m_origin = origin;
    m_pixels_per_point = pixels_per_point;
    m_units = units;
    update();
}

void RulerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    QFont font = painter.font();
    font.setPointSizeF(7);
    painter.setFont(font);
    const UnitScale scale = ScaleFor(m_units);
    // For example, millimetres at 1.5 pixels per point give about 4.25 pixels per millimetre.
    const double pixels_per_unit = scale.points_per_unit * m_pixels_per_point;
    const int length = m_orientation == Qt::Horizontal ? width() : height();
    // First minor tick at or before pixel 0. For example, with origin 100, 4.25 pixels per unit
    // and minor 1: -100 / 4.25 ≈ -23.5, which floors to -24. That tick lands at 100 + (-102) = -2,
    // just off the edge.
    const double first = std::floor(-m_origin / pixels_per_unit / scale.minor) * scale.minor;
    const int per_major = static_cast<int>(std::lround(scale.major / scale.minor));
    // Counting ticks from the page origin, not the widget edge, keeps numbered ticks on multiples
    // of the major step.
    long index = std::lround(first / scale.minor);
    for (double value = first;; value += scale.minor, ++index) {
        const int at = m_origin + static_cast<int>(std::lround(value * pixels_per_unit));
        if (at > length) {
            break;
        }
        // Keeps the position within the major step non-negative left of the origin. For example,
        // index -3 with 10 per major gives (-3 + 10) % 10 = 7.
        const long in_major = ((index % per_major) + per_major) % per_major;
        const bool major = in_major == 0;
        // Half-way ticks appear only for an even count: at 4 of 8 for inches and 5 of 10 for
        // millimetres, never for points (5).
        const bool half = per_major % 2 == 0 && in_major == per_major / 2;
        // With kThickness 22, major, half and minor ticks are 22, 11 and 5 pixels long.
        const int tick = major ? kThickness : half ? kThickness / 2 : kThickness / 4;
        if (m_orientation == Qt::Horizontal) {
            painter.drawLine(at, kThickness - tick, at, kThickness);
            if (major) {
                // The label's baseline is 9 pixels down, just right of the tick.
                painter.drawText(at + 2, 9, QString::number(std::lround(value)));
            }
        } else {
            painter.drawLine(kThickness - tick, at, kThickness, at);
            if (major) {
                // Read upwards from the tick, in the strip left of the shorter ticks so that
                // none of them crosses the digits.
                painter.save();
                painter.translate(kThickness / 2 - 1, at - 2);
                painter.rotate(-90);
                painter.drawText(0, 0, QString::number(std::lround(value)));
                painter.restore();
            }
        }
    }
    // A border line on the side facing the page, drawn last so it lies over the tick ends.
    painter.drawLine(m_orientation == Qt::Horizontal
                         ? QLine(0, height() - 1, width(), height() - 1)
                         : QLine(width() - 1, 0, width() - 1, height()));
}

} // namespace tessaril
