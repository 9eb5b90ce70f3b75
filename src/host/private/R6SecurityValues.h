// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The values of a revision-6 ("256-bit AES") Standard security dictionary (ISO 32000-2,
// Algorithms 2.B, 8, 9 and 10), computed with OpenSSL's libcrypto on whole buffers.
//
// The PDF engine computes the same values itself, but it hands its crypto provider sixteen bytes
// per AES call, so the password hashing (Algorithm 2.B, about seventy rounds of AES-128-CBC over
// up to 15 KB and a SHA-2 digest of the result, four times per document) costs it nearly twice
// as much as it costs here. The document's writer takes the values computed here through its
// public interface (see HostDocument.cpp).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaril {

// The random parts of one document's revision-6 security: the file key that enciphers the
// document, the validation and key salts of both passwords and the four filler bytes of Perms.
struct R6Secrets {
    std::array<std::uint8_t, 32> file_key{};
    std::array<std::uint8_t, 8> user_validation_salt{};
    std::array<std::uint8_t, 8> user_key_salt{};
    std::array<std::uint8_t, 8> owner_validation_salt{};
    std::array<std::uint8_t, 8> owner_key_salt{};
    std::array<std::uint8_t, 4> perms_filler{};
};

// Fresh secrets from the system's CSPRNG (libsodium). Throws HostError (Internal) when the random
// source is not available.
R6Secrets NewR6Secrets();

// What goes into the encryption dictionary, as raw bytes.
struct R6SecurityValues {
    std::string O;     // 48 bytes: owner hash, owner validation salt, owner key salt
    std::string U;     // 48 bytes: user hash, user validation salt, user key salt
    std::string OE;    // 32 bytes: the file key enciphered under the owner password
    std::string UE;    // 32 bytes: the file key enciphered under the user password
    std::string Perms; // 16 bytes: P, EncryptMetadata and "adb", enciphered under the file key
};

// Readers use at most this many bytes of a password; the rest is cut off.
inline constexpr std::size_t kR6PasswordBytes = 127;

// Algorithm 2.B: the hash of `password` (its first kR6PasswordBytes bytes) with `salt` and
// `user_key` (empty for the user password's values, the 48 bytes of U for the owner's).
// Throws HostError (Internal) when libcrypto fails.
std::array<std::uint8_t, 32> HashR6Password(std::string_view password,
                                            std::span<const std::uint8_t, 8> salt,
                                            std::span<const std::uint8_t> user_key);

// U and UE (Algorithm 8), O and OE (Algorithm 9, with U) and Perms (Algorithm 10) for the user
// and owner passwords (bytes as readers take them: SASLprep-ed UTF-8; only the first
// kR6PasswordBytes bytes count), the permission value `p` of the dictionary and
// `encrypt_metadata`, with `secrets`. Throws HostError (Internal) when libcrypto fails.
R6SecurityValues ComputeR6SecurityValues(std::string_view user, std::string_view owner,
                                         std::int32_t p, bool encrypt_metadata,
                                         const R6Secrets& secrets);

} // namespace tessaril
