// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostCrypto.h"

#include "host/HostError.h"

#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>

#include <exception>
#include <memory>

namespace tessaril {

namespace {

// Asks qpdf for its crypto implementation. A null result, or any standard exception from the
// lookup, becomes an Internal HostError; a HostError passes through unchanged.
std::shared_ptr<QPDFCryptoImpl> Provider() {
    try {
        auto impl = QPDFCryptoProvider::getImpl();
        if (!impl) {
            throw HostError(HostError::Code::Internal, {}, "No crypto provider is available");
        }
        return impl;
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& e) {
        throw HostError(HostError::Code::Internal, {}, e.what());
    }
}

} // namespace

// Runs the provider's MD5 steps in order (init, update, finalize, then digest). The 16 bytes are
// read only after finalize.
std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> data) {
    const auto impl = Provider();
    std::array<std::uint8_t, 16> digest{};
    try {
        impl->MD5_init();
        impl->MD5_update(data.data(), data.size());
        impl->MD5_finalize();
        impl->MD5_digest(digest.data());
    } catch (const std::exception& e) {
        throw HostError(HostError::Code::Internal, {}, e.what());
    }
    return digest;
}

std::vector<std::uint8_t> Rc4(std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> data) {
    // The key length is checked before the provider is fetched. A 16-byte key passes, while 0 or
    // 257 bytes throws here.
    if (key.empty() || key.size() > 256) {
        throw HostError(HostError::Code::Internal, {}, "RC4 key length out of range");
    }
    const auto impl = Provider();
    std::vector<std::uint8_t> out(data.size());
    try {
        impl->RC4_init(key.data(), static_cast<int>(key.size()));
        // Empty data skips processing and yields an empty vector, but the cipher is still
        // initialised and finalised.
        if (!data.empty()) {
            impl->RC4_process(data.data(), data.size(), out.data());
        }
        impl->RC4_finalize();
    } catch (const std::exception& e) {
        // Provider failures surface as Internal, like every other error in this file.
        throw HostError(HostError::Code::Internal, {}, e.what());
    }
    return out;
}

} // namespace tessaril
