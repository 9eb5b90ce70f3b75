// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyword side of CPageTextFinder: the scan of a page's text with the keyword tree and the
// keyword search on a document's first page.

#include "search/CPageTextFinder.h"

#include "document/CAcrobatDoc.h"
#include "host/HostError.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaril {

namespace {

// The character whose UTF-16 units include position `i` of `t`: a surrogate pair is read whole
// from either of its units; a lone surrogate stands for itself.
char32_t CharacterAt(std::u16string_view t, std::size_t i) {
    const std::size_t n = t.size();
    if (U16_IS_LEAD(t[i]) && i + 1 < n && U16_IS_TRAIL(t[i + 1])) {
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(t[i], t[i + 1]));
    }
    if (U16_IS_TRAIL(t[i]) && i > 0 && U16_IS_LEAD(t[i - 1])) {
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(t[i - 1], t[i]));
    }
    return t[i];
}

// The start of the character before position `i` (i > 0), a surrogate pair taken whole.
std::size_t PreviousCharacter(std::u16string_view t, std::size_t i) {
    return i > 1 && U16_IS_TRAIL(t[i - 1]) && U16_IS_LEAD(t[i - 2]) ? i - 2 : i - 1;
}

// The start of the character after the one that holds position `i`, or t.size().
std::size_t NextCharacter(std::u16string_view t, std::size_t i) {
    return i + 1 < t.size() && U16_IS_LEAD(t[i]) && U16_IS_TRAIL(t[i + 1]) ? i + 2 : i + 1;
}

int WordBreakClass(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_WORD_BREAK);
}

// Whether `neighbour`, right before or after a keyword whose character at that edge is `edge`,
// continues the keyword's word, by the word classes of Unicode's default word boundaries: a
// letter of any alphabet, a digit of any script, the underscore and its kin, and a combining mark
// or joiner always do; katakana continues only katakana. Han ideographs, hiragana, and the
// letters of Thai and the other scripts written without spaces between words never do: Unicode
// puts a word boundary on either side of them, and a keyword in such text has nothing else to
// stand apart by.
bool ContinuesWord(char32_t edge, char32_t neighbour) {
    switch (WordBreakClass(neighbour)) {
    case U_WB_ALETTER:
    case U_WB_HEBREW_LETTER:
    case U_WB_NUMERIC:
    case U_WB_EXTENDNUMLET:
    case U_WB_EXTEND:
    case U_WB_FORMAT:
    case U_WB_ZWJ:
        return true;
    case U_WB_KATAKANA:
        return WordBreakClass(edge) == U_WB_KATAKANA;
    default:
        return false;
    }
}

bool IsDigit(char32_t c) {
    return u_isdigit(static_cast<UChar32>(c)) != 0;
}

bool IsNumberJoint(char32_t c) {
    return c == U'.' || c == U'-';
}

// Whether the stretch [s, e] of `t` stands alone: no character that continues its word right
// before or after it (ContinuesWord), and a number at either edge is not part of a longer dotted
// or dashed number (12-345, 3.14).
bool StandsAlone(std::u16string_view t, std::size_t s, std::size_t e) {
    const std::size_t n = t.size();
    if (s > 0) {
        const char32_t first = CharacterAt(t, s);
        const std::size_t before = PreviousCharacter(t, s);
        const char32_t neighbour = CharacterAt(t, before);
        if (IsDigit(first) && before > 0 && IsNumberJoint(neighbour) &&
            IsDigit(CharacterAt(t, PreviousCharacter(t, before)))) {
            return false;
        }
        if (ContinuesWord(first, neighbour)) {
            return false;
        }
    }
    const std::size_t after = NextCharacter(t, e);
    if (after < n) {
        const char32_t last = CharacterAt(t, e);
        const char32_t neighbour = CharacterAt(t, after);
        const std::size_t beyond = NextCharacter(t, after);
        if (IsDigit(last) && beyond < n && IsNumberJoint(neighbour) &&
            IsDigit(CharacterAt(t, beyond))) {
            return false;
        }
        if (ContinuesWord(last, neighbour)) {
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
