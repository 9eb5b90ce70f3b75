// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostPage.h"

namespace tessaril {

// The rotation passes through NormaliseRotation, so Rotation() holds one of the four quarter turns
// whatever the caller gave.
HostPage::HostPage(int page_number, int rotation, const ASFixedRect& page_box) noexcept
    : m_page_number(page_number), m_rotation(NormaliseRotation(rotation)), m_page_box(page_box) {}

int HostPage::NormaliseRotation(long long rotate) noexcept {
    long long turned = rotate % 360;
    if (turned < 0) {
        turned += 360;
    }
    // For example, -100 gives -100 % 360 = -100, plus 360 = 260, and (260 + 45) / 90 = 3, so 270;
    // 350 rounds up to 360, which the next line turns into 0.
    turned = 90 * ((turned + 45) / 90);
    return turned >= 360 ? 0 : static_cast<int>(turned);
}

} // namespace tessaril
