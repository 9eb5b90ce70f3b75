// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Enciphers the texts of the stored keyword-to-password table: RC4 over the text's UTF-16LE
// bytes, written as Base64 in lines of 76 characters. The RC4 key comes from the MD5 digest of a
// key string: the first 5 bytes of the digest followed by 11 zero bytes (a 40-bit key with zero
// salt, used as a 16-byte RC4 key), which is how settings written by earlier releases of this
// program were keyed, so that their tables still load.
//
// This only keeps the passwords of a settings file from being read at a glance; it is no
// protection against anyone who has the key string. Settings files are created readable by
// their owner only for that reason.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaril {

// The key string shipped with the program (the default of KeywordTableKeyString).
inline constexpr std::u16string_view kDefaultKeywordTableKey = u"mdkvre71f0xhuwpzo5nbgl2c";

// The key string for stored keyword tables: the environment variable TESSARIL_KEYWORD_TABLE_KEY
// (UTF-8) when it is set and not empty, else kDefaultKeywordTableKey. A site that sets its own key
// can read only tables stored under the same key. Does not throw (but bad_alloc).
std::u16string KeywordTableKeyString();

class CCryptString {
public:
    // Derives the RC4 key from `key_string`; the object is usable when the crypto provider
    // answered. Does not throw (but bad_alloc).
    explicit CCryptString(std::u16string_view key_string = KeywordTableKeyString());
    virtual ~CCryptString();

    // Whether the crypto provider was usable when the object was made.
    bool IsUsable() const noexcept { return m_usable; }

    // Clears `out`, then puts the Base64 form of `text` enciphered into it. An empty text gives
    // an empty output. False when the object is not usable or the cipher fails (`out` stays
    // empty). Does not throw (but bad_alloc).
    bool EncryptText(std::u16string_view text, std::u16string& out) const;

    // Clears `out`, then deciphers a text made by EncryptText: characters outside the Base64
    // alphabet (line breaks, "=") are skipped, and the result is cut at its first NUL unit. An
    // empty text gives an empty output. False when the object is not usable or the Base64 text
    // cannot be decoded (`out` stays empty). Does not throw (but bad_alloc).
    bool DecryptText(std::u16string_view text, std::u16string& out) const;
    // The same for a stored text in UTF-8 (as a settings file holds it), without converting it
    // to UTF-16 first.
    bool DecryptText(std::string_view text, std::u16string& out) const;

    // A short text that tells which key string a table was stored under without giving the key
    // away: a keyed BLAKE2b digest (16 bytes, Base64) of the key string's UTF-16LE bytes, which
    // shares nothing with the RC4 key's MD5 digest. Stored beside a table, it lets a reader with
    // another key string refuse the table instead of deciphering noise. Does not throw (but
    // bad_alloc).
    static std::string KeyCheck(std::u16string_view key_string);

    // The Base64 form written by EncryptText: complete three-byte groups in lines of 76
    // characters, each complete line followed by CR LF, then the final padded group, if any,
    // directly. Does not throw (but bad_alloc).
    static std::string EncodeBase64(const std::uint8_t* data, std::size_t size);

private:
    // `data` enciphered (or deciphered) in place. False when the cipher fails.
    bool Cipher(std::span<std::uint8_t> data) const;
    // DecryptText for the Base64 characters of a stored text.
    bool DecryptBase64(std::string_view base64, std::u16string& out) const;
    // Both DecryptText overloads: UTF-8 or UTF-16 stored text.
    template <typename Char>
    bool DecryptStoredText(std::basic_string_view<Char> text, std::u16string& out) const;

    bool m_usable = false;
    std::array<std::uint8_t, 16> m_key{};
    // RC4 under one key is one fixed keystream, and every text starts the cipher afresh: the
    // stream's start is made once here and XORed over each text, rather than setting the key up
    // again for each of a table's many thousand texts. Longer texts take a fresh cipher.
    std::vector<std::uint8_t> m_keystream;
};

} // namespace tessaril
