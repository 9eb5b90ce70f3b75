// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A ruler along the viewer's page area.

#include <QWidget>

namespace tessaril {

// A ruler: ticks and numbers in points, inches or millimetres from `origin` (pixels along the
// ruler where the page begins), `pixels_per_point` apart per point.
class RulerWidget : public QWidget {
    Q_OBJECT
public:
    RulerWidget(Qt::Orientation orientation, QWidget* parent = nullptr);
    void SetScale(int origin, double pixels_per_point, int units);

    static constexpr int kThickness = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    int m_origin = 0;
    double m_pixels_per_point = 1.0;
    int m_units = 0;
};

} // namespace tessaril
