// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// One acquired page of a HostTextDocument: its number, rotation and page box, read once when
// the page is acquired. Releasing the page is destroying this object.

#include "util/FixedPoint.h"

namespace tessaril {

class HostPage {
public:
    // Made by HostTextDocument::AcquirePage; public for tests and callers that fake a page.
    // `rotation` must be 0, 90, 180 or 270 (anything else is normalised the way the page's
    // /Rotate is). Does not throw.
    HostPage(int page_number, int rotation, const ASFixedRect& page_box) noexcept;

    // The 0-based page number in the document. Does not throw.
    int PageNumber() const noexcept { return m_page_number; }

    // The clockwise rotation the page is displayed with: 0, 90, 180 or 270. Does not throw.
    int Rotation() const noexcept { return m_rotation; }

    // The box that bounds the page as displayed (the crop box, clipped to the media box), in
    // page coordinates: the page's own user space before rotation, x to the right and y
    // upwards, in points. Normalised so that left < right and top > bottom. Rotation does not
    // change it; Rotation() says how it is turned for display. Does not throw.
    const ASFixedRect& PageBox() const noexcept { return m_page_box; }

    // Maps any /Rotate value onto 0, 90, 180 or 270 the way viewers do: modulo 360, negative
    // values counted backwards, in-between values rounded to the nearest quarter turn.
    static int NormaliseRotation(long long rotate) noexcept;

private:
    int m_page_number;
    int m_rotation;
    ASFixedRect m_page_box;
};

} // namespace tessaril
