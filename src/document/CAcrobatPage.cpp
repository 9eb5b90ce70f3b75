// SPDX-License-Identifier: AGPL-3.0-or-later
#include "document/CAcrobatPage.h"

#include <algorithm>
#include <cstdint>

namespace tessaril {

namespace {

// a + b and a - b in 16.16, held inside the defined range so that a far-off area never turns
// into the undefined markers.
ASFixed Held(std::int64_t value) {
    return static_cast<ASFixed>(std::clamp<std::int64_t>(value, std::int64_t{kFixedUndefined} + 1,
                                                         std::int64_t{kFixedUndefinedMax} - 1));
}
ASFixed Add(ASFixed a, ASFixed b) {
    return Held(std::int64_t{a} + b);
}
ASFixed Sub(ASFixed a, ASFixed b) {
    return Held(std::int64_t{a} - b);
}

} // namespace

CAcrobatPage::CAcrobatPage() = default;

CAcrobatPage::~CAcrobatPage() {
    Release();
}

void CAcrobatPage::Attach(std::unique_ptr<HostPage> page) noexcept {
    Release();
    m_page = std::move(page);
}

void CAcrobatPage::Release() noexcept {
    m_page.reset();
}

int CAcrobatPage::GetPageNumber() const noexcept {
    return m_page ? m_page->PageNumber() : -1;
}

bool CAcrobatPage::AreaToPageRect(const FixedRect& area, FixedRect& page_rect) const noexcept {
    if (!m_page) {
        return false;
    }
    const ASFixedRect& box = m_page->PageBox();
    switch (m_page->Rotation()) {
    case 90: // the displayed top-left corner is the box's bottom-left; x runs up the page
        page_rect = {Add(box.left, area.top), Add(box.bottom, area.right),
                     Add(box.left, area.bottom), Add(box.bottom, area.left)};
        break;
    case 180: // top-left is the box's bottom-right
        page_rect = {Sub(box.right, area.right), Add(box.bottom, area.bottom),
                     Sub(box.right, area.left), Add(box.bottom, area.top)};
        break;
    case 270: // top-left is the box's top-right; x runs down the page
        page_rect = {Sub(box.right, area.bottom), Sub(box.top, area.left), Sub(box.right, area.top),
                     Sub(box.top, area.right)};
        break;
    default:
        page_rect = {Add(box.left, area.left), Sub(box.top, area.top), Add(box.left, area.right),
                     Sub(box.top, area.bottom)};
        break;
    }
    return true;
}

} // namespace tessaril
