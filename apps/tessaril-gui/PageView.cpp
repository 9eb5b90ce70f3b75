// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PageView.h"

#include "host/HostError.h"
#include "host/HostPageRenderer.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace tessaril {

PageView::PageView(QWidget* parent) : QWidget(parent) {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageScrollArea"));
    m_canvas = new PageCanvas;
    // setWidget makes the scroll area the canvas's parent.
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_top = new RulerWidget(Qt::Horizontal, this);
    m_left = new RulerWidget(Qt::Vertical, this);
    m_corner = new QWidget(this);
    // The corner fills the square where the two rulers meet and is sized to their thickness.
    m_corner->setFixedSize(RulerWidget::kThickness, RulerWidget::kThickness);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_corner, 0, 0);
    grid->addWidget(m_top, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_scroll, 1, 1);
    // Scrolling moves the page under the rulers, so their origin is recomputed on every scroll.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &PageView::UpdateRulers);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PageView::UpdateRulers);
    SetRulersVisible(false);
}

void PageView::ShowPage(const HostPageRenderer* renderer, int page_index, double zoom) {
    // Stored even when nothing is shown, so later ruler updates use the current zoom.
    m_zoom = zoom;
    if (!renderer || page_index < 0 || page_index >= renderer->PageCount()) {
        m_canvas->Clear();
        UpdateRulers();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    try {
        // Rendering at zoom times the device pixel ratio keeps high-density screens sharp. Zoom
        // 1.5 with ratio 2 renders at 3, and an image 1836 pixels wide then shows 918 logical
        // pixels wide.
        const RenderedPage page = renderer->Render(page_index, zoom * ratio);
        // The QImage wraps the renderer's buffer as rows of 3-byte pixels, `stride` bytes apart.
        QImage image(page.pixels.data(), page.width, page.height, page.stride,
                     QImage::Format_RGB888);
        QImage copy = image.copy(); // the pixels go away with `page`
        copy.setDevicePixelRatio(ratio);
        m_canvas->SetPage(copy, QSize(static_cast<int>(std::lround(page.width / ratio)),
                                      static_cast<int>(std::lround(page.height / ratio))));
    } catch (const HostError&) {
        // A page the renderer cannot draw shows empty rather than leaving the previous page.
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
    // isHidden is used rather than isVisible, which would be false while the window itself is not
    // yet shown.
    return !m_top->isHidden();
}

void PageView::SetUnits(int units) {
    m_units = units;
    UpdateRulers();
}

int PageView::AvailableWidth() const {
    // Both canvas margins and the vertical scroll bar's width are reserved. For example, an
    // 800-pixel viewport with a 15-pixel bar leaves 753.
    return m_scroll->viewport()->width() - 2 * PageCanvas::kMargin -
           m_scroll->verticalScrollBar()->sizeHint().width();
}

void PageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page is centred, so it moves when the view resizes and the rulers must follow it.
    UpdateRulers();
}

void PageView::UpdateRulers() {
    // Hidden rulers are not updated; SetRulersVisible(true) brings them up to date when they are
    // shown.
    if (!RulersVisible()) {
        return;
    }
    const QPoint page = m_canvas->PageRect().topLeft();
    // The page's top-left corner, measured from each ruler's own origin; the top ruler takes the x
    // offset and the left ruler the y offset.
    const QPoint top = m_canvas->mapTo(this, page) - m_top->mapTo(this, QPoint(0, 0));
    const QPoint left = m_canvas->mapTo(this, page) - m_left->mapTo(this, QPoint(0, 0));
    m_top->SetScale(top.x(), m_zoom, m_units);
    m_left->SetScale(left.y(), m_zoom, m_units);
}

} // namespace tessaril
