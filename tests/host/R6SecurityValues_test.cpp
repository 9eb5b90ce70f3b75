// SPDX-License-Identifier: AGPL-3.0-or-later
// The 256-bit AES security values against qpdf's own check of them: every password they were
// made for recovers the file key, over random passwords, salts, keys and permission values.

#include "R6SecurityValues.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tessaril {
namespace {

std::string KeyOf(const R6Secrets& secrets) {
    return std::string(reinterpret_cast<const char*>(secrets.file_key.data()),
                       secrets.file_key.size());
}

// qpdf's view of the values: its check of a password returns the file key it recovers with it.
std::string Recover(const std::string& password, const R6SecurityValues& values, std::int32_t p) {
    const QPDF::EncryptionData data(5, 6, 32, p, values.O, values.U, values.OE, values.UE,
                                    values.Perms, "", true);
    return QPDF::compute_encryption_key(password, data);
}

// A password of up to `longest` bytes, none of them NUL.
std::string RandomPassword(std::uint32_t longest) {
    std::string password(randombytes_uniform(longest + 1), '\0');
    for (char& c : password) {
        c = static_cast<char>(1 + randombytes_uniform(255));
    }
    return password;
}

TEST(R6SecurityValuesTest, QpdfRecoversTheFileKeyFromRandomPasswordsAndSalts) {
    ASSERT_GE(sodium_init(), 0);
    // A thousand passwords and more: each costs two password hashes to make and two or three to
    // check (half a millisecond each for a short password, more than twice that for a long
    // one), which is what bounds the count. Most are as long as typed ones; every tenth case
    // runs past the 127 bytes that count.
    constexpr int kCases = 500;
    for (int i = 0; i < kCases; ++i) {
        const std::uint32_t longest = i % 10 == 0 ? 140 : 40;
        const std::string user = RandomPassword(longest);
        // Now and then the same password twice, or an empty open password.
        const std::string owner = i % 17 == 0 ? user : RandomPassword(longest);
        const std::string open = i % 13 == 0 ? std::string() : user;
        const R6Secrets secrets = NewR6Secrets();
        std::int32_t p = 0;
        randombytes_buf(&p, sizeof p);
        const R6SecurityValues values = ComputeR6SecurityValues(open, owner, p, true, secrets);
        ASSERT_EQ(values.O.size(), 48u);
        ASSERT_EQ(values.U.size(), 48u);
        ASSERT_EQ(values.OE.size(), 32u);
        ASSERT_EQ(values.UE.size(), 32u);
        ASSERT_EQ(values.Perms.size(), 16u);
        // The salts are stored after the hashes, as the secrets gave them.
        EXPECT_EQ(values.U.substr(32, 8), std::string(secrets.user_validation_salt.begin(),
                                                      secrets.user_validation_salt.end()));
        EXPECT_EQ(values.O.substr(40, 8),
                  std::string(secrets.owner_key_salt.begin(), secrets.owner_key_salt.end()));
        const std::string key = KeyOf(secrets);
        ASSERT_EQ(Recover(open, values, p), key) << "case " << i;
        ASSERT_EQ(Recover(owner, values, p), key) << "case " << i;
        if (i % 8 == 0) {
            // A password that differs from both in the bytes that count.
            std::string wrong = open.substr(0, std::min(open.size(), kR6PasswordBytes - 1)) + "!";
            if (wrong != owner.substr(0, std::min(owner.size(), kR6PasswordBytes))) {
                EXPECT_NE(Recover(wrong, values, p), key) << "case " << i;
            }
        }
    }
}

TEST(R6SecurityValuesTest, OnlyTheFirst127BytesOfAPasswordCount) {
    const R6Secrets secrets = NewR6Secrets();
    const std::string user(127, 'u');
    const std::string owner = std::string(127, 'o') + "ignored";
    const R6SecurityValues values =
        ComputeR6SecurityValues(user + "tail", owner, -4, true, secrets);
    EXPECT_EQ(Recover(user, values, -4), KeyOf(secrets));
    EXPECT_EQ(Recover(owner.substr(0, 127), values, -4), KeyOf(secrets));
    EXPECT_NE(Recover(user.substr(0, 126), values, -4), KeyOf(secrets));
    // The hash itself cuts the same way.
    const std::array<std::uint8_t, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(HashR6Password(user, salt, {}), HashR6Password(user + "more", salt, {}));
    EXPECT_NE(HashR6Password(user, salt, {}), HashR6Password(user.substr(1), salt, {}));
}

TEST(R6SecurityValuesTest, FreshSecretsDiffer) {
    const R6Secrets a = NewR6Secrets();
    const R6Secrets b = NewR6Secrets();
    EXPECT_NE(a.file_key, b.file_key);
    EXPECT_NE(a.user_validation_salt, b.user_validation_salt);
    EXPECT_NE(a.owner_key_salt, b.owner_key_salt);
}

} // namespace
} // namespace tessaril
