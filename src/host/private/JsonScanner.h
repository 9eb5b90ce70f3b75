// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A quick reader of the file form of a store, for the files the program writes itself. It
// makes the same SAX calls, with the same values, as nlohmann::json::sax_parse makes for valid
// JSON, several times faster: a settings file with a large keyword table runs to many
// megabytes, nearly all of it short strings and indentation.
//
// It gives up (Run returns false) at the first thing it does not read exactly as that parser
// does: a syntax error, a byte-order mark, a string that is not valid UTF-8 or escapes a
// surrogate, a number with more than 18 digits or out of the double range, nesting deeper than
// kMaxDepth, or a SAX call that returns false. The caller then reads the text again with
// nlohmann's reader, which gives the same result it always gave, or says what is wrong. The SAX
// handler's calls so far must therefore be thrown away with it.
//
// The text comes from `source`, which lends one piece of it after another: Next(begin, end)
// sets [begin, end) to the next piece and returns false at the end of the text.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace tessaril {

template <typename Sax, typename Source> class JsonScanner {
public:
    static constexpr int kMaxDepth = 64;

    JsonScanner(Source& source, Sax& sax) : m_source(source), m_sax(sax) {}

    // True when the whole text was one JSON value, with only white space around it, and every
    // SAX call returned true.
    bool Run() {
        SkipSpace();
        if (!Value(0)) {
            return false;
        }
        SkipSpace();
        return !More();
    }

private:
    bool More() { return m_at != m_end || m_source.Next(m_at, m_end); }
    bool Is(char c) { return More() && *m_at == c; }
    bool IsDigit() { return More() && *m_at >= '0' && *m_at <= '9'; }

    void SkipSpace() {
        while (More()) {
            const char c = *m_at;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                return;
            }
            ++m_at;
        }
    }

    bool Value(int depth) {
        if (!More()) {
            return false;
        }
        switch (*m_at) {
        case '{':
            return Object(depth);
        case '[':
            return Array(depth);
        case '"':
            return String() && m_sax.string(m_token);
        case 't':
            return Literal("true") && m_sax.boolean(true);
        case 'f':
            return Literal("false") && m_sax.boolean(false);
        case 'n':
            return Literal("null") && m_sax.null();
        default:
            return Number();
        }
    }

    bool Object(int depth) {
        if (depth >= kMaxDepth) {
            return false;
        }
        ++m_at;
        if (!m_sax.start_object(static_cast<std::size_t>(-1))) {
            return false;
        }
        SkipSpace();
        if (Is('}')) {
            ++m_at;
            return m_sax.end_object();
        }
        for (;;) {
            if (!Is('"') || !String() || !m_sax.key(m_token)) {
                return false;
            }
            SkipSpace();
            if (!Is(':')) {
                return false;
            }
            ++m_at;
            SkipSpace();
            if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
            if (Is(',')) {
                ++m_at;
                SkipSpace();
                continue;
            }
            if (Is('}')) {
                ++m_at;
                return m_sax.end_object();
            }
            return false;
        }
    }

    bool Array(int depth) {
        if (depth >= kMaxDepth) {
            return false;
        }
        ++m_at;
        if (!m_sax.start_array(static_cast<std::size_t>(-1))) {
            return false;
        }
        SkipSpace();
        if (Is(']')) {
            ++m_at;
            return m_sax.end_array();
        }
        for (;;) {
            if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
            if (Is(',')) {
                ++m_at;
                SkipSpace();
                continue;
            }
            if (Is(']')) {
                ++m_at;
                return m_sax.end_array();
            }
            return false;
        }
    }

    bool Literal(const char* word) {
        for (; *word; ++word, ++m_at) {
            if (!Is(*word)) {
                return false;
            }
        }
        return true;
    }

    // The string at m_at (its opening quote) into m_token, its escapes resolved.
    bool String() {
        ++m_at;
        m_token.clear();
        for (;;) {
            if (!More()) {
                return false;
            }
            const char* start = m_at;
            while (m_at != m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
                    break;
                }
                ++m_at;
            }
            m_token.append(start, m_at);
            if (m_at == m_end) {
                continue; // the next piece
            }
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20 || !(c == '\\' ? Escape() : Utf8Character())) {
                return false;
            }
        }
    }

    bool Escape() {
        ++m_at;
        if (!More()) {
            return false;
        }
        const char c = *m_at++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_token += c;
            return true;
        case 'b':
            m_token += '\b';
            return true;
        case 'f':
            m_token += '\f';
            return true;
        case 'n':
            m_token += '\n';
            return true;
        case 'r':
            m_token += '\r';
            return true;
        case 't':
            m_token += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (!More()) {
                return false;
            }
            const char h = *m_at;
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            code = code * 16 + static_cast<unsigned>(digit);
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            return false; // surrogates, paired or not, are left to the full reader
        }
        if (code < 0x80) {
            m_token += static_cast<char>(code);
        } else if (code < 0x800) {
            m_token += static_cast<char>(0xC0 | (code >> 6));
            m_token += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            m_token += static_cast<char>(0xE0 | (code >> 12));
            m_token += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            m_token += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // One UTF-8 character of two to four bytes, as RFC 3629 allows them (no overlong forms, no
    // surrogates, nothing past U+10FFFF).
    bool Utf8Character() {
        const auto lead = static_cast<unsigned char>(*m_at);
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int follow = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        m_token += static_cast<char>(lead);
        ++m_at;
        for (int i = 0; i < follow; ++i, ++m_at) {
            if (!More()) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*m_at);
            if (c < low || c > high) {
                return false;
            }
            m_token += static_cast<char>(c);
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number() {
        m_token.clear();
        const auto take = [this] { m_token += *m_at++; };
        if (Is('-')) {
            take();
        }
        if (Is('0')) {
            take();
        } else if (IsDigit()) {
            while (IsDigit()) {
                take();
            }
        } else {
            return false;
        }
        bool fraction_or_exponent = false;
        if (Is('.')) {
            take();
            if (!IsDigit()) {
                return false;
            }
            while (IsDigit()) {
                take();
            }
            fraction_or_exponent = true;
        }
        if (Is('e') || Is('E')) {
            take();
            if (Is('+') || Is('-')) {
                take();
            }
            if (!IsDigit()) {
                return false;
            }
            while (IsDigit()) {
                take();
            }
            fraction_or_exponent = true;
        }
        const char* first = m_token.data();
        const char* last = first + m_token.size();
        if (!fraction_or_exponent) {
            const bool negative = *first == '-';
            const char* digits = negative ? first + 1 : first;
            if (last - digits > 18) {
                return false; // may be beyond 64 bits: the full reader decides
            }
            std::uint64_t value = 0;
            for (const char* d = digits; d != last; ++d) {
                value = value * 10 + static_cast<std::uint64_t>(*d - '0');
            }
            return negative ? m_sax.number_integer(-static_cast<std::int64_t>(value))
                            : m_sax.number_unsigned(value);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || !std::isfinite(value)) {
            return false;
        }
        return m_sax.number_float(value, m_token);
    }

    Source& m_source;
    Sax& m_sax;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::string m_token; // the string or number read last
};

} // namespace tessaril
