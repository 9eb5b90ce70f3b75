// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The one place where Tessaril compiles and runs regular expressions (PCRE2, 8-bit library in
// UTF mode). It adds what the library does not offer: UTF-16 text in and out with positions in
// UTF-16 units (the unit of page text and its character index), single capture groups, and the
// custom format expansion that rewrites a match into a password ("\2-\1", "\1>" and so on).
//
// Every pattern is compiled multi-line, so "^" and "$" also hold at line breaks. A pattern that
// begins with "!" is compiled without it. Without the UCP option "\d", "\w" and "\s" stay ASCII,
// while Unicode property escapes such as "\p{Pd}" (any dash) work. Case-insensitive matching
// follows Unicode case folding.
//
// Narrow text is UTF-8 and its positions are bytes; a narrow text that is not valid UTF-8, or a
// start inside a character, finds nothing. Wide text is UTF-16 and its positions are
// UTF-16 units: a character outside the Basic Multilingual Plane counts as two, as it does in the
// page text.
//
// Every search runs under the engine limits below. A search that reaches one finds nothing and
// leaves the engine's error in MatchError(): it did not find out whether the text matches, and
// a caller that looks for a password must say so rather than go on as if nothing matched.
//
// No operation throws for a bad pattern or a missing match; results are reported through the
// return values. An object is not safe to share between threads: a search reuses the object's
// match buffer and its converted copy of the last wide text (see RegexTextW).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaril {

// The engine's limits for one search (one call that looks for the next match), set here rather
// than left to the library's build: a pattern that backtracks without end on some text, such as
// "(a+)+b" on a long run of "a" without a "b", would otherwise run for minutes on one page.
// - Match limit: ten million steps of the matcher (about a second at most; an ordinary pattern
//   on a page of text takes a few thousand).
// - Depth limit: half a million nested backtracking points, more than a page of text can need.
// - Heap limit: 64 MiB for the backtracking memory of one search, so that several searches on
//   worker threads at once stay within a modest machine's memory.
// A pattern may lower them for itself ((*LIMIT_MATCH=n) and the like) but cannot raise them.
inline constexpr std::uint32_t kRegexMatchLimit = 10'000'000;
inline constexpr std::uint32_t kRegexDepthLimit = 500'000;
inline constexpr std::uint32_t kRegexHeapLimitKiB = 64 * 1024;

// Whether `error` (a MatchError()) says that a search reached one of the limits above, or ran
// out of memory. Does not throw.
bool IsRegexLimitError(int error) noexcept;

// The library's text for `error` (a MatchError()). Throws only bad_alloc.
std::string RegexErrorText(int error);

// Compile option: match without regard to case.
constexpr std::uint32_t kRegexCaseless = 0x1;

// A match in narrow text: start and length in bytes.
struct RegexMatch {
    std::size_t start = 0;
    std::size_t length = 0;
};

// A match in wide text: start and length in UTF-16 units, and the matched text.
struct RegexMatchW {
    std::size_t start = 0;
    std::size_t length = 0;
    std::u16string text;
};

// A UTF-16 text prepared once for many searches: its UTF-8 form and the UTF-8 offset of every
// UTF-16 unit. The page search prepares a page's text once and walks its matches with it, so
// that no search converts the page again. Copyable; does not throw (but bad_alloc).
class RegexTextW {
public:
    RegexTextW() = default;
    explicit RegexTextW(std::u16string_view text) { Assign(text); }
    // Replaces the text.
    void Assign(std::u16string_view text);
    const std::u16string& Text() const { return m_text; }

private:
    friend class CRegularExpression;
    // Byte offset of a unit position; a position inside a surrogate pair moves on to the next
    // character.
    std::size_t StartByte(std::size_t unit) const;
    // Unit position of a byte offset at a character boundary.
    std::size_t UnitOf(std::size_t byte) const;
    // The UTF-16 text of a byte range.
    std::u16string Slice(std::size_t byte_begin, std::size_t byte_end) const;

    std::u16string m_text;
    std::string m_utf8;
    // m_byte_of_unit[i]: offset of the character that unit i belongs to (both units of a
    // surrogate pair give the pair's offset); [size] is the UTF-8 length. Non-decreasing.
    std::vector<std::size_t> m_byte_of_unit;
};

class CRegularExpression {
public:
    CRegularExpression();
    virtual ~CRegularExpression();
    // Copies the compiled code, the pattern text and the error text; never the search buffers.
    CRegularExpression(const CRegularExpression& other);
    CRegularExpression& operator=(const CRegularExpression& other);
    CRegularExpression(CRegularExpression&& other) noexcept;
    CRegularExpression& operator=(CRegularExpression&& other) noexcept;

    // Compiles a UTF-8 pattern with `options` (0 or kRegexCaseless). Drops the previous code
    // first. On failure keeps the library's message in ErrorText() and returns false; the object
    // then finds nothing. Throws std::invalid_argument for an unknown option bit.
    bool Compile(std::string_view pattern, std::uint32_t options = 0);
    // Compile(pattern, kRegexCaseless).
    bool CompileNoCase(std::string_view pattern);
    // As Compile, for a UTF-16 pattern.
    bool CompileW(std::u16string_view pattern, std::uint32_t options = 0);
    // CompileW(pattern, kRegexCaseless).
    bool CompileNoCaseW(std::u16string_view pattern);

    // True when the last compile succeeded.
    bool IsCompiled() const { return m_code != nullptr; }
    // The pattern as passed to the last successful compile, with its leading "!" if it had one.
    const std::string& PatternText() const { return m_pattern; }
    // The library's message from the last failed compile; empty after a success.
    const std::string& ErrorText() const { return m_error; }

    // The engine's error (a negative code) that ended the last search of this object (Find,
    // FindW, GetGroup, GetGroupW, Replace, ReplaceW) without an answer: a limit reached
    // (IsRegexLimitError), say. 0 when that search ended in a match or in no match.
    int MatchError() const { return m_match_error; }

    // First non-empty match in `text` at or after byte `start`. Look-behinds and "^" see the
    // text before `start`. Nothing for no match, an empty match, an empty text, a start past
    // the end or a failed compile.
    std::optional<RegexMatch> Find(std::string_view text, std::size_t start = 0) const;
    // As Find, for UTF-16 text; `start` and the result are in UTF-16 units. A start inside a
    // surrogate pair begins at the next character.
    // The object keeps a converted copy of the last text and reuses it when called again with
    // equal text.
    std::optional<RegexMatchW> FindW(std::u16string_view text, std::size_t start = 0) const;
    // As FindW, on a prepared text: nothing is converted or compared.
    std::optional<RegexMatchW> FindW(const RegexTextW& text, std::size_t start = 0) const;

    // Text of capture group `group` (0 = whole match) of the first match at or after `start`.
    // Nothing when the expression does not match; an empty text when the group does not exist
    // or did not take part in the match.
    std::optional<std::string> GetGroup(std::string_view text, std::size_t start, int group) const;
    // As GetGroup, for UTF-16 text.
    std::optional<std::u16string> GetGroupW(std::u16string_view text, std::size_t start,
                                            int group) const;
    std::optional<std::u16string> GetGroupW(const RegexTextW& text, std::size_t start,
                                            int group) const;

    // Custom format expansion: every match in `text` is replaced by `format` expanded with the
    // match's groups ("\d" group d, "\d>" / "\d<" upper / lower case, "\\", "\n", "\r", "\t",
    // "\x" for any other x). After the first match the rest of the text is searched as a text of
    // its own, so look-behinds, "\b" and "^" see its first character as a text start.
    // `result` receives the rewritten text (the text itself when nothing matched). Returns true
    // when there was a match and the result is not empty.
    bool Replace(std::string_view format, std::string_view text, std::string& result) const;
    // As Replace, for UTF-16 format and text.
    bool ReplaceW(std::u16string_view format, std::u16string_view text,
                  std::u16string& result) const;

private:
    struct Code;
    struct MatchData;

    bool CompileUtf8(std::string_view pattern, std::string_view kept_text, std::uint32_t options);
    // Runs the match on text[0, size) from `start` (bytes); true and the ovector filled when
    // it matched. `text` may be a suffix of a longer text (see Replace). `valid_utf8` skips the
    // library's check of the subject.
    bool Exec(const char* text, std::size_t size, std::size_t start, bool valid_utf8) const;
    // Exec on a prepared wide text from unit `start`; false as well for an empty text, a start
    // past its end or a failed compile.
    bool ExecW(const RegexTextW& subject, std::size_t start) const;
    // The byte range [first, second) of group `group` of the last match, or nothing when the
    // group does not exist or did not take part in it.
    std::optional<std::pair<std::size_t, std::size_t>> GroupBytes(int group) const;
    const RegexTextW& Subject(std::u16string_view text) const;
    template <class Text, class Slicer>
    bool ReplaceImpl(const Text& format, std::string_view utf8, bool valid_utf8,
                     const Slicer& slice, Text& result) const;

    std::unique_ptr<Code> m_code;
    std::string m_pattern;
    std::string m_error;
    mutable std::unique_ptr<MatchData> m_match;
    mutable std::unique_ptr<RegexTextW> m_subject;
    mutable int m_match_error = 0;
};

// Puts a backslash before every character of "[]\^$.|?*+(){}:" so that the text matches
// literally. Does not throw (but bad_alloc).
std::u16string EscapeRegexChars(std::u16string_view text);

// Compiles a search rule's expression into `expression`: the text escaped unless it is a regular
// expression, wrapped in "\b" for whole words, case-insensitive unless `match_case`. Returns the
// compile result.
bool CompileSearchText(CRegularExpression& expression, std::u16string_view text,
                       bool is_regular_expression, bool match_case, bool whole_words);

// The custom format written inside a pattern as the comment "(?#format=...)": the text up to the
// first ")" after "format=" (case-sensitive). Nothing when the pattern holds none. The comment
// does not change what the pattern matches.
std::optional<std::u16string> ExtractInlineFormat(std::u16string_view pattern);

} // namespace tessaril
