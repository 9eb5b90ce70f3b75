// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The two old ciphers the stored keyword table needs (an MD5 digest and RC4), taken from the
// PDF engine's crypto provider, which has them for the old PDF handlers anyway (OpenSSL's
// libcrypto 3, used for the 256-bit AES values, keeps them only in its legacy provider). They
// are weak by today's measure; nothing else in the program may use them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaril {

// The MD5 digest of `data`. Throws HostError (Internal) when the provider is not usable.
std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> data);

// `data` enciphered (or, the same thing, deciphered) with RC4 under `key` (1 to 256 bytes), as
// one stream from the cipher's start. Throws HostError (Internal) when the provider is not
// usable or the key is empty or too long.
std::vector<std::uint8_t> Rc4(std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> data);

} // namespace tessaril
