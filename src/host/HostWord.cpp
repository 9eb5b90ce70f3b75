// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostWord.h"

#include <algorithm>

namespace tessaril {

int HostWord::CharIndexAt(int position) const noexcept {
    if (position < 0 || position >= m_length) {
        return -1;
    }
    // Most words hold only one-position characters: then position and index agree.
    if (static_cast<int>(m_chars.size()) == m_length) {
        return position;
    }
    // Otherwise the last character that starts at or before the position covers it.
    const auto after = std::upper_bound(
        m_chars.begin(), m_chars.end(), position,
        [](int pos, const HostWordChar& ch) { return pos < static_cast<int>(ch.position); });
    return static_cast<int>(after - m_chars.begin()) - 1;
}

const HostWordChar* HostWord::CharAt(int position) const noexcept {
    const int index = CharIndexAt(position);
    return index < 0 ? nullptr : &m_chars[static_cast<std::size_t>(index)];
}

std::uint16_t HostWord::CharFlags(int position) const noexcept {
    const HostWordChar* ch = CharAt(position);
    if (ch == nullptr || ch->position != position) {
        return 0;
    }
    return ch->flags;
}

int HostWord::CharLength(int position) const noexcept {
    const HostWordChar* ch = CharAt(position);
    if (ch == nullptr || ch->position != position) {
        return 0;
    }
    return ch->length;
}

std::optional<ASFixedQuad> HostWord::CharQuad(int position) const noexcept {
    const HostWordChar* ch = CharAt(position);
    if (ch == nullptr) {
        return std::nullopt;
    }
    return ch->quad;
}

} // namespace tessaril
