// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The words of one page, in reading order (text block by block, line by line). Words are
// handed out as pointers that stay valid for the life of the list; releasing the word list is
// destroying this object.
//
// The list is filled character by character (AddChar, EndLine) and then sealed (Finish). The
// word rules live here, apart from the PDF engine: a word is a run of non-space characters of
// one line; a space after a word sets HostWord::kSpaceAfter on it, the end of a line sets
// HostWord::kLineEnd on the line's last word; runs longer than HostWord::kMaxLength positions
// are split into several words joined without separator.

#include "host/HostWord.h"
#include "util/FixedPoint.h"

#include <string>
#include <vector>

namespace tessaril {

class HostWordList {
public:
    // An empty, unsealed list for the 0-based `page_index`. Does not throw.
    explicit HostWordList(int page_index) noexcept : m_page_index(page_index) {}

    // Words point into the list's own storage: the list never moves.
    HostWordList(const HostWordList&) = delete;
    HostWordList& operator=(const HostWordList&) = delete;

    // Adds the next character of the current line, in reading order. White space (spaces,
    // tabs, no-break spaces and the other Unicode space separators) ends the current word;
    // any other character joins it with its quadrilateral. A value that is not a Unicode scalar
    // value becomes U+FFFD. Must not be called after Finish. Throws only bad_alloc.
    void AddChar(char32_t c, const ASFixedQuad& quad);

    // Ends the current line. Throws only bad_alloc.
    void EndLine();

    // Seals the list: ends any open line and makes the words available. Throws only bad_alloc.
    void Finish();

    // The page the words belong to. Does not throw.
    int PageIndex() const noexcept { return m_page_index; }

    // Number of words (0 before Finish). Does not throw.
    int WordCount() const noexcept { return static_cast<int>(m_words.size()); }

    // The n-th word (0-based); nullptr when n is out of range. The word lives as long as the
    // list. Does not throw.
    const HostWord* GetNthWord(int n) const noexcept;

    // True for the characters that separate words. Does not throw.
    static bool IsSpace(char32_t c) noexcept;

private:
    struct PendingWord {
        std::size_t text_begin = 0;
        std::size_t char_begin = 0;
        int length = 0;
        std::uint16_t attributes = 0;
    };

    void CloseWord(std::uint16_t attributes);

    int m_page_index;
    std::u16string m_text;
    std::vector<HostWordChar> m_chars;
    std::vector<PendingWord> m_pending;
    std::vector<HostWord> m_words;
    bool m_word_open = false;          // m_pending.back() is still taking characters
    std::size_t m_line_first_word = 0; // index in m_pending of the current line's first word
    bool m_finished = false;
};

} // namespace tessaril
