// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostWordList.h"

#include <stdexcept>

namespace tessaril {

namespace {

// A Unicode scalar value: at most 0x10FFFF and no surrogate, so a lone 0xD800 fails and is
// replaced.
bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

// No-break and other typographic spaces count too, so any of them separates words.
bool HostWordList::IsSpace(char32_t c) noexcept {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

void HostWordList::AddChar(char32_t c, const ASFixedQuad& quad) {
    if (m_finished) {
        throw std::logic_error("HostWordList::AddChar after Finish");
    }
    // Spaces are never stored: a space only closes an open word, and further spaces do nothing.
    if (IsSpace(c)) {
        if (m_word_open) {
            CloseWord(HostWord::kSpaceAfter);
        }
        return;
    }
    if (!IsScalarValue(c)) {
        c = 0xFFFD;
    }
    const bool wide = c > 0xFFFF;
    const int length = wide ? 4 : 1;
    // For example a word of 254 positions meeting a wide character (4) would reach 258, above 255,
    // so it closes with no attribute and the character starts the next piece.
    if (m_word_open && m_pending.back().length + length > HostWord::kMaxLength) {
        CloseWord(0); // split an over-long run; the pieces join without a separator
    }
    if (!m_word_open) {
        // The word begins at the current ends of m_text and m_chars; the next word's begin marks
        // where this one ends in Finish.
        m_pending.push_back({m_text.size(), m_chars.size(), 0, 0});
        m_word_open = true;
    }
    PendingWord& word = m_pending.back();
    HostWordChar ch;
    ch.quad = quad;
    // Fits in a byte: before adding, length is at most 255 minus this character's length.
    ch.position = static_cast<std::uint8_t>(word.length);
    ch.length = static_cast<std::uint8_t>(length);
    ch.flags = wide ? HostWord::kCharWide : 0;
    m_chars.push_back(ch);
    if (wide) {
        // Surrogate pair: U+1F600 gives v 0xF600, high unit 0xD83D, low unit 0xDE00.
        const char32_t v = c - 0x10000;
        m_text.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        m_text.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        m_text.push_back(static_cast<char16_t>(c));
    }
    word.length += length;
}

void HostWordList::CloseWord(std::uint16_t attributes) {
    m_pending.back().attributes |= attributes;
    m_word_open = false;
}

// m_line_first_word keeps a line with no words from marking the previous line's last word.
void HostWordList::EndLine() {
    if (m_word_open) {
        CloseWord(HostWord::kLineEnd);
    } else if (m_pending.size() > m_line_first_word) {
        // The line ended in spaces: its last word already has kSpaceAfter.
        m_pending.back().attributes |= HostWord::kLineEnd;
    }
    m_line_first_word = m_pending.size();
}

// Calling Finish twice does nothing more; the first call ends the open line.
void HostWordList::Finish() {
    if (m_finished) {
        return;
    }
    EndLine();
    m_finished = true;
    // The views are made only now, when m_text and m_chars stop growing, because growth would move
    // their storage and leave earlier views dangling.
    m_words.reserve(m_pending.size());
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const PendingWord& word = m_pending[i];
        const bool last = i + 1 == m_pending.size();
        // A word ends where the next begins, the last at the end of the buffers.
        const std::size_t text_end = last ? m_text.size() : m_pending[i + 1].text_begin;
        const std::size_t char_end = last ? m_chars.size() : m_pending[i + 1].char_begin;
        m_words.emplace_back(
            word.attributes,
            std::u16string_view(m_text).substr(word.text_begin, text_end - word.text_begin),
            std::span<const HostWordChar>(m_chars).subspan(word.char_begin,
                                                           char_end - word.char_begin),
            word.length);
    }
    m_pending.clear();
    m_pending.shrink_to_fit();
}

// Any index outside the list, negative ones included, gives null.
const HostWord* HostWordList::GetNthWord(int n) const noexcept {
    if (n < 0 || n >= static_cast<int>(m_words.size())) {
        return nullptr;
    }
    return &m_words[static_cast<std::size_t>(n)];
}

} // namespace tessaril
