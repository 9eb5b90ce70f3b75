// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/CRegularExpression.h"

#include <unicode/utf8.h>

#include "util/TextConv.h"

// Selects the 8-bit code unit API of PCRE2, so pcre2_code, pcre2_match and the rest below work on
// bytes of UTF-8; it has to come before the include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <locale.h>
#include <stdexcept>
#include <vector>
#include <wctype.h>

namespace tessaril {

// Owns one compiled pattern and frees it on destruction. It cannot be copied, because two owners
// would free the same code; CRegularExpression's copy constructor makes a separate copy with
// pcre2_code_copy instead.
struct CRegularExpression::Code {
    pcre2_code* code = nullptr;
    explicit Code(pcre2_code* c) : code(c) {}
    ~Code() { pcre2_code_free(code); }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
};

// The search buffers: the match data and the match context that carries the engine's limits.
struct CRegularExpression::MatchData {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    MatchData(pcre2_match_data* d, pcre2_match_context* c) : data(d), context(c) {}
    ~MatchData() {
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
};

namespace {

// Leading (high) half of a UTF-16 surrogate pair; IsLow is the trailing half.
bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Appends the UTF-8 form of the scalar value `cp` (the codec's encoder, ICU's).
void AppendUtf8(std::string& utf8, char32_t cp) {
    // U8_APPEND_UNSAFE writes without bounds or validity checks, so `cp` must be a scalar value of
    // at most four bytes; Assign ensures this by replacing lone surrogates before calling.
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<std::uint32_t>(cp));
    utf8.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// The library's text for the compile or match error `error`, or nothing for a code it does not
// know.
std::optional<std::string> LibraryErrorText(int error) {
    PCRE2_UCHAR message[256] = {};
    // A negative result covers a code the library does not know and a message that does not fit
    // the buffer; both give nothing.
    if (pcre2_get_error_message(error, message, sizeof message) < 0) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(message));
}

} // namespace

// Builds the UTF-8 copy and the unit-to-byte table in one pass. For example, "a", U+1F600, "b" are
// the units 'a', D83D, DE00, 'b'; the UTF-8 form is 6 bytes and m_byte_of_unit becomes [0, 1, 1,
// 5, 6].
void RegexTextW::Assign(std::u16string_view wide) {
    m_text.assign(wide);
    m_utf8.clear();
    // Only a capacity hint; text with many characters above U+07FF takes three bytes per unit and
    // simply grows the string.
    m_utf8.reserve(wide.size() + wide.size() / 2);
    // One extra entry so that the position just past the last unit maps to the UTF-8 length.
    m_byte_of_unit.resize(wide.size() + 1);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        m_byte_of_unit[i] = m_utf8.size();
        char32_t cp = wide[i];
        if (IsHigh(wide[i]) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            // The low unit gets the same offset as its high unit. This keeps the table
            // non-decreasing and lets UnitOf land on the pair's first unit.
            m_byte_of_unit[++i] = m_utf8.size();
        } else if (IsHigh(wide[i]) || IsLow(wide[i])) {
            cp = 0xFFFD; // a lone surrogate, as Utf16ToUtf8 converts it
        }
        AppendUtf8(m_utf8, cp);
    }
    m_byte_of_unit[wide.size()] = m_utf8.size();
}

// Precondition: unit <= Text().size(). A unit that is the low half of a pair moves on to the next
// character. In the example above, unit 2 gives m_byte_of_unit[3], which is 5.
std::size_t RegexTextW::StartByte(std::size_t unit) const {
    if (unit > 0 && unit < m_text.size() && IsLow(m_text[unit]) && IsHigh(m_text[unit - 1])) {
        return m_byte_of_unit[unit + 1];
    }
    return m_byte_of_unit[unit];
}

// lower_bound returns the first unit whose offset is not less than `byte`. In the example, byte 1
// gives unit 1, byte 5 gives 3 and byte 6 gives 4, which is the text size.
std::size_t RegexTextW::UnitOf(std::size_t byte) const {
    return static_cast<std::size_t>(
        std::lower_bound(m_byte_of_unit.begin(), m_byte_of_unit.end(), byte) -
        m_byte_of_unit.begin());
}

std::u16string RegexTextW::Slice(std::size_t byte_begin, std::size_t byte_end) const {
    // Both ends are mapped through UnitOf, so a range that covers a surrogate pair keeps both of
    // its units.
    const std::size_t begin = UnitOf(byte_begin);
    return m_text.substr(begin, UnitOf(byte_end) - begin);
}

namespace {

// Upper or lower case of the BMP characters, independent of the process locale.
std::u16string MapCase(std::u16string_view text, bool upper) {
    // Created once on first use. If the system has no C.UTF-8 locale, newlocale returns null and
    // only ASCII letters change case.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::u16string out(text);
    for (char16_t& c : out) {
        // ASCII is mapped by hand, so those letters never depend on the locale.
        if (c < 0x80) {
            if (upper && c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - u'a' + u'A');
            } else if (!upper && c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c - u'A' + u'a');
            }
        } else if (utf8 && (c < 0xD800 || c > 0xDFFF)) {
            const wint_t mapped = upper ? towupper_l(static_cast<wint_t>(c), utf8)
                                        : towlower_l(static_cast<wint_t>(c), utf8);
            // A mapping that would need two units is dropped, so the text keeps its length in
            // units.
            if (mapped <= 0xFFFF) {
                c = static_cast<char16_t>(mapped);
            }
        }
    }
    return out;
}

// Overloads for both text types of ReplaceImpl. The narrow one goes through UTF-16 so that both
// overloads map case the same way.
std::u16string MapCaseOf(const std::u16string& text, bool upper) {
    return MapCase(text, upper);
}
std::string MapCaseOf(const std::string& text, bool upper) {
    return Utf16ToUtf8(MapCase(Utf8ToUtf16(text), upper));
}

PCRE2_SPTR AsSubject(const char* text) {
    return reinterpret_cast<PCRE2_SPTR>(text);
}

} // namespace

CRegularExpression::CRegularExpression() = default;
CRegularExpression::~CRegularExpression() = default;
CRegularExpression::CRegularExpression(CRegularExpression&&) noexcept = default;
CRegularExpression& CRegularExpression::operator=(CRegularExpression&&) noexcept = default;

// Only m_match and m_subject are left out; both are rebuilt lazily by the first search on the
// copy.
CRegularExpression::CRegularExpression(const CRegularExpression& other)
    : m_pattern(other.m_pattern), m_error(other.m_error) {
    if (other.m_code) {
        pcre2_code* copy = pcre2_code_copy(other.m_code->code);
        if (!copy) {
            throw std::bad_alloc();
        }
        m_code = std::make_unique<Code>(copy);
    }
}

CRegularExpression& CRegularExpression::operator=(const CRegularExpression& other) {
    if (this != &other) {
        // If the copy throws, `*this` is left untouched; the move then only exchanges owners.
        CRegularExpression copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool CRegularExpression::Compile(std::string_view pattern, std::uint32_t options) {
    // The same text is both compiled and kept. CompileUtf8 strips "!" only from its local view, so
    // PatternText still shows it.
    return CompileUtf8(pattern, pattern, options);
}

bool CRegularExpression::CompileNoCase(std::string_view pattern) {
    return Compile(pattern, kRegexCaseless);
}

bool CRegularExpression::CompileW(std::u16string_view pattern, std::uint32_t options) {
    const std::string utf8 = Utf16ToUtf8(pattern);
    return CompileUtf8(utf8, utf8, options);
}

bool CRegularExpression::CompileNoCaseW(std::u16string_view pattern) {
    return CompileW(pattern, kRegexCaseless);
}

bool CRegularExpression::CompileUtf8(std::string_view pattern, std::string_view kept_text,
                                     std::uint32_t options) {
    // Checked before anything is reset, so an unknown option leaves the previous code usable.
    if (options & ~kRegexCaseless) {
        throw std::invalid_argument("unknown regular expression option");
    }
    m_code.reset();
    // The match data is sized from the old pattern's group count and must not serve the new one.
    // m_subject is kept because it does not depend on the pattern.
    m_match.reset();
    m_pattern.clear();

    // A leading "!" is a marker of the pattern's author, not part of the expression.
    if (!pattern.empty() && pattern.front() == '!') {
        pattern.remove_prefix(1);
    }
    // PCRE2_UTF makes the library validate the pattern as UTF-8 and match whole characters rather
    // than bytes.
    std::uint32_t pcre_options = PCRE2_UTF | PCRE2_MULTILINE;
    if (options & kRegexCaseless) {
        pcre_options |= PCRE2_CASELESS;
    }
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(AsSubject(pattern.data()), pattern.size(), pcre_options,
                                     &error_code, &error_offset, nullptr);
    if (!code) {
        // m_pattern is already empty here, so after a failure PatternText is empty and the object
        // finds nothing.
        m_error = LibraryErrorText(error_code).value_or(std::string());
        return false;
    }
    m_code = std::make_unique<Code>(code);
    m_pattern.assign(kept_text);
    m_error.clear();
    return true;
}

bool CRegularExpression::Exec(const char* text, std::size_t size, std::size_t start,
                              bool valid_utf8) const {
    m_match_error = 0;
    // An offset past the end is answered as a plain "no match" and leaves MatchError at 0.
    if (!m_code || start > size) {
        return false;
    }
    if (!m_match) {
        // Created once per compiled pattern; match data built from the pattern has one pair of
        // offsets for every group plus the whole match.
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
        pcre2_match_context* context = pcre2_match_context_create(nullptr);
        if (!data || !context) {
            // The free functions accept null, so whichever allocation succeeded is released before
            // the throw.
            pcre2_match_data_free(data);
            pcre2_match_context_free(context);
            throw std::bad_alloc();
        }
        pcre2_set_match_limit(context, kRegexMatchLimit);
        pcre2_set_depth_limit(context, kRegexDepthLimit);
        pcre2_set_heap_limit(context, kRegexHeapLimitKiB);
        m_match = std::make_unique<MatchData>(data, context);
    }
    // The library checks a subject's UTF-8 from the start offset to its end on every call; a
    // text we converted ourselves, or checked on an earlier call, need not pay that again.
    const std::uint32_t options = valid_utf8 ? PCRE2_NO_UTF_CHECK : 0;
    const int rc = pcre2_match(m_code->code, AsSubject(text), size, start, options, m_match->data,
                               m_match->context);
    // Anything but a match or a plain "no match" (a limit reached, say) leaves it unknown
    // whether the text matches: the caller must not take it for "no match".
    m_match_error = rc < 0 && rc != PCRE2_ERROR_NOMATCH ? rc : 0;
    return rc > 0;
}

const RegexTextW& CRegularExpression::Subject(std::u16string_view text) const {
    // Equal text reuses the earlier conversion. The comparison costs one pass over the text but
    // saves the table and the UTF-8 rebuild.
    if (!m_subject) {
        m_subject = std::make_unique<RegexTextW>(text);
    } else if (text != m_subject->Text()) {
        m_subject->Assign(text);
    }
    return *m_subject;
}

bool CRegularExpression::ExecW(const RegexTextW& subject, std::size_t start) const {
    m_match_error = 0;
    const std::u16string& text = subject.Text();
    return m_code && !text.empty() && start <= text.size() &&
           Exec(subject.m_utf8.data(), subject.m_utf8.size(), subject.StartByte(start), true);
}

std::optional<std::pair<std::size_t, std::size_t>> CRegularExpression::GroupBytes(int group) const {
    // Precondition: a successful Exec has run, so m_match exists and the offsets belong to that
    // match.
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_match->data);
    if (group < 0 || static_cast<std::uint32_t>(group) >= pcre2_get_ovector_count(m_match->data) ||
        ov[2 * group] == PCRE2_UNSET) {
        return std::nullopt;
    }
    return std::pair<std::size_t, std::size_t>(ov[2 * group], ov[2 * group + 1]);
}

std::optional<RegexMatch> CRegularExpression::Find(std::string_view text, std::size_t start) const {
    m_match_error = 0;
    // The empty-text return comes before Exec, so MatchError stays 0 for it.
    if (text.empty() || !Exec(text.data(), text.size(), start, false)) {
        return std::nullopt;
    }
    // Group 0 is always set after a match, so the dereference holds.
    const auto [begin, end] = *GroupBytes(0);
    // An empty whole match, such as "x*" at a position without "x", gives nothing rather than a
    // zero-length result.
    if (end <= begin) {
        return std::nullopt;
    }
    return RegexMatch{begin, end - begin};
}

std::optional<RegexMatchW> CRegularExpression::FindW(std::u16string_view text,
                                                     std::size_t start) const {
    m_match_error = 0;
    // These checks run before Subject, so a call that cannot match never replaces the cached
    // conversion.
    if (!m_code || text.empty() || start > text.size()) {
        return std::nullopt;
    }
    return FindW(Subject(text), start);
}

std::optional<RegexMatchW> CRegularExpression::FindW(const RegexTextW& subject,
                                                     std::size_t start) const {
    if (!ExecW(subject, start)) {
        return std::nullopt;
    }
    const auto [begin_byte, end_byte] = *GroupBytes(0);
    if (end_byte <= begin_byte) {
        return std::nullopt;
    }
    // In the example text, a match of bytes 1..5 gives units 1..3: start 1, length 2.
    const std::size_t begin = subject.UnitOf(begin_byte);
    const std::size_t end = subject.UnitOf(end_byte);
    return RegexMatchW{begin, end - begin, subject.Text().substr(begin, end - begin)};
}

std::optional<std::string> CRegularExpression::GetGroup(std::string_view text, std::size_t start,
                                                        int group) const {
    m_match_error = 0;
    if (text.empty() || !Exec(text.data(), text.size(), start, false)) {
        return std::nullopt;
    }
    const auto bytes = GroupBytes(group);
    // A match where the group is missing or unset gives an empty string, distinct from nothing for
    // no match at all.
    return bytes ? std::string(text.substr(bytes->first, bytes->second - bytes->first))
                 : std::string();
}

std::optional<std::u16string> CRegularExpression::GetGroupW(std::u16string_view text,
                                                            std::size_t start, int group) const {
    m_match_error = 0;
    if (!m_code || text.empty() || start > text.size()) {
        return std::nullopt;
    }
    return GetGroupW(Subject(text), start, group);
}

std::optional<std::u16string> CRegularExpression::GetGroupW(const RegexTextW& subject,
                                                            std::size_t start, int group) const {
    if (!ExecW(subject, start)) {
        return std::nullopt;
    }
    const auto bytes = GroupBytes(group);
    return bytes ? subject.Slice(bytes->first, bytes->second) : std::u16string();
}

// The expansion runs on the UTF-8 form of the text; `slice(begin, end)` turns a byte range of it
// back into the caller's text type. The rest of the text after each match is searched as a text
// of its own, as the original recursive rule did, but in a loop so that a text with many matches
// cannot exhaust the stack.
template <class Text, class Slicer>
bool CRegularExpression::ReplaceImpl(const Text& format, std::string_view utf8, bool valid_utf8,
                                     const Slicer& slice, Text& result) const {
    m_match_error = 0;
    using Char = typename Text::value_type;
    // Preset to the whole text, so every early false return leaves the caller with the text
    // unchanged.
    result = slice(0, utf8.size());
    if (!m_code) {
        return false;
    }
    Text out;
    // Byte offset in `utf8` where the unsearched rest begins. Each Exec runs on that suffix from
    // offset 0, so group offsets are relative to `pos`.
    std::size_t pos = 0;
    for (bool top = true;; top = false) {
        // After the first match the text has passed the library's check; the rest starts at a
        // character boundary and needs no second one.
        const bool found =
            pos < utf8.size() && Exec(utf8.data() + pos, utf8.size() - pos, 0, valid_utf8 || !top);
        const auto whole = found ? GroupBytes(0) : std::nullopt;
        // No match, an empty match or an engine error ends the loop. After the first match, a
        // limit reached here leaves the rest unreplaced, with MatchError set and the return value
        // based on what was already replaced.
        if (!whole || whole->second <= whole->first) {
            if (top) {
                return false; // result is the text itself
            }
            out += slice(pos, utf8.size());
            break;
        }
        const std::size_t match_begin = pos + whole->first;
        const std::size_t match_end = pos + whole->second;
        auto group_text = [&](int d) -> Text {
            const auto bytes = GroupBytes(d);
            return bytes ? slice(pos + bytes->first, pos + bytes->second) : Text();
        };

        // Each piece starts with the unmatched text before its match.
        Text piece = slice(pos, match_begin);
        for (std::size_t i = 0; i < format.size(); ++i) {
            const Char c = format[i];
            if (c != Char('\\')) {
                piece += c;
                continue;
            }
            if (++i == format.size()) {
                break; // a backslash at the very end produces nothing
            }
            const Char e = format[i];
            // Only one digit is read, so "\12" is group 1 followed by "2". For example, pattern
            // "(\d+)/(\d+)" on "3/7" with format "\2-\1" gives "7-3".
            if (e >= Char('0') && e <= Char('9')) {
                Text group = group_text(static_cast<int>(e - Char('0')));
                if (i + 1 < format.size() &&
                    (format[i + 1] == Char('>') || format[i + 1] == Char('<'))) {
                    // The case marker is consumed, so "\1>" on a group "ab" gives "AB" and no ">".
                    group = MapCaseOf(group, format[i + 1] == Char('>'));
                    ++i;
                }
                piece += group;
            } else if (e == Char('n')) {
                piece += Char('\n');
            } else if (e == Char('r')) {
                piece += Char('\r');
            } else if (e == Char('t')) {
                piece += Char('\t');
            } else {
                // This covers "\\" giving one backslash and any other escaped character taken
                // literally.
                piece += e;
            }
        }

        if (match_end == utf8.size()) {
            // A rest that expands to nothing counts as "not replaced" below the first match,
            // and then stays as it was.
            out += (piece.empty() && !top) ? slice(pos, utf8.size()) : piece;
            break;
        }
        // A match that ends before the text does continues the loop. Text after the last match is
        // added by the no-match branch of the next turn.
        out += piece;
        pos = match_end;
    }
    result = std::move(out);
    // A first match that spans the whole text and expands to nothing leaves `result` empty and
    // returns false. For example, format "" on the text "abc" with pattern "abc" gives that.
    return !result.empty();
}

bool CRegularExpression::Replace(std::string_view format, std::string_view text,
                                 std::string& result) const {
    auto slice = [&](std::size_t begin, std::size_t end) {
        return std::string(text.substr(begin, end - begin));
    };
    // The library checks the UTF-8 on the first search; an invalid text ends there with result
    // unchanged and MatchError set.
    return ReplaceImpl(std::string(format), text, false, slice, result);
}

bool CRegularExpression::ReplaceW(std::u16string_view format, std::u16string_view text,
                                  std::u16string& result) const {
    // A subject of its own: the run being formatted must not evict the page text that FindW
    // keeps converted between the matches of one page.
    const RegexTextW subject(text);
    auto slice = [&](std::size_t begin, std::size_t end) { return subject.Slice(begin, end); };
    // True because Assign produced this UTF-8 itself.
    return ReplaceImpl(std::u16string(format), subject.m_utf8, true, slice, result);
}

bool IsRegexLimitError(int error) noexcept {
    // Running out of memory is counted with the limits, as another search that stopped without an
    // answer.
    return error == PCRE2_ERROR_MATCHLIMIT || error == PCRE2_ERROR_DEPTHLIMIT ||
           error == PCRE2_ERROR_HEAPLIMIT || error == PCRE2_ERROR_NOMEMORY;
}

std::string RegexErrorText(int error) {
    // A code the library does not know, say n, gives "error n".
    return LibraryErrorText(error).value_or("error " + std::to_string(error));
}

std::u16string EscapeRegexChars(std::u16string_view text) {
    static constexpr std::u16string_view kSpecial = u"[]\\^$.|?*+(){}:";
    std::u16string out;
    // Enough for the worst case, where every character is escaped; for example, "a.b" becomes
    // "a\.b".
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        if (kSpecial.find(c) != std::u16string_view::npos) {
            out += u'\\';
        }
        out += c;
    }
    return out;
}

bool CompileSearchText(CRegularExpression& expression, std::u16string_view text,
                       bool is_regular_expression, bool match_case, bool whole_words) {
    // Escaping comes before wrapping, so the added "\b" keep their meaning. Without UCP, "\b" uses
    // ASCII word characters, so a non-ASCII letter at an edge counts as a non-word character.
    std::u16string pattern = is_regular_expression ? std::u16string(text) : EscapeRegexChars(text);
    if (whole_words) {
        pattern = u"\\b" + pattern + u"\\b";
    }
    return match_case ? expression.CompileW(pattern, 0) : expression.CompileNoCaseW(pattern);
}

std::optional<std::u16string> ExtractInlineFormat(std::u16string_view pattern) {
    CRegularExpression inline_format;
    // The character classes make "(", "?", "#" and ")" literal. A fresh object is compiled on
    // every call, so its cached subject never touches another expression's.
    if (!inline_format.CompileW(u"[(][?][#]format=([^)]+)[)]", 0)) {
        return std::nullopt;
    }
    // Group 1 holds one or more characters other than ")". For example, the pattern
    // "\d+(?#format=\1-x)" gives "\1-x".
    return inline_format.GetGroupW(pattern, 0, 1);
}

} // namespace tessaril
