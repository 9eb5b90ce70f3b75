// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The word finder of one document: builds the word list of a page from the page's structured
// text (MuPDF), once per acquisition, with one quadrilateral per character in page
// coordinates (the page's unrotated user space, y upwards, points: the space of
// HostPage::PageBox).
//
// Words come in the engine's block and line order, which keeps the words of one line
// together; see HostWordList for what makes a word.

#include "host/HostWordList.h"

#include <cstdint>
#include <memory>

namespace tessaril {

class HostTextDocument;

class HostWordFinder {
public:
    // Reading flags the callers pass (text search: kReadingFlagsSearch, keyword search:
    // kReadingFlagsKeywords). Every flag is accepted; all of them give the same reading order.
    static constexpr std::uint16_t kReadingFlagsKeywords = 2;
    static constexpr std::uint16_t kReadingFlagsSearch = 4;

    // A word finder for `document`, which is borrowed and must outlive the finder.
    // Does not throw (but bad_alloc).
    static std::unique_ptr<HostWordFinder> Create(const HostTextDocument& document,
                                                  std::uint16_t reading_flags);

    ~HostWordFinder();
    HostWordFinder(const HostWordFinder&) = delete;
    HostWordFinder& operator=(const HostWordFinder&) = delete;

    std::uint16_t ReadingFlags() const noexcept { return m_reading_flags; }

    // Extracts the text of page `page_index` (0-based) and returns its word list; releasing
    // the list is destroying it. Each call reads the page afresh.
    // Throws HostError: Unsupported for an index outside the document, Damaged when the page
    // cannot be read.
    std::unique_ptr<HostWordList> AcquireWordList(int page_index) const;

private:
    HostWordFinder(const HostTextDocument& document, std::uint16_t reading_flags) noexcept
        : m_document(document), m_reading_flags(reading_flags) {}

    const HostTextDocument& m_document;
    std::uint16_t m_reading_flags;
};

} // namespace tessaril
