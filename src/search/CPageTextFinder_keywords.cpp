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

#include <fmt/format.h>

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

std::vector<KeywordMatch> CPageTextFinder::AcceptedKeywordMatches() const {
    std::vector<KeywordMatch> accepted;
    if (!KeywordTreeBuilt() || m_page_text.empty()) {
        return accepted;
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
        if (first >= 0) {
            accepted.push_back({first, last - first + 1, match.entry});
        }
    }
    return accepted;
}

void CPageTextFinder::FindKeywordsInPageText(const KeywordMatchCallback& callback) {
    if (!callback) {
        return;
    }
    const std::u16string_view page_text = m_page_text;
    for (const KeywordMatch& match : AcceptedKeywordMatches()) {
        callback(m_page, match.start, match.length,
                 page_text.substr(static_cast<std::size_t>(match.start),
                                  static_cast<std::size_t>(match.length)),
                 m_keyword_tree->Password(match.entry), page_text);
    }
}

namespace {

// "2,000": a count with its thousands grouped, as the messages show numbers.
std::string GroupedCount(std::size_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

// "A", "A and B", "A, B and C"; more than five names end in "and N more".
std::string JoinedNames(const std::vector<std::string>& names) {
    return JoinedList(names, " and ", 5);
}

} // namespace

bool CPageTextFinder::KeywordPasswordInPageText(std::string& password, std::string& reason) const {
    password.clear();
    reason.clear();
    const std::size_t entries = KeywordTreeBuilt() ? m_keyword_tree->EntryCount() : 0;
    if (entries == 0) {
        reason = "the keyword table is empty";
        return false;
    }
    if (!PageHoldsText()) {
        reason = "page 1 holds no text (a scan?)";
        return false;
    }
    const CKeywordTree& tree = *m_keyword_tree;
    // The occurrences that count: an occurrence inside a longer one that was accepted is part
    // of that keyword ("Smith" in "John Smith"), not a keyword of its own.
    std::vector<KeywordMatch> counted;
    for (const KeywordMatch& match : AcceptedKeywordMatches()) {
        const bool inside_longer =
            std::any_of(counted.begin(), counted.end(), [&](const KeywordMatch& other) {
                return other.length > match.length && other.start <= match.start &&
                       match.start + match.length <= other.start + other.length;
            });
        if (!inside_longer) {
            counted.push_back(match);
        }
    }
    if (counted.empty()) {
        reason = entries == 1 ? std::string("the keyword of the keyword table is not on page 1")
                              : fmt::format("none of the {} keywords of the keyword table is on "
                                            "page 1",
                                            GroupedCount(entries));
        return false;
    }
    // The first in the text decides only when every keyword found gives the same password;
    // otherwise one recipient's document would get another's password.
    std::stable_sort(
        counted.begin(), counted.end(),
        [](const KeywordMatch& a, const KeywordMatch& b) { return a.start < b.start; });
    password = std::string(Trim(Utf16ToUtf8(tree.Password(counted.front().entry))));
    std::vector<std::string> keywords;
    bool differ = false;
    for (const KeywordMatch& match : counted) {
        std::string keyword = Utf16ToUtf8(tree.Keyword(match.entry));
        if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end()) {
            keywords.push_back(std::move(keyword));
        }
        differ = differ || Trim(Utf16ToUtf8(tree.Password(match.entry))) != password;
    }
    if (differ) {
        password.clear();
        reason = fmt::format("page 1 holds the keywords {} of different passwords",
                             JoinedNames(keywords));
        return false;
    }
    // A stored entry can hold an empty password (one that failed to decipher, say); that is no
    // password to secure a document with, so the document fails instead of going out open.
    if (password.empty()) {
        reason = fmt::format("the keyword {} on page 1 has an empty password", keywords.front());
        return false;
    }
    return true;
}

bool CPageTextFinder::FindKeywordPassword(CAcrobatDoc& document, std::string& password,
                                          std::string* reason) {
    password.clear();
    std::string why;
    struct ResetGuard {
        CPageTextFinder& finder;
        ~ResetGuard() { finder.Reset(); }
    } guard{*this};

    bool found = false;
    if (!KeywordTreeBuilt() || m_keyword_tree->EntryCount() == 0) {
        why = "the keyword table is empty";
    } else {
        const bool ok = CatchHostError([&] {
            const HostTextDocument* text = document.TextDocument();
            if (!text || !Attach(text, HostWordFinder::kReadingFlagsKeywords)) {
                why = "the document's text cannot be read";
                return;
            }
            // The first page only.
            if (text->PageCount() <= 0) {
                why = "the document has no pages";
                return;
            }
            struct PageGuard {
                CPageTextFinder& finder;
                ~PageGuard() { finder.ReleasePage(0); }
            } page_guard{*this};
            if (!LoadPage(0)) {
                why = "page 1 cannot be read";
                return;
            }
            found = KeywordPasswordInPageText(password, why);
        });
        if (!ok) {
            found = false;
            password.clear();
            why = "page 1 cannot be read";
        }
    }
    if (reason) {
        *reason = found ? std::string() : std::move(why);
    }
    return found;
}

} // namespace tessaril
