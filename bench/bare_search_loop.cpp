// SPDX-License-Identifier: AGPL-3.0-or-later
// bare_search_loop: the yardstick for `tessaril run` with the text search. One thread reads the
// text of page 1 of every PDF of a folder with MuPDF, looks for a match of PATTERN in it with
// PCRE2 and, when there is one, encrypts the file with libqpdf under 256-bit AES with the match
// as its open password (which is the permissions password too; printing forbidden, everything
// else allowed), writes it into the output folder under its own name and appends
// "output,password" to Passwords.csv there. Files without a match are left out. The copy is
// written as tessaril writes it (stream data kept as it is), straight to its final name: no
// temporary file, no sync, no rename, no lock, no processing log.
//
//   bare_search_loop INPUT_FOLDER OUTPUT_FOLDER PATTERN
//
// Prints the number of documents written; exits 1 when a document fails to open or save.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <mupdf/fitz.h>
#include <pcre2.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The text of page 1 (lines joined by line feeds), or nothing when MuPDF cannot read it. Locals
// are plain pointers: fz_try jumps over destructors.
bool PageOneText(fz_context* ctx, const char* path, std::string& text) {
    fz_document* doc = nullptr;
    fz_stext_page* page = nullptr;
    fz_buffer* buffer = nullptr;
    bool ok = false;
    fz_var(doc);
    fz_var(page);
    fz_var(buffer);
    fz_var(ok);
    fz_try(ctx) {
        doc = fz_open_document(ctx, path);
        if (fz_count_pages(ctx, doc) > 0) {
            page = fz_new_stext_page_from_page_number(ctx, doc, 0, nullptr);
            buffer = fz_new_buffer_from_stext_page(ctx, page);
            unsigned char* data = nullptr;
            const size_t size = fz_buffer_storage(ctx, buffer, &data);
            text.assign(reinterpret_cast<const char*>(data), size);
        }
        ok = true;
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, page);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

std::optional<std::string> FirstMatch(pcre2_code* code, pcre2_match_data* match,
                                      const std::string& text) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               match, nullptr);
    if (rc < 1) {
        return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    return text.substr(ovector[0], ovector[1] - ovector[0]);
}

void Secure(const std::string& input, const std::string& output, const std::string& password) {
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
        writer.setR6EncryptionParameters(password.c_str(), password.c_str(), true, true, true, true,
                                         true, true, qpdf_r3p_none, true);
        writer.write();
    } catch (...) {
        std::fclose(out);
        throw;
    }
    const bool ok = std::fflush(out) == 0 && std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !ok) {
        throw std::runtime_error(output + ": write failed");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: bare_search_loop INPUT_FOLDER OUTPUT_FOLDER PATTERN\n", stderr);
        return 2;
    }
    const fs::path input_folder = argv[1];
    const fs::path output_folder = argv[2];
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(argv[3]), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr);
    if (code == nullptr) {
        std::fputs("bare_search_loop: the pattern does not compile\n", stderr);
        return 2;
    }
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
        return 1;
    }
    fz_register_document_handlers(ctx);

    std::vector<fs::path> inputs;
    try {
        fs::create_directories(output_folder);
        for (const auto& entry : fs::directory_iterator(input_folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
                inputs.push_back(entry.path());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bare_search_loop: %s\n", e.what());
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());

    const std::string list = (output_folder / "Passwords.csv").string();
    FILE* log = std::fopen(list.c_str(), "ab");
    if (log == nullptr) {
        std::fprintf(stderr, "bare_search_loop: %s: %s\n", list.c_str(), std::strerror(errno));
        return 1;
    }
    int written = 0;
    int failed = 0;
    for (const fs::path& input : inputs) {
        const std::string output = (output_folder / input.filename()).string();
        try {
            std::string text;
            if (!PageOneText(ctx, input.c_str(), text)) {
                throw std::runtime_error("MuPDF cannot read it");
            }
            const std::optional<std::string> password = FirstMatch(code, match, text);
            if (!password) {
                continue;
            }
            Secure(input.string(), output, *password);
            std::fprintf(log, "%s,%s\r\n", output.c_str(), password->c_str());
            if (std::fflush(log) != 0) {
                throw std::runtime_error(list + ": write failed");
            }
            ++written;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bare_search_loop: %s: %s\n", input.c_str(), e.what());
            ++failed;
        }
    }
    std::fclose(log);
    fz_drop_context(ctx);
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    std::printf("%d\n", written);
    return failed == 0 ? 0 : 1;
}
