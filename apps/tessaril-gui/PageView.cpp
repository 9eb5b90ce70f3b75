#include "PageView.h"

#include "host/ApplicationServices.h"
#include "host/HostError.h"
#include "host/HostPageRenderer.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace tessaril {

namespace {

constexpr int kMargin = 16;

// Points per unit, the step between small ticks and the step between numbered ticks (in units).
struct UnitScale {
    double points_per_unit;
    double minor;
    double major;
};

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

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageCanvas"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
}

void PageCanvas::SetPage(const QImage& image, QSize logical_size) {
    m_image = image;
    m_logical = logical_size;
    setMinimumSize(logical_size + QSize(2 * kMargin, 2 * kMargin));
    resize(minimumSize().expandedTo(parentWidget() ? parentWidget()->size() : QSize()));
    update();
}

void PageCanvas::Clear() {
    m_image = QImage();
    m_logical = QSize();
    setMinimumSize(0, 0);
    update();
}

QRect PageCanvas::PageRect() const {
    if (m_logical.isEmpty()) {
        return {};
    }
    const int x = std::max(kMargin, (width() - m_logical.width()) / 2);
    const int y = std::max(kMargin, (height() - m_logical.height()) / 2);
    return {QPoint(x, y), m_logical};
}

void PageCanvas::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(this);
    const QRect page = PageRect();
    painter.fillRect(page.translated(3, 3), QColor(0x50, 0x50, 0x50));
    painter.drawImage(page, m_image);
}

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
    const double pixels_per_unit = scale.points_per_unit * m_pixels_per_point;
    const int length = m_orientation == Qt::Horizontal ? width() : height();
    const double first = std::floor(-m_origin / pixels_per_unit / scale.minor) * scale.minor;
    const int per_major = static_cast<int>(std::lround(scale.major / scale.minor));
    long index = std::lround(first / scale.minor);
    for (double value = first;; value += scale.minor, ++index) {
        const int at = m_origin + static_cast<int>(std::lround(value * pixels_per_unit));
        if (at > length) {
            break;
        }
        const long in_major = ((index % per_major) + per_major) % per_major;
        const bool major = in_major == 0;
        const bool half = per_major % 2 == 0 && in_major == per_major / 2;
        const int tick = major ? kThickness : half ? kThickness / 2 : kThickness / 4;
        if (m_orientation == Qt::Horizontal) {
            painter.drawLine(at, kThickness - tick, at, kThickness);
            if (major) {
                painter.drawText(at + 2, 9, QString::number(std::lround(value)));
            }
        } else {
            painter.drawLine(kThickness - tick, at, kThickness, at);
            if (major) {
                painter.save();
                painter.translate(9, at + 2);
                painter.rotate(90);
                painter.drawText(0, 0, QString::number(std::lround(value)));
                painter.restore();
            }
        }
    }
    painter.drawLine(m_orientation == Qt::Horizontal
                         ? QLine(0, height() - 1, width(), height() - 1)
                         : QLine(width() - 1, 0, width() - 1, height()));
}

PageView::PageView(QWidget* parent) : QWidget(parent) {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageScrollArea"));
    m_canvas = new PageCanvas;
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_top = new RulerWidget(Qt::Horizontal, this);
    m_left = new RulerWidget(Qt::Vertical, this);
    m_corner = new QWidget(this);
    m_corner->setFixedSize(RulerWidget::kThickness, RulerWidget::kThickness);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_corner, 0, 0);
    grid->addWidget(m_top, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_scroll, 1, 1);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &PageView::UpdateRulers);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PageView::UpdateRulers);
    SetRulersVisible(false);
}

void PageView::ShowPage(const HostPageRenderer* renderer, int page_index, double zoom) {
    m_zoom = zoom;
    if (!renderer || page_index < 0 || page_index >= renderer->PageCount()) {
        m_canvas->Clear();
        UpdateRulers();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    try {
        const RenderedPage page = renderer->Render(page_index, zoom * ratio);
        QImage image(page.pixels.data(), page.width, page.height, page.stride,
                     QImage::Format_RGB888);
        QImage copy = image.copy(); // the pixels go away with `page`
        copy.setDevicePixelRatio(ratio);
        m_canvas->SetPage(copy, QSize(static_cast<int>(std::lround(page.width / ratio)),
                                      static_cast<int>(std::lround(page.height / ratio))));
    } catch (const HostError&) {
        m_canvas->Clear();
    }
    UpdateRulers();
}

void PageView::SetRulersVisible(bool visible) {
    m_top->setVisible(visible);
    m_left->setVisible(visible);
    m_corner->setVisible(visible);
    UpdateRulers();
}

bool PageView::RulersVisible() const {
    return !m_top->isHidden();
}

void PageView::SetUnits(int units) {
    m_units = units;
    UpdateRulers();
}

int PageView::AvailableWidth() const {
    return m_scroll->viewport()->width() - 2 * kMargin -
           m_scroll->verticalScrollBar()->sizeHint().width();
}

void PageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateRulers();
}

void PageView::UpdateRulers() {
    if (!RulersVisible()) {
        return;
    }
    const QPoint page = m_canvas->PageRect().topLeft();
    const QPoint top = m_canvas->mapTo(this, page) - m_top->mapTo(this, QPoint(0, 0));
    const QPoint left = m_canvas->mapTo(this, page) - m_left->mapTo(this, QPoint(0, 0));
    m_top->SetScale(top.x(), m_zoom, m_units);
    m_left->SetScale(left.y(), m_zoom, m_units);
}

} // namespace tessaril
