// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A thin wrapper of one acquired host page. Releasing the page gives it back to the host; an
// empty wrapper answers every question with "no page".

#include "host/HostPage.h"
#include "util/FixedRect.h"

#include <memory>

namespace tessaril {

class CAcrobatPage {
public:
    CAcrobatPage();
    virtual ~CAcrobatPage();
    CAcrobatPage(const CAcrobatPage&) = delete;
    CAcrobatPage& operator=(const CAcrobatPage&) = delete;

    // Releases the current page, then takes ownership of `page` (null leaves the wrapper
    // empty). Does not throw.
    void Attach(std::unique_ptr<HostPage> page) noexcept;

    // Gives the page back to the host; the wrapper is empty afterwards. Does not throw.
    void Release() noexcept;

    // The page, or null. Borrowed: valid until Attach or Release.
    const HostPage* Page() const noexcept { return m_page.get(); }

    // The 0-based page number, or -1 without a page. Does not throw.
    int GetPageNumber() const noexcept;

    // Turns `area`, measured in points from the top-left corner of the page as it is displayed
    // (x to the right, y downwards, left < right and top < bottom), into a rectangle in page
    // coordinates (the unrotated user space, y upwards, top > bottom) against the page box and
    // the page's rotation. False, with `page_rect` unchanged, without a page. Sums beyond the
    // fixed-point range are held to the largest defined values. Does not throw.
    bool AreaToPageRect(const FixedRect& area, FixedRect& page_rect) const noexcept;

private:
    std::unique_ptr<HostPage> m_page;
};

} // namespace tessaril
