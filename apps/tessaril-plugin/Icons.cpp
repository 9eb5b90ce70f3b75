// SPDX-License-Identifier: AGPL-3.0-or-later
// The toolbar pictures, drawn here at 20 x 20 pixels: a stack of pages with a padlock (secure
// files), one page with a padlock (secure the current file) and a book with a question mark
// (user manual).

#include "PlugIn.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace tessaril::plugin {

namespace {

const QColor kBackground(0xF0, 0xF0, 0xF0);
const QColor kInk(0x33, 0x3A, 0x45);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kLines(0x9A, 0xA5, 0xB1);
const QColor kLock(0xC9, 0x8A, 0x12);
const QColor kBook(0x2E, 0x6D, 0xB4);

void Page(QPainter& p, const QRectF& r) {
    QPainterPath path;
    const double fold = 3.5;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(QPen(kLines, 1));
    for (double y = r.top() + 4; y < r.bottom() - 2; y += 2.5) {
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void Padlock(QPainter& p, double x, double y) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(x + 1.5, y, 6, 7), 0, 180 * 16);
    p.drawLine(QPointF(x + 1.5, y + 3.5), QPointF(x + 1.5, y + 5));
    p.drawLine(QPointF(x + 7.5, y + 3.5), QPointF(x + 7.5, y + 5));
    p.setPen(QPen(kInk, 1));
    p.setBrush(kLock);
    p.drawRoundedRect(QRectF(x, y + 5, 9, 7), 1, 1);
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(x + 4.5, y + 7.5), QPointF(x + 4.5, y + 9.5));
}

} // namespace

std::vector<std::uint8_t> ButtonBitmap(int index) {
    QImage image(20, 20, QImage::Format_RGB888);
    image.fill(kBackground);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        switch (index) {
        case 0:
            Page(p, QRectF(6.5, 0.5, 11, 14));
            Page(p, QRectF(3.5, 2.5, 11, 14));
            Page(p, QRectF(0.5, 4.5, 11, 14));
            Padlock(p, 10, 7.5);
            break;
        case 1:
            Page(p, QRectF(1.5, 0.5, 13, 17));
            Padlock(p, 10, 7.5);
            break;
        default: {
            p.setPen(QPen(kInk, 1));
            p.setBrush(kBook);
            p.drawRoundedRect(QRectF(2.5, 1.5, 14, 17), 1.5, 1.5);
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 15.5, 12, 2));
            QFont font = p.font();
            font.setPixelSize(13);
            font.setBold(true);
            p.setFont(font);
            p.setPen(kPaper);
            p.drawText(QRectF(2.5, 0.5, 14, 15), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        }
    }
    std::vector<std::uint8_t> rgb(20 * 20 * 3);
    for (int y = 0; y < 20; ++y) {
        std::memcpy(rgb.data() + y * 60, image.constScanLine(y), 60);
    }
    return rgb;
}

} // namespace tessaril::plugin
