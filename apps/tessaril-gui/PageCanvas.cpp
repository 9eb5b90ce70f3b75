// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PageCanvas.h"

#include <QPainter>
#include <algorithm>

namespace tessaril {

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageCanvas"));
    // Auto-fill paints the palette's Window colour, the grey set below, behind the page.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(p);
}

void PageCanvas::SetPage(const QImage& image, QSize logical_size) {
    m_image = image;
    m_logical = logical_size;
    // The minimum keeps the margin on every side: a 600×800 page asks for 632×832, so the scroll
    // area scrolls instead of cutting into the margin.
    setMinimumSize(logical_size + QSize(2 * kMargin, 2 * kMargin));
    // Grows to at least the parent's size so PageRect can centre the page in the space shown.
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
    // The page is centred when the widget is wider than it, else pinned at the margin. An 800-wide
    // widget and a 600-wide page give x = 100; a 500-wide widget gives 16.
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
    // A darker rectangle offset by 3 pixels, drawn first, shows as a shadow below and to the right
    // of the page.
    painter.fillRect(page.translated(3, 3), QColor(0x50, 0x50, 0x50));
    painter.drawImage(page, m_image);
}

} // namespace tessaril
