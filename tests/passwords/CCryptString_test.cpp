// SPDX-License-Identifier: AGPL-3.0-or-later
// The enciphered text form of stored keyword-table entries: known answers for the key
// derivation, round trips, the Base64 line layout and the key from the environment.

#include "passwords/CCryptString.h"

#include "host/HostCrypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {
namespace {

std::vector<std::uint8_t> Utf16Le(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Expected texts computed independently (MD5 of the key string's UTF-16LE bytes, the first 5
// bytes of the digest and 11 zero bytes as the RC4 key, standard Base64).
TEST(CCryptString, KnownAnswers) {
    struct Case {
        std::u16string key;
        std::u16string text;
        std::u16string stored;
    } cases[] = {
        {std::u16string(kDefaultKeywordTableKey), u"503-24-1234",
         u"JfhfMt/CQFZt806tSKZBh2nrcilg5g=="},
        {std::u16string(kDefaultKeywordTableKey), u"R7ZD46wN", u"QvhYMrbCKVZr80ytEqY+hw=="},
        {std::u16string(kDefaultKeywordTableKey), u"Smith, John \u00e9\u20ac",
         u"Q/gCMoXCGVY381atRaY6hzTrKSk65o5XjdBrxQ=="},
        {u"other key", u"503-24-1234", u"Ip/mCBpSppndFVvHsUcPyM5EZB2y+Q=="},
        {std::u16string(kDefaultKeywordTableKey), u"", u""},
    };
    for (const Case& c : cases) {
        const CCryptString crypt(c.key);
        ASSERT_TRUE(crypt.IsUsable());
        std::u16string stored = u"junk";
        ASSERT_TRUE(crypt.EncryptText(c.text, stored));
        EXPECT_EQ(stored, c.stored);
        std::u16string text = u"junk";
        ASSERT_TRUE(crypt.DecryptText(c.stored, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST(CCryptString, LinesOf76CharactersEndWithCrLf) {
    const CCryptString crypt;
    struct Case {
        std::size_t units;    // keyword length in UTF-16 units
        std::size_t length;   // stored length
        std::size_t break_at; // position of the CR LF, or npos
    } cases[] = {
        {28, 76, std::u16string::npos}, // 56 bytes: 18 groups and a padded one, one line
        {29, 76 + 2 + 4, 76},           // 58 bytes: 19 groups fill a line, the padded one follows
        {57, 152 + 4, 76},              // 114 bytes: two full lines, each with CR LF
        {58, 152 + 4 + 4, 76},          // 116 bytes: two full lines and a padded group
    };
    for (const Case& c : cases) {
        const std::u16string text(c.units, u'k');
        std::u16string stored;
        ASSERT_TRUE(crypt.EncryptText(text, stored));
        EXPECT_EQ(stored.size(), c.length) << c.units;
        EXPECT_EQ(stored.find(u"\r\n"), c.break_at) << c.units;
        std::u16string back;
        ASSERT_TRUE(crypt.DecryptText(stored, back));
        EXPECT_EQ(back, text);
    }
    std::u16string two_lines;
    ASSERT_TRUE(crypt.EncryptText(std::u16string(58, u'k'), two_lines));
    EXPECT_EQ(two_lines.substr(76, 2), u"\r\n");
    EXPECT_EQ(two_lines.substr(154, 2), u"\r\n");
    EXPECT_EQ(two_lines.back(), u'=');
}

// Texts short and long (the object keeps a keystream for short texts and starts a fresh cipher
// for longer ones) give what a fresh RC4 under the derived key gives, and each text starts the
// stream afresh whatever came before it.
TEST(CCryptString, SameAsAFreshCipherForEveryLength) {
    const auto digest = Md5(Utf16Le(kDefaultKeywordTableKey));
    std::vector<std::uint8_t> key(16, 0);
    std::copy(digest.begin(), digest.begin() + 5, key.begin());
    const CCryptString crypt(kDefaultKeywordTableKey);
    for (const std::size_t units :
         std::initializer_list<std::size_t>{1, 2, 90, 96, 97, 255, 256, 257, 1000, 3}) {
        std::u16string text;
        for (std::size_t i = 0; i < units; ++i) {
            text.push_back(static_cast<char16_t>(u'a' + i % 26 + (i % 7 == 0 ? 0x400 : 0)));
        }
        const std::vector<std::uint8_t> cipher = Rc4(key, Utf16Le(text));
        const std::string expected = CCryptString::EncodeBase64(cipher.data(), cipher.size());
        std::u16string stored;
        ASSERT_TRUE(crypt.EncryptText(text, stored));
        EXPECT_EQ(stored, std::u16string(expected.begin(), expected.end())) << units;
        std::u16string back;
        ASSERT_TRUE(crypt.DecryptText(stored, back));
        EXPECT_EQ(back, text) << units;
    }
}

TEST(CCryptString, DecryptRefusesStrayBitsInAnUnpaddedTail) {
    // A tail of two or three characters carries one or two whole bytes; the bits left over
    // must be zero, or the text was not written by EncryptText. A lone last character carries
    // no whole byte and is passed over.
    const struct {
        std::string_view stored;
        bool readable;
    } cases[] = {
        {"QUE", true},       {"QUF", false},         {"QQ", true},      {"QR", false},
        {"QUEA", true},      {"QUEAB", true},        {"QUEAQR", false}, {"QUEAQUE=", true},
        {"QUEAQUF=", false}, {"QUEA\r\nQQ==", true},
    };
    const CCryptString crypt;
    for (const auto& c : cases) {
        std::u16string text = u"before";
        EXPECT_EQ(crypt.DecryptText(c.stored, text), c.readable) << c.stored;
        if (!c.readable) {
            EXPECT_EQ(text, u"") << c.stored;
        }
    }
}

TEST(CCryptString, DecryptSkipsForeignCharactersAndStopsAtNul) {
    const CCryptString crypt;
    std::u16string text;
    ASSERT_TRUE(crypt.DecryptText(u" JfhfMt/CQF\r\nZt806t SKZBh2nrcilg5g==\n", text));
    EXPECT_EQ(text, u"503-24-1234");
    // The UTF-8 form of a stored text reads the same, characters beyond ASCII skipped too.
    ASSERT_TRUE(crypt.DecryptText(std::string_view("Jfhf\xC3\xA9Mt/CQF\r\nZt806tSKZ\xE2\x82\xAC"
                                                   "Bh2nrcilg5g=="),
                                  text));
    EXPECT_EQ(text, u"503-24-1234");

    std::u16string stored;
    ASSERT_TRUE(crypt.EncryptText(std::u16string(u"ab\0cd", 5), stored));
    ASSERT_TRUE(crypt.DecryptText(stored, text));
    EXPECT_EQ(text, u"ab");

    text = u"junk";
    ASSERT_TRUE(crypt.DecryptText(u"", text));
    EXPECT_EQ(text, u"");
}

TEST(CCryptString, KeyStringFromTheEnvironment) {
    const char* name = "TESSARIL_KEYWORD_TABLE_KEY";
    const char* before = std::getenv(name);
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;

    unsetenv(name);
    EXPECT_EQ(KeywordTableKeyString(), kDefaultKeywordTableKey);
    setenv(name, "", 1);
    EXPECT_EQ(KeywordTableKeyString(), kDefaultKeywordTableKey);
    setenv(name, "s\u00e9cret", 1);
    EXPECT_EQ(KeywordTableKeyString(), u"s\u00e9cret");

    // A table stored under one key does not read back under another.
    std::u16string stored;
    ASSERT_TRUE(CCryptString(u"s\u00e9cret").EncryptText(u"503-24-1234", stored));
    std::u16string text;
    CCryptString(kDefaultKeywordTableKey).DecryptText(stored, text);
    EXPECT_NE(text, u"503-24-1234");
    ASSERT_TRUE(CCryptString().DecryptText(stored, text)); // default argument: the environment's
    EXPECT_EQ(text, u"503-24-1234");

    if (saved) {
        setenv(name, saved->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

} // namespace
} // namespace tessaril
