// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Conversions between the program's two text forms: narrow text is UTF-8 in std::string,
// wide text is UTF-16 in std::u16string. The one strict codec of the program (ICU's): overlong
// forms, encoded surrogates, code points above U+10FFFF, truncated sequences and lone UTF-16
// surrogates never pass as characters; each maximal invalid part becomes one U+FFFD, as the
// Unicode standard recommends, and never swallows the valid byte after it.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaril {

// UTF-8 to UTF-16. Invalid or truncated sequences become U+FFFD. Does not throw (but bad_alloc).
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD. Does not throw (but bad_alloc).
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 to UTF-8 with `substitute` for each lone surrogate; `substituted`, when given, receives
// how many there were. Does not throw (but bad_alloc).
std::string Utf16ToUtf8(std::u16string_view text, char32_t substitute, std::size_t* substituted);

// UTF-8 text with every invalid sequence replaced by U+FFFD, as Utf8ToUtf16 reads it; valid text
// comes back as it is without a conversion. Does not throw (but bad_alloc).
std::string ValidUtf8(std::string_view text);

// UTF-16 text with every lone surrogate replaced by U+FFFD. Does not throw (but bad_alloc).
std::u16string ValidUtf16(std::u16string_view text);

// Characters, not bytes, of UTF-8 text: every byte that does not continue a sequence counts (a
// stray byte too). Does not throw.
std::size_t CharacterCount(std::string_view text);

// ASCII-only lower case, for keys and masks that the program itself compares.
std::string AsciiLower(std::string_view text);

// Unicode simple lower case of UTF-16 text (as the host's case folding of page text and keys).
std::u16string LowerCase(std::u16string_view text);

// UTF-8 lower case (through LowerCase on UTF-16).
std::string LowerCaseUtf8(std::string_view text);

// UTF-8 text in Unicode normalisation form C (composed: "u" followed by a combining diaeresis
// becomes "ü"), so that text typed on one system compares equal with the same text from another
// (names from macOS or some file shares arrive decomposed). Invalid sequences become U+FFFD, as
// Utf8ToUtf16 reads them. Does not throw (but bad_alloc).
std::string NfcUtf8(std::string_view text);

// UTF-16 text in Unicode NFKC with case folding, the form in which text that differs only in
// case or Unicode form (compatibility forms too: full-width letters, ligatures) is equal; the
// simple lower case (LowerCase) when ICU cannot normalise it. Does not throw (but bad_alloc).
std::u16string NfkcCaseFold(std::u16string_view text);

} // namespace tessaril
