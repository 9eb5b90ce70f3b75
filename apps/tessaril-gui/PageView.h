#pragma once
// The viewer's page area: the shown page drawn by the host's renderer inside a scroll area, with
// rulers along the top and the left edge that measure from the page's top-left corner.

#include <QImage>
#include <QScrollArea>
#include <QWidget>

class QScrollArea;

namespace tessaril {

class HostPageRenderer;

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QSize m_logical;
};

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

class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // Shows page `page_index` of `renderer` (null: nothing) at `zoom`; throws nothing: a page
    // that cannot be drawn shows empty.
    void ShowPage(const HostPageRenderer* renderer, int page_index, double zoom);
    void SetRulersVisible(bool visible);
    void SetUnits(int units);
    bool RulersVisible() const;

    QScrollArea* ScrollArea() const { return m_scroll; }
    PageCanvas* Canvas() const { return m_canvas; }
    // Viewport width in device-independent pixels, for "fit width".
    int AvailableWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateRulers();

    QScrollArea* m_scroll;
    PageCanvas* m_canvas;
    RulerWidget* m_top;
    RulerWidget* m_left;
    QWidget* m_corner;
    double m_zoom = 1.0;
    int m_units = 0;
};

} // namespace tessaril
