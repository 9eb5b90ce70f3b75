// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyword side of CPageTextFinder: the scan of a page's text with the keyword tree and the
// keyword search on a document's first page.

#include "search/CPageTextFinder.h"

#include "document/CAcrobatDoc.h"
#include "host/HostError.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaril {

namespace {

// A letter, digit or underscore for the whole-word test. Only the low eight bits of a unit are
// looked at for letters and digits, as the keyword search has always done.
bool IsWordCharacter(char16_t c) {
    const unsigned low = c & 0xFFu;
    return (low >= '0' && low <= '9') || (low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') ||
           c == u'_';
}

bool IsDigit(char16_t c) {
    const unsigned low = c & 0xFFu;
    return low >= '0' && low <= '9';
}

bool IsNumberJoint(char16_t c) {
    return c == u'.' || c == u'-';
}

// Whether the stretch [s, e] of `t` stands alone: no word character right before or after it,
// and a number at either edge is not part of a longer dotted or dashed number (12-345, 3.14).
bool StandsAlone(std::u16string_view t, std::size_t s, std::size_t e) {
    const std::size_t n = t.size();
    if (s > 0) {
        if (IsDigit(t[s]) && s > 1 && IsNumberJoint(t[s - 1]) && IsDigit(t[s - 2])) {
            return false;
        }
        if (IsWordCharacter(t[s - 1])) {
            return false;
        }
    }
    if (e + 1 < n) {
        if (IsDigit(t[e]) && e + 2 < n && IsNumberJoint(t[e + 1]) && IsDigit(t[e + 2])) {
            return false;
        }
        if (IsWordCharacter(t[e + 1])) {
            return false;
        }
    }
    return true;
}

} // namespace

void CPageTextFinder::SetKeywordTree(std::shared_ptr<const CKeywordTree> tree) noexcept {
    m_keyword_tree = std::move(tree);
}

bool CPageTextFinder::KeywordTreeBuilt() const noexcept {
    return m_keyword_tree && m_keyword_tree->IsBuilt();
}

void CPageTextFinder::FindKeywordsInPageText(const KeywordMatchCallback& callback) {
    if (!callback || !KeywordTreeBuilt() || m_page_text.empty()) {
        return;
    }
    const CKeywordTree& tree = *m_keyword_tree;
    const std::u16string_view page_text = m_page_text;
    const std::u16string lowered = tree.KeepCase() ? m_page_text : LowerCase(m_page_text);

    std::vector<CSearchMatch> matches;
    tree.FindAll(lowered, matches);
    // Longest first, then earliest end; equal ones keep the order the tree gave them.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const CSearchMatch& a, const CSearchMatch& b) {
                         return a.length != b.length ? a.length > b.length : a.end < b.end;
                     });

    for (const CSearchMatch& match : matches) {
        const std::int32_t end = match.end;
        const std::int32_t start = std::max(end - match.length + 1, 0);
        if (m_whole_words && !StandsAlone(page_text, static_cast<std::size_t>(start),
                                          static_cast<std::size_t>(end))) {
            continue;
        }
        // The characters that count, as the page search keeps them without areas: every
        // character of a word, and a separator only right after a counted position.
        std::int32_t first = -1;
        std::int32_t last = -1;
        for (std::int32_t i = start; i <= end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const bool in_word = at < m_char_index.size() && m_char_index[at].word != nullptr;
            if (in_word || (last >= 0 && last == i - 1)) {
                if (first < 0) {
                    first = i;
                }
                last = i;
            } else if (first >= 0) {
                break; // the counted stretch ends here
            }
        }
        if (first < 0) {
            continue;
        }
        const std::int32_t length = last - first + 1;
        callback(
            m_page, first, length,
            page_text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(length)),
            tree.Password(match.entry), page_text);
    }
}

bool CPageTextFinder::FindKeywordsOnPage(int page_index, const KeywordMatchCallback& callback) {
    if (!m_document || !m_word_finder || !callback) {
        return true;
    }
    struct PageGuard {
        CPageTextFinder& finder;
        int page;
        ~PageGuard() { finder.ReleasePage(page); }
    } guard{*this, page_index};
    if (!LoadPage(page_index)) {
        return false;
    }
    FindKeywordsInPageText(callback);
    return true;
}

bool CPageTextFinder::FindKeywordPassword(CAcrobatDoc& document, std::string& password) {
    password.clear();
    if (!KeywordTreeBuilt() || m_keyword_tree->EntryCount() == 0) {
        return false;
    }
    struct ResetGuard {
        CPageTextFinder& finder;
        ~ResetGuard() { finder.Reset(); }
    } guard{*this};

    std::u16string first_password;
    bool found = false;
    const bool ok = CatchHostError([&] {
        const HostTextDocument* text = document.TextDocument();
        if (!text || !Attach(text, HostWordFinder::kReadingFlagsKeywords)) {
            return;
        }
        // The first page only; a document without pages has nothing to search.
        if (text->PageCount() > 0) {
            FindKeywordsOnPage(0, [&](const CAcrobatPage&, int, int, std::u16string_view,
                                      std::u16string_view match_password, std::u16string_view) {
                if (!found) {
                    first_password = std::u16string(match_password);
                    found = true;
                }
            });
        }
    });
    if (!ok || !found) {
        return false;
    }
    // A stored entry can hold an empty password (one that failed to decipher, say); that is no
    // password to secure a document with, so the document fails instead of going out open.
    password = std::string(Trim(Utf16ToUtf8(first_password)));
    return !password.empty();
}

} // namespace tessaril
