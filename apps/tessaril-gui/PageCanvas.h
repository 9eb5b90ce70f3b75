// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The viewer's page: the drawn page centred on a grey background.

#include <QImage>
#include <QWidget>

namespace tessaril {

// One page as an image, centred on a grey background.
class PageCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PageCanvas(QWidget* parent = nullptr);
    // `image` is drawn at `logical_size` (device-independent pixels).
    void SetPage(const QImage& image, QSize logical_size);
    void Clear();
    // Where the page stands inside this widget.
    QRect PageRect() const;

    // Grey space around the page, in device-independent pixels.
    static constexpr int kMargin = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QSize m_logical;
};

} // namespace tessaril
