// SPDX-License-Identifier: AGPL-3.0-or-later
// MD5 and RC4 from the PDF engine's crypto provider, against published test vectors.

#include "host/HostCrypto.h"

#include "host/HostError.h"
#include "support/ExpectHostError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaril {
namespace {

// Each character of the text becomes one byte, with no terminator added.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Each byte gives two lowercase hex digits, high half first: 0xbb gives "bb".
std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(HostCrypto, Md5AndRc4TestVectors) {
    EXPECT_EQ(Hex(Md5(Bytes(""))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(Md5(Bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(Rc4(Bytes("Key"), Bytes("Plaintext"))), "bbf316e8d940af0ad3");
    EXPECT_EQ(Hex(Rc4(Bytes("Wiki"), Bytes("pedia"))), "1021bf0420");
    // The same call deciphers.
    EXPECT_EQ(Rc4(Bytes("Key"), Rc4(Bytes("Key"), Bytes("Plaintext"))), Bytes("Plaintext"));
    // Empty input gives empty output, but an empty key is an Internal error.
    EXPECT_TRUE(Rc4(Bytes("Key"), {}).empty());
    EXPECT_HOST_ERROR(Rc4({}, Bytes("x")), HostError::Code::Internal,
                      "RC4 key length out of range");
}

} // namespace
} // namespace tessaril
