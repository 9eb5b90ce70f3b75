// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/CCryptString.h"

#include "host/HostCrypto.h"
#include "host/HostError.h"
#include "util/TextConv.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessaril {

namespace {

// RC4 key material: 5 bytes (40 bits) of the digest, the other 11 bytes a zero salt.
constexpr std::size_t kKeyBytes = 5;
constexpr std::size_t kLineLength = 76;
// Enough keystream for any keyword or password of a table (256 UTF-16 units).
constexpr std::size_t kKeystreamBytes = 512;

std::vector<std::uint8_t> Utf16LeBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

bool IsBase64Character(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

// Calls `fn` with the Base64 characters of a stored text, in UTF-16 or UTF-8 (whose bytes of
// characters beyond ASCII are never Base64 characters, so both forms give the same). A table's
// texts are short: they are gathered on the stack, not in a heap block each.
template <typename Char, typename Fn>
bool WithBase64Characters(std::basic_string_view<Char> text, Fn&& fn) {
    std::array<char, 256> small;
    std::string large;
    char* into = small.data();
    if (text.size() > small.size()) {
        large.resize(text.size());
        into = large.data();
    }
    std::size_t count = 0;
    for (const Char c : text) {
        const auto unit = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
        if (IsBase64Character(unit)) {
            into[count++] = static_cast<char>(unit);
        }
    }
    return fn(std::string_view(into, count));
}

std::string PlainBase64(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {};
    }
    // OpenSSL's Base64, as for reading (see DecryptBase64): the padded standard alphabet.
    std::string out((size + 2) / 3 * 4 + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(written)); // without the terminator
    return out;
}

} // namespace

std::u16string KeywordTableKeyString() {
    const char* value = std::getenv("TESSARIL_KEYWORD_TABLE_KEY");
    if (value && *value) {
        return Utf8ToUtf16(value);
    }
    return std::u16string(kDefaultKeywordTableKey);
}

CCryptString::CCryptString(std::u16string_view key_string) {
    m_usable = CatchHostError([&] {
        const auto digest = Md5(Utf16LeBytes(key_string));
        m_key.fill(0);
        for (std::size_t i = 0; i < kKeyBytes; ++i) {
            m_key[i] = digest[i];
        }
        m_keystream = Rc4(m_key, std::vector<std::uint8_t>(kKeystreamBytes, 0));
    });
}

CCryptString::~CCryptString() = default;

bool CCryptString::Cipher(std::span<std::uint8_t> data) const {
    if (data.size() > m_keystream.size()) {
        return CatchHostError([&] {
            const std::vector<std::uint8_t> result = Rc4(m_key, data);
            std::copy(result.begin(), result.end(), data.begin());
        });
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] ^= m_keystream[i];
    }
    return true;
}

std::string CCryptString::KeyCheck(std::u16string_view key_string) {
    static constexpr char kPurpose[] = "Tessaril keyword table key check";
    const std::vector<std::uint8_t> bytes = Utf16LeBytes(key_string);
    std::array<std::uint8_t, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(),
                       reinterpret_cast<const unsigned char*>(kPurpose), sizeof kPurpose - 1);
    return PlainBase64(digest.data(), digest.size());
}

std::string CCryptString::EncodeBase64(const std::uint8_t* data, std::size_t size) {
    const std::size_t whole = size / 3 * 3;
    const std::string groups = PlainBase64(data, whole);
    std::string out;
    out.reserve(groups.size() + groups.size() / kLineLength * 2 + 4);
    for (std::size_t at = 0; at < groups.size(); at += kLineLength) {
        const std::size_t length = std::min(kLineLength, groups.size() - at);
        out.append(groups, at, length);
        if (length == kLineLength) {
            out += "\r\n";
        }
    }
    out += PlainBase64(data + whole, size - whole);
    return out;
}

bool CCryptString::EncryptText(std::u16string_view text, std::u16string& out) const {
    out.clear();
    if (text.empty()) {
        return true;
    }
    if (!m_usable) {
        return false;
    }
    std::vector<std::uint8_t> cipher = Utf16LeBytes(text);
    if (!Cipher(cipher)) {
        return false;
    }
    const std::string base64 = EncodeBase64(cipher.data(), cipher.size());
    out.assign(base64.begin(), base64.end()); // ASCII only
    return true;
}

template <typename Char>
bool CCryptString::DecryptStoredText(std::basic_string_view<Char> text, std::u16string& out) const {
    out.clear();
    if (text.empty()) {
        return true;
    }
    if (!m_usable) {
        return false;
    }
    return WithBase64Characters(
        text, [&](std::string_view base64) { return DecryptBase64(base64, out); });
}

bool CCryptString::DecryptText(std::u16string_view text, std::u16string& out) const {
    return DecryptStoredText(text, out);
}

bool CCryptString::DecryptText(std::string_view text, std::u16string& out) const {
    return DecryptStoredText(text, out);
}

bool CCryptString::DecryptBase64(std::string_view base64, std::u16string& out) const {
    if (base64.size() % 4 == 1) {
        base64.remove_suffix(1); // a lone final character carries no whole byte
    }
    std::array<std::uint8_t, 256 / 4 * 3 + 3> small;
    std::vector<std::uint8_t> large;
    std::span<std::uint8_t> cipher(small);
    if (base64.size() / 4 * 3 + 3 > small.size()) {
        large.resize(base64.size() / 4 * 3 + 3);
        cipher = large;
    }
    // OpenSSL's decoder, not libsodium's: libsodium's runs in constant time, which these texts
    // do not need, and takes eight times as long over a table of a hundred thousand entries.
    // The whole groups go straight through; the last two or three characters are completed
    // with 'A' (zero bits) and their group's surplus bytes dropped, which must be zero: texts
    // with stray low bits are refused, as the unpadded form's rule says.
    const std::size_t whole = base64.size() / 4 * 4;
    const std::size_t rest = base64.size() - whole;
    std::size_t length = 0;
    if (whole > 0) {
        if (EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                            static_cast<int>(whole)) < 0) {
            return false;
        }
        length = whole / 4 * 3;
    }
    if (rest > 0) {
        std::array<unsigned char, 4> group{'A', 'A', 'A', 'A'};
        std::copy(base64.begin() + static_cast<std::ptrdiff_t>(whole), base64.end(), group.begin());
        if (EVP_DecodeBlock(cipher.data() + length, group.data(), 4) < 0 ||
            cipher[length + rest - 1] != 0) {
            return false;
        }
        length += rest - 1;
    }
    const std::span<std::uint8_t> plain = cipher.first(length);
    if (!Cipher(plain)) {
        return false;
    }
    std::u16string result;
    result.reserve(plain.size() / 2);
    for (std::size_t i = 0; i + 1 < plain.size(); i += 2) {
        const auto unit = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        result.push_back(unit);
    }
    out = std::move(result);
    return true;
}

} // namespace tessaril
