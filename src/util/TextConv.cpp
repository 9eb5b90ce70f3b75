// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/TextConv.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <locale.h>
#include <optional>
#include <stdexcept>
#include <wctype.h>

namespace tessaril {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;
// ICU counts in 32-bit lengths: longer text is converted in pieces of this many units.
constexpr std::size_t kPiece = std::size_t{1} << 28;

// The end of the piece of `text` that starts at `start`: at most kPiece bytes, moved back onto the
// first byte of a character so that no sequence is split between two pieces.
std::size_t PieceEnd(std::string_view text, std::size_t start) {
    std::size_t end = std::min(text.size(), start + kPiece);
    for (std::size_t back = 0; end < text.size() && back < 3 && U8_IS_TRAIL(text[end]); ++back) {
        --end;
    }
    return end;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = PieceEnd(text, start);
        const std::size_t done = out.size();
        // Every byte makes at most one UTF-16 unit (a four-byte sequence makes two).
        out.resize(done + (end - start));
        int32_t length = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strFromUTF8WithSub(out.data() + done, static_cast<int32_t>(end - start), &length,
                             text.data() + start, static_cast<int32_t>(end - start), kReplacement,
                             nullptr, &error);
        if (U_FAILURE(error)) {
            throw std::logic_error("UTF-8 conversion failed"); // the buffer is always large enough
        }
        out.resize(done + static_cast<std::size_t>(length));
        start = end;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text, char32_t substitute, std::size_t* substituted) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + kPiece);
        if (end < text.size() && U16_IS_TRAIL(text[end])) {
            --end; // keep a surrogate pair together
        }
        const std::size_t done = out.size();
        // Every unit makes at most three bytes (a pair makes four).
        const std::size_t room = (end - start) * 3;
        out.resize(done + room);
        int32_t length = 0;
        int32_t replaced = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data() + done, static_cast<int32_t>(room), &length,
                           reinterpret_cast<const UChar*>(text.data() + start),
                           static_cast<int32_t>(end - start), static_cast<UChar32>(substitute),
                           &replaced, &error);
        if (U_FAILURE(error)) {
            throw std::logic_error("UTF-16 conversion failed");
        }
        out.resize(done + static_cast<std::size_t>(length));
        count += static_cast<std::size_t>(replaced);
        start = end;
    }
    if (substituted) {
        *substituted = count;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf16ToUtf8(text, kReplacement, nullptr);
}

std::string ValidUtf8(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return Utf16ToUtf8(Utf8ToUtf16(text));
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            return Utf16ToUtf8(Utf8ToUtf16(text));
        }
    }
    return std::string(text);
}

std::u16string ValidUtf16(std::u16string_view text) {
    std::size_t lone = 0;
    std::string utf8 = Utf16ToUtf8(text, kReplacement, &lone);
    return lone == 0 ? std::u16string(text) : Utf8ToUtf16(utf8);
}

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::u16string LowerCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') {
                c = static_cast<char16_t>(c - u'A' + u'a');
            }
        } else if (c < 0xD800 || c > 0xDFFF) {
            // Case mapping must not depend on the process locale: use C.UTF-8 explicitly.
            static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
            const auto lower = utf8 ? towlower_l(static_cast<wint_t>(c), utf8) : c;
            if (lower <= 0xFFFF) {
                c = static_cast<char16_t>(lower);
            }
        }
    }
    return out;
}

std::string LowerCaseUtf8(std::string_view text) {
    return Utf16ToUtf8(LowerCase(Utf8ToUtf16(text)));
}

namespace {

// `text` in the normal form of `normalizer`, or nothing when ICU cannot give it (no normalisation
// data, or text too long for its 32-bit lengths).
std::optional<std::u16string> Normalised(const UNormalizer2* normalizer, std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX) / 4) {
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // Most text grows at most three times; ICU says how long when it does not fit.
    std::u16string out(text.size() * 3, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    int32_t written = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = U_ZERO_ERROR;
        written = unorm2_normalize(normalizer, source, length, reinterpret_cast<UChar*>(out.data()),
                                   static_cast<int32_t>(out.size()), &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
        out.resize(static_cast<std::size_t>(written));
    }
    if (U_FAILURE(error)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace

std::string NfcUtf8(std::string_view text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(text); // ASCII is its own normal form
    }
    const std::u16string wide = Utf8ToUtf16(text);
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    if (U_FAILURE(error) || wide.size() > static_cast<std::size_t>(INT32_MAX) / 4) {
        return Utf16ToUtf8(wide); // no normalisation data: compare the text as it is
    }
    if (unorm2_isNormalized(nfc, reinterpret_cast<const UChar*>(wide.data()),
                            static_cast<int32_t>(wide.size()), &error) &&
        U_SUCCESS(error)) {
        return Utf16ToUtf8(wide);
    }
    const std::optional<std::u16string> composed = Normalised(nfc, wide);
    return Utf16ToUtf8(composed ? *composed : wide);
}

std::u16string NfkcCaseFold(std::u16string_view text) {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&error);
    std::optional<std::u16string> folded = U_SUCCESS(error) ? Normalised(fold, text) : std::nullopt;
    return folded ? std::move(*folded) : LowerCase(text);
}

} // namespace tessaril
