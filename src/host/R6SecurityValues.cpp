// SPDX-License-Identifier: AGPL-3.0-or-later
#include "R6SecurityValues.h"

#include "host/HostError.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaril {

namespace {

[[noreturn]] void Fail(const char* what) {
    throw HostError(HostError::Code::Internal, {},
                    std::string("The 256-bit AES security values could not be computed (") + what +
                        ")");
}

struct CipherFree {
    void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
    void operator()(EVP_MD* p) const { EVP_MD_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, CipherFree>;

// The algorithms and contexts of one computation, fetched once for all its hashes.
class Libcrypto {
public:
    Libcrypto()
        : m_aes128_cbc(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr)),
          m_aes256_cbc(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)),
          m_aes256_ecb(EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)),
          m_sha{Owned<EVP_MD>(EVP_MD_fetch(nullptr, "SHA2-256", nullptr)),
                Owned<EVP_MD>(EVP_MD_fetch(nullptr, "SHA2-384", nullptr)),
                Owned<EVP_MD>(EVP_MD_fetch(nullptr, "SHA2-512", nullptr))},
          m_cipher(EVP_CIPHER_CTX_new()), m_digest(EVP_MD_CTX_new()) {
        if (!m_aes128_cbc || !m_aes256_cbc || !m_aes256_ecb || !m_sha[0] || !m_sha[1] ||
            !m_sha[2] || !m_cipher || !m_digest) {
            Fail("libcrypto lacks AES or SHA-2");
        }
    }

    // AES without padding over whole blocks: `in` and `out` may not overlap.
    void Encrypt(const EVP_CIPHER* cipher, const std::uint8_t* key, const std::uint8_t* iv,
                 const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
        int written = 0;
        if (EVP_EncryptInit_ex2(m_cipher.get(), cipher, key, iv, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(m_cipher.get(), 0) != 1 ||
            EVP_EncryptUpdate(m_cipher.get(), out, &written, in, static_cast<int>(size)) != 1 ||
            static_cast<std::size_t>(written) != size) {
            Fail("AES");
        }
    }

    // SHA-256, SHA-384 or SHA-512 (`which` 0, 1, 2) of the parts; returns the digest's size.
    std::size_t Digest(int which, std::initializer_list<std::span<const std::uint8_t>> parts,
                       std::uint8_t* out) {
        unsigned int size = 0;
        if (EVP_DigestInit_ex2(m_digest.get(), m_sha[which].get(), nullptr) != 1) {
            Fail("SHA-2");
        }
        for (const auto part : parts) {
            if (EVP_DigestUpdate(m_digest.get(), part.data(), part.size()) != 1) {
                Fail("SHA-2");
            }
        }
        if (EVP_DigestFinal_ex(m_digest.get(), out, &size) != 1) {
            Fail("SHA-2");
        }
        return size;
    }

    // Algorithm 2.B.
    std::array<std::uint8_t, 32> Hash(std::string_view password,
                                      std::span<const std::uint8_t, 8> salt,
                                      std::span<const std::uint8_t> user_key) {
        password = password.substr(0, std::min(password.size(), kR6PasswordBytes));
        const auto pw =
            std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
        std::uint8_t k[64];
        std::size_t k_size = Digest(0, {pw, salt, user_key}, k);
        // K1 is 64 copies of password + K + user key; E is K1 enciphered. Both are sized for
        // the longest K once.
        const std::size_t longest = (pw.size() + 64 + user_key.size()) * 64;
        m_k1.resize(longest);
        m_e.resize(longest);
        for (int round = 1;; ++round) {
            const std::size_t one = pw.size() + k_size + user_key.size();
            std::uint8_t* k1 = m_k1.data();
            std::copy(pw.begin(), pw.end(), k1);
            std::copy(k, k + k_size, k1 + pw.size());
            std::copy(user_key.begin(), user_key.end(), k1 + pw.size() + k_size);
            for (std::size_t i = 1; i < 64; ++i) {
                std::memcpy(k1 + i * one, k1, one);
            }
            const std::size_t size = one * 64;
            // The first 16 bytes of K are the AES-128 key, the next 16 the CBC vector.
            Encrypt(m_aes128_cbc.get(), k, k + 16, k1, size, m_e.data());
            // The first 16 bytes of E as a big-endian number, modulo 3: since 256 = 1 (mod
            // 3), that is the sum of the bytes modulo 3.
            unsigned sum = 0;
            for (std::size_t i = 0; i < 16; ++i) {
                sum += m_e[i];
            }
            k_size = Digest(static_cast<int>(sum % 3), {std::span(m_e.data(), size)}, k);
            // At least 64 rounds; then until the last byte of E is at most the round less 32.
            if (round >= 64 && m_e[size - 1] <= static_cast<unsigned>(round - 32)) {
                break;
            }
        }
        std::array<std::uint8_t, 32> result;
        std::copy(k, k + 32, result.begin());
        OPENSSL_cleanse(k, sizeof k);
        OPENSSL_cleanse(m_k1.data(), m_k1.size());
        return result;
    }

    const EVP_CIPHER* Aes256Cbc() const { return m_aes256_cbc.get(); }
    const EVP_CIPHER* Aes256Ecb() const { return m_aes256_ecb.get(); }

private:
    Owned<EVP_CIPHER> m_aes128_cbc;
    Owned<EVP_CIPHER> m_aes256_cbc;
    Owned<EVP_CIPHER> m_aes256_ecb;
    Owned<EVP_MD> m_sha[3];
    Owned<EVP_CIPHER_CTX> m_cipher;
    Owned<EVP_MD_CTX> m_digest;
    std::vector<std::uint8_t> m_k1;
    std::vector<std::uint8_t> m_e;
};

std::string Bytes(std::span<const std::uint8_t> data) {
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// Hash, validation salt and key salt; and the file key enciphered under the hash of the key salt
// (AES-256-CBC, zero vector, no padding).
void PasswordValues(Libcrypto& crypto, std::string_view password,
                    std::span<const std::uint8_t, 8> validation_salt,
                    std::span<const std::uint8_t, 8> key_salt, std::span<const std::uint8_t> u,
                    const std::array<std::uint8_t, 32>& file_key, std::string& hash_out,
                    std::string& key_out) {
    const auto hash = crypto.Hash(password, validation_salt, u);
    hash_out = Bytes(hash) + Bytes(validation_salt) + Bytes(key_salt);
    auto intermediate = crypto.Hash(password, key_salt, u);
    const std::uint8_t zero_iv[16] = {};
    std::uint8_t enciphered[32];
    crypto.Encrypt(crypto.Aes256Cbc(), intermediate.data(), zero_iv, file_key.data(),
                   file_key.size(), enciphered);
    OPENSSL_cleanse(intermediate.data(), intermediate.size());
    key_out = Bytes(enciphered);
}

} // namespace

R6Secrets NewR6Secrets() {
    if (sodium_init() < 0) {
        throw HostError(HostError::Code::Internal, {},
                        "The system's random number source is not available.");
    }
    R6Secrets secrets;
    randombytes_buf(secrets.file_key.data(), secrets.file_key.size());
    randombytes_buf(secrets.user_validation_salt.data(), secrets.user_validation_salt.size());
    randombytes_buf(secrets.user_key_salt.data(), secrets.user_key_salt.size());
    randombytes_buf(secrets.owner_validation_salt.data(), secrets.owner_validation_salt.size());
    randombytes_buf(secrets.owner_key_salt.data(), secrets.owner_key_salt.size());
    randombytes_buf(secrets.perms_filler.data(), secrets.perms_filler.size());
    return secrets;
}

std::array<std::uint8_t, 32> HashR6Password(std::string_view password,
                                            std::span<const std::uint8_t, 8> salt,
                                            std::span<const std::uint8_t> user_key) {
    Libcrypto crypto;
    return crypto.Hash(password, salt, user_key);
}

R6SecurityValues ComputeR6SecurityValues(std::string_view user, std::string_view owner,
                                         std::int32_t p, bool encrypt_metadata,
                                         const R6Secrets& secrets) {
    Libcrypto crypto;
    R6SecurityValues values;
    // Algorithm 8: U and UE.
    PasswordValues(crypto, user, secrets.user_validation_salt, secrets.user_key_salt, {},
                   secrets.file_key, values.U, values.UE);
    // Algorithm 9: O and OE, hashed with the whole of U.
    const auto u =
        std::span(reinterpret_cast<const std::uint8_t*>(values.U.data()), values.U.size());
    PasswordValues(crypto, owner, secrets.owner_validation_salt, secrets.owner_key_salt, u,
                   secrets.file_key, values.O, values.OE);
    // Algorithm 10: Perms is P extended to 64 bits with ones (low byte first), "T" or "F" for
    // EncryptMetadata, "adb" and four bytes of filler, enciphered under the file key (AES-256,
    // one block).
    std::uint8_t perms[16];
    const auto extended = std::uint64_t{0xFFFFFFFF00000000} | static_cast<std::uint32_t>(p);
    for (int i = 0; i < 8; ++i) {
        perms[i] = static_cast<std::uint8_t>(extended >> (8 * i));
    }
    perms[8] = encrypt_metadata ? 'T' : 'F';
    perms[9] = 'a';
    perms[10] = 'd';
    perms[11] = 'b';
    std::copy(secrets.perms_filler.begin(), secrets.perms_filler.end(), perms + 12);
    std::uint8_t enciphered[16];
    crypto.Encrypt(crypto.Aes256Ecb(), secrets.file_key.data(), nullptr, perms, sizeof perms,
                   enciphered);
    values.Perms = Bytes(enciphered);
    return values;
}

} // namespace tessaril
