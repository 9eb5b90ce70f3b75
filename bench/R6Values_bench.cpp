// SPDX-License-Identifier: AGPL-3.0-or-later
// The 256-bit AES security values per document, computed by qpdf itself and by the host
// (host/R6SecurityValues.h), and Algorithm 2.B, the password hash that makes up nearly all of
// their cost, on the two crypto libraries that were candidates for it (OpenSSL's libcrypto
// through EVP, which the host uses, and nettle). With TESSARIL_BENCH_PDFS set, also the whole
// securing of the first PDF there (open, values, write) by either path. bench/batch.sh prints
// the split.

#include "BenchFiles.h"
#include "R6SecurityValues.h"
#include "host/HostDocument.h"

#include <benchmark/benchmark.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/sha2.h>
#include <qpdf/QPDF.hh>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kUser = "Uq7mZp3xRt9sKw2v"; // 16 characters, as generated passwords are
const std::string kOwner = "Pm4nXc8bLq2wZr6t";
const std::int32_t kP = -3904; // printing and changes refused
constexpr std::array<std::uint8_t, 8> kSalt{0x3c, 0x91, 0x07, 0xee, 0x52, 0x18, 0xa4, 0x6d};

// Algorithm 2.B on nettle: the same rounds as the host's, with nettle's AES-128-CBC and SHA-2.
std::array<std::uint8_t, 32> NettleHash(const std::string& password, const std::string& u) {
    std::uint8_t k[64];
    std::size_t k_size = 32;
    sha256_ctx first;
    sha256_init(&first);
    sha256_update(&first, password.size(), reinterpret_cast<const std::uint8_t*>(password.data()));
    sha256_update(&first, kSalt.size(), kSalt.data());
    sha256_update(&first, u.size(), reinterpret_cast<const std::uint8_t*>(u.data()));
    sha256_digest(&first, 32, k);
    std::vector<std::uint8_t> k1((password.size() + 64 + u.size()) * 64);
    std::vector<std::uint8_t> e(k1.size());
    for (int round = 1;; ++round) {
        const std::size_t one = password.size() + k_size + u.size();
        std::memcpy(k1.data(), password.data(), password.size());
        std::memcpy(k1.data() + password.size(), k, k_size);
        std::memcpy(k1.data() + password.size() + k_size, u.data(), u.size());
        for (std::size_t i = 1; i < 64; ++i) {
            std::memcpy(k1.data() + i * one, k1.data(), one);
        }
        const std::size_t size = one * 64;
        aes128_ctx aes;
        aes128_set_encrypt_key(&aes, k);
        std::uint8_t iv[16];
        std::memcpy(iv, k + 16, 16);
        cbc_aes128_encrypt(&aes, iv, size, e.data(), k1.data());
        unsigned sum = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            sum += e[i];
        }
        if (sum % 3 == 0) {
            sha256_ctx c;
            sha256_init(&c);
            sha256_update(&c, size, e.data());
            sha256_digest(&c, 32, k);
            k_size = 32;
        } else if (sum % 3 == 1) {
            sha384_ctx c;
            sha384_init(&c);
            sha384_update(&c, size, e.data());
            sha384_digest(&c, 48, k);
            k_size = 48;
        } else {
            sha512_ctx c;
            sha512_init(&c);
            sha512_update(&c, size, e.data());
            sha512_digest(&c, 64, k);
            k_size = 64;
        }
        if (round >= 64 && e[size - 1] <= static_cast<unsigned>(round - 32)) {
            break;
        }
    }
    std::array<std::uint8_t, 32> result;
    std::memcpy(result.data(), k, 32);
    return result;
}

const std::string kU48(48, '\x5a'); // an owner hash takes the 48 bytes of U

// Algorithm 2.B for a user password (arg 0) and an owner password (arg 1, with U).
void BM_Hash2B_OpenSSL(benchmark::State& state) {
    const auto u = std::span(reinterpret_cast<const std::uint8_t*>(kU48.data()),
                             state.range(0) ? kU48.size() : 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessaril::HashR6Password(kUser, kSalt, u));
    }
}
BENCHMARK(BM_Hash2B_OpenSSL)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Hash2B_Nettle(benchmark::State& state) {
    const std::string u = state.range(0) ? kU48 : std::string();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NettleHash(kUser, u));
    }
}
BENCHMARK(BM_Hash2B_Nettle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One document's values (four password hashes and three AES blocks): qpdf's own computation,
// as QPDFWriter::setR6EncryptionParameters runs it.
void BM_R6Values_Qpdf(benchmark::State& state) {
    const std::string id1(16, '\x11');
    for (auto _ : state) {
        std::string key, o, u, oe, ue, perms;
        QPDF::compute_encryption_parameters_V5(kUser.c_str(), kOwner.c_str(), 5, 6, 32, kP, true,
                                               id1, key, o, u, oe, ue, perms);
        benchmark::DoNotOptimize(perms);
    }
}
BENCHMARK(BM_R6Values_Qpdf)->Unit(benchmark::kMicrosecond);

// The same values by the host, with fresh secrets as every document gets.
void BM_R6Values_Host(benchmark::State& state) {
    for (auto _ : state) {
        const tessaril::R6Secrets secrets = tessaril::NewR6Secrets();
        benchmark::DoNotOptimize(
            tessaril::ComputeR6SecurityValues(kUser, kOwner, kP, true, secrets));
    }
}
BENCHMARK(BM_R6Values_Host)->Unit(benchmark::kMicrosecond);

// Securing one document whole (open, AES-256 with both passwords, write a temporary copy,
// discard it): arg 1 lets qpdf compute the values, arg 0 takes the host's.
void BM_SecureDocument(benchmark::State& state) {
    const std::vector<std::string> files = BenchFiles();
    if (files.empty()) {
        state.SkipWithError("set TESSARIL_BENCH_PDFS to a folder of PDF files");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / "tessaril-r6-bench.pdf").string();
    tessaril::SecurityRecord record;
    record.has_open_password = true;
    record.open_password = kUser;
    record.has_permission_password = true;
    record.permission_password = kOwner;
    record.permissions = 0x10 | 0x200;
    record.key_length = 32;
    record.revision = 5;
    for (auto _ : state) {
        auto doc = tessaril::HostDocument::Open(files.front());
        doc->SetEngineComputesR6Values(state.range(0) != 0);
        doc->SetSecurity(record);
        tessaril::SaveParameters params;
        params.path = out;
        const std::string temporary = doc->SaveToTemporary(params);
        tessaril::HostDocument::Discard(temporary);
    }
}
BENCHMARK(BM_SecureDocument)->ArgName("engine")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
