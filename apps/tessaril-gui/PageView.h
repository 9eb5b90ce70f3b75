// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The viewer's page area: the shown page drawn by the host's renderer inside a scroll area, with
// rulers along the top and the left edge that measure from the page's top-left corner.

#include "PageCanvas.h"
#include "RulerWidget.h"

#include <QWidget>

class QScrollArea;

namespace tessaril {

class HostPageRenderer;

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
