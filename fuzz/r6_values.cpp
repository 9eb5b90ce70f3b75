// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: the 256-bit AES security values. The input's first 68 bytes (zeros where it is
// shorter) are the document's secrets (file key, the four salts, the Perms filler) and its P
// value; the rest is the user password, a NUL, and the owner password (the bytes as readers take
// them). qpdf's own check must recover the file key from each password, and must not from a
// password that differs from both in the bytes that count.

#include "FuzzSupport.h"

#include "R6SecurityValues.h"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace tessaril;

namespace {

// Fills `out` from `data` at `at`, zeros past the end.
template <std::size_t N>
void Take(const std::uint8_t* data, std::size_t size, std::size_t& at,
          std::array<std::uint8_t, N>& out) {
    for (std::size_t i = 0; i < N; ++i, ++at) {
        out[i] = at < size ? data[at] : 0;
    }
}

std::string_view Counted(std::string_view password) {
    return password.substr(0, std::min(password.size(), kR6PasswordBytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    R6Secrets secrets;
    Take(data, size, at, secrets.file_key);
    Take(data, size, at, secrets.user_validation_salt);
    Take(data, size, at, secrets.user_key_salt);
    Take(data, size, at, secrets.owner_validation_salt);
    Take(data, size, at, secrets.owner_key_salt);
    Take(data, size, at, secrets.perms_filler);
    std::array<std::uint8_t, 4> p_bytes{};
    Take(data, size, at, p_bytes);
    std::int32_t p = 0;
    std::memcpy(&p, p_bytes.data(), sizeof p);

    const std::string_view rest =
        at < size ? std::string_view(reinterpret_cast<const char*>(data + at), size - at)
                  : std::string_view();
    const std::size_t split = rest.find('\0');
    const std::string user(rest.substr(0, split));
    const std::string owner(split == std::string_view::npos ? std::string_view()
                                                            : rest.substr(split + 1));
    if (owner.find('\0') != std::string::npos) {
        return 0; // a password never holds a NUL
    }

    const R6SecurityValues values = ComputeR6SecurityValues(user, owner, p, true, secrets);
    if (values.O.size() != 48 || values.U.size() != 48 || values.OE.size() != 32 ||
        values.UE.size() != 32 || values.Perms.size() != 16) {
        fuzz::Fail("a security value has the wrong length");
    }
    const QPDF::EncryptionData encryption(5, 6, 32, p, values.O, values.U, values.OE, values.UE,
                                          values.Perms, "", true);
    const std::string key(reinterpret_cast<const char*>(secrets.file_key.data()),
                          secrets.file_key.size());
    if (QPDF::compute_encryption_key(user, encryption) != key) {
        fuzz::Fail("qpdf does not recover the file key from the user password");
    }
    if (QPDF::compute_encryption_key(owner, encryption) != key) {
        fuzz::Fail("qpdf does not recover the file key from the owner password");
    }
    const std::string wrong = user + "\x01";
    if (Counted(wrong) != Counted(user) && Counted(wrong) != Counted(owner) &&
        QPDF::compute_encryption_key(wrong, encryption) == key) {
        fuzz::Fail("qpdf recovers the file key from a wrong password");
    }
    return 0;
}
