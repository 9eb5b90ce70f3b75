// SPDX-License-Identifier: AGPL-3.0-or-later
// bare_qpdf_loop: the yardstick for `tessaril run`. One thread opens every PDF of a folder with
// libqpdf, encrypts it with 256-bit AES under an open password and a permissions password of its
// own (printing forbidden, everything else allowed), writes it into the output folder under its
// own name and appends "output,open,permissions" to Passwords.csv there. The copy is written as
// tessaril writes it (stream data kept as it is), straight to its final name: no temporary file,
// no sync, no rename, no lock, no processing log.
//
//   bare_qpdf_loop INPUT_FOLDER OUTPUT_FOLDER [--sync]
//
// --sync also syncs every output and the password list after each record, the least a tool
// needs to keep its passwords through a power cut; the plain loop keeps them through nothing.
// Prints the number of documents written; exits 1 when a document fails.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 16 letters and digits from the kernel's random source.
std::string NewPassword() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        throw std::runtime_error("no random bytes");
    }
    std::string out;
    for (unsigned char b : bytes) {
        out += letters[b % (sizeof letters - 1)];
    }
    return out;
}

void Secure(const std::string& input, const std::string& output, const std::string& open,
            const std::string& permissions, bool sync) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str());
    FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error(output + ": " + std::strerror(errno));
    }
    try {
        QPDFWriter writer(pdf, output.c_str(), out, false);
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setR6EncryptionParameters(open.c_str(), permissions.c_str(), true, true, true, true,
                                         true, true, qpdf_r3p_none, true);
        writer.write();
    } catch (...) {
        std::fclose(out);
        throw;
    }
    const bool ok =
        std::fflush(out) == 0 && std::ferror(out) == 0 && (!sync || ::fsync(::fileno(out)) == 0);
    if (std::fclose(out) != 0 || !ok) {
        throw std::runtime_error(output + ": write failed");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--sync") != 0)) {
        std::fputs("usage: bare_qpdf_loop INPUT_FOLDER OUTPUT_FOLDER [--sync]\n", stderr);
        return 2;
    }
    const bool sync = argc == 4;
    const fs::path input_folder = argv[1];
    const fs::path output_folder = argv[2];
    std::vector<fs::path> inputs;
    try {
        fs::create_directories(output_folder);
        for (const auto& entry : fs::directory_iterator(input_folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
                inputs.push_back(entry.path());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare_qpdf_loop: %s\n", e.what());
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());

    const std::string list = (output_folder / "Passwords.csv").string();
    FILE* log = std::fopen(list.c_str(), "ab");
    if (log == nullptr) {
        std::fprintf(stderr, "bare_qpdf_loop: %s: %s\n", list.c_str(), std::strerror(errno));
        return 1;
    }
    int written = 0;
    int failed = 0;
    for (const fs::path& input : inputs) {
        const std::string output = (output_folder / input.filename()).string();
        try {
            const std::string open = NewPassword();
            const std::string permissions = NewPassword();
            Secure(input.string(), output, open, permissions, sync);
            std::fprintf(log, "%s,%s,%s\r\n", output.c_str(), open.c_str(), permissions.c_str());
            if (std::fflush(log) != 0 || (sync && ::fsync(::fileno(log)) != 0)) {
                throw std::runtime_error(list + ": write failed");
            }
            ++written;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bare_qpdf_loop: %s: %s\n", input.c_str(), e.what());
            ++failed;
        }
    }
    std::fclose(log);
    std::printf("%d\n", written);
    return failed == 0 ? 0 : 1;
}
