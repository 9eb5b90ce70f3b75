// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/FileTable.h"

#include "util/CTextFileException.h"
#include "util/CTextFileRead.h"
#include "util/CTextFileWrite.h"
#include "util/FileNames.h"
#include "util/StringUtil.h"
#include "util/TableText.h"
#include "util/TextConv.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>
#include <stdexcept>
#include <vector>

namespace tessaril {

namespace {

std::string QuoteIfNeeded(const std::string& field) {
    return QuoteTableField(std::string_view(field));
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

std::string NormaliseFileTableKey(std::string_view name) {
    std::string key = LowerCaseUtf8(name);
    SanitizeFileName(key);
    // The cut to 240 bytes can leave white space at the end, which table text cannot carry (its
    // fields are trimmed): without it a written table reads back with the same keys.
    return std::string(Trim(key));
}

FileMappingTable ParseFileTable(std::string_view text) {
    FileMappingTable mapping;
    ForEachTableRow(text, [&](std::string_view name, std::string_view password) {
        mapping[NormaliseFileTableKey(name)] = std::string(password);
    });
    return mapping;
}

std::string FormatFileTable(const FileMappingTable& mapping) {
    std::string text;
    for (const auto& [key, password] : mapping) {
        text += QuoteIfNeeded(key);
        text += ", ";
        text += QuoteIfNeeded(password);
        text += "\r\n";
    }
    return text;
}

std::optional<std::string> LookupFilePassword(const FileMappingTable& mapping,
                                              std::string_view file_name) {
    // The name gets exactly the keys' normalisation: names here may hold characters (":", "|",
    // ...) that the keys hold as "_", and must still find their entry.
    const auto found = mapping.find(NormaliseFileTableKey(file_name));
    if (found == mapping.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string CleanUpBlankLines(std::string_view text) {
    static constexpr char kPattern[] = "((^|\\R|\\r|\\n|\\v)+\\s*($|\\R|\\r|\\n|\\v)+)+";
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &error_offset, nullptr));
    if (!code) {
        throw std::logic_error("blank-line pattern does not compile");
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::string out(text.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE out_size = out.size();
        const int rc =
            pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                             PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH,
                             match.get(), nullptr, reinterpret_cast<PCRE2_SPTR>("\r\n"), 2,
                             reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_size);
        if (rc >= 0) {
            out.resize(out_size);
            return out;
        }
        if (rc != PCRE2_ERROR_NOMEMORY) {
            return std::string(text); // the text cannot be searched: leave it as it is
        }
        out.assign(out_size, '\0');
    }
    return std::string(text);
}

std::optional<std::string> ReadFileTableFile(const std::string& path, std::size_t* replaced_lines) {
    CTextFileRead file;
    if (!file.Open(path)) {
        return std::nullopt;
    }
    std::string text;
    try {
        std::u16string line;
        while (file.ReadLine(line)) {
            const std::string narrow = Utf16ToUtf8(line);
            const std::string_view trimmed = Trim(narrow);
            if (trimmed.empty()) {
                continue;
            }
            if (!text.empty()) {
                text += "\r\n";
            }
            text += trimmed;
        }
    } catch (const CTextFileException&) {
        return std::nullopt;
    }
    if (replaced_lines) {
        *replaced_lines = file.ReplacedLines();
    }
    return text;
}

bool WriteFileTableFile(const std::string& path, std::string_view text, FileIo& io) {
    CTextFileWrite file(io);
    if (!file.Open(path, CTextFileBase::AnsiText, false, 0600)) {
        return false;
    }
    try {
        file.Write(Utf8ToUtf16(text));
        file.Close();
    } catch (const CTextFileException&) {
        return false;
    }
    return true;
}

} // namespace tessaril
