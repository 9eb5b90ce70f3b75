// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// One word of a page as the word finder reports it: a run of non-space characters of one text
// line, with its attributes, its UTF-16 text and one quadrilateral per character.
//
// Characters are addressed by "character position". A character of the Basic Multilingual
// Plane takes one position and one UTF-16 unit (flags 0). A character outside it takes four
// positions and two UTF-16 units and carries kCharWide, whose rule is "the character's text is
// length/2 UTF-16 units". So a reader that walks the positions (adding CharLength each step)
// and the text side by side stays in step.

#include "util/FixedPoint.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessaril {

// What the word finder knows about one character of a word.
struct HostWordChar {
    ASFixedQuad quad;          // in page coordinates (see HostPage::PageBox)
    std::uint16_t flags = 0;   // HostWord::kCharWide or 0
    std::uint8_t position = 0; // first character position of this character in its word
    std::uint8_t length = 1;   // positions it takes: 1, or 4 with kCharWide
};

class HostWord {
public:
    // Attribute: a space follows the word on its line.
    static constexpr std::uint16_t kSpaceAfter = 0x0800;
    // Attribute: the word is the last of its line.
    static constexpr std::uint16_t kLineEnd = 0x8000;
    // Character flag: the character adds no text (never set by this word finder; readers of the
    // flags honour it).
    static constexpr std::uint16_t kCharNoText = 0x40;
    // Character flag: the character's text is CharLength/2 UTF-16 units long.
    static constexpr std::uint16_t kCharWide = 0x80;
    // No word is longer than this many positions: a longer run of characters is split into
    // several words, none but the last with kSpaceAfter or kLineEnd, so that joining the words
    // by their attributes gives back the unbroken run.
    static constexpr int kMaxLength = 255;

    // Views into the word list that owns the word; used by the word finder. Does not throw.
    HostWord(std::uint16_t attributes, std::u16string_view text,
             std::span<const HostWordChar> chars, int length) noexcept
        : m_attributes(attributes), m_text(text), m_chars(chars), m_length(length) {}

    // kSpaceAfter and kLineEnd, or 0. Does not throw.
    std::uint16_t Attributes() const noexcept { return m_attributes; }

    // The word's text in UTF-16 (never empty). Does not throw.
    std::u16string_view Text() const noexcept { return m_text; }

    // Length in character positions, 1 to kMaxLength. Does not throw.
    int Length() const noexcept { return m_length; }

    // Number of characters (one quadrilateral each). Does not throw.
    int CharCount() const noexcept { return static_cast<int>(m_chars.size()); }

    // The characters in reading order. Does not throw.
    std::span<const HostWordChar> Chars() const noexcept { return m_chars; }

    // The flags of the character at `position`; 0 when no character starts there. Does not throw.
    std::uint16_t CharFlags(int position) const noexcept;

    // The number of positions the character at `position` takes; 0 when no character starts
    // there (also past the end of the word). Does not throw.
    int CharLength(int position) const noexcept;

    // The quadrilateral of the character that covers `position`; none when the position is
    // outside the word. Does not throw.
    std::optional<ASFixedQuad> CharQuad(int position) const noexcept;

private:
    // Index of the character covering `position`, or -1.
    int CharIndexAt(int position) const noexcept;
    // The character covering `position`, or nullptr.
    const HostWordChar* CharAt(int position) const noexcept;

    std::uint16_t m_attributes;
    std::u16string_view m_text;
    std::span<const HostWordChar> m_chars;
    int m_length;
};

} // namespace tessaril
