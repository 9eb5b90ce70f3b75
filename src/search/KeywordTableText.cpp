// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/KeywordTableText.h"

#include "util/CTextFileException.h"
#include "util/CTextFileRead.h"
#include "util/CTextFileWrite.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>
#include <stdexcept>

namespace tessaril {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Replaces every match of `pattern` in `text` (UTF-8) by `replacement`, taken literally.
// A text that cannot be searched is left as it is.
std::string ReplaceAll(const char* pattern, const std::string& text, std::string_view replacement) {
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    const std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &error_offset, nullptr));
    if (!code) {
        throw std::logic_error("keyword table clean-up pattern does not compile");
    }
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::string out(text.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE out_size = out.size();
        const int rc = pcre2_substitute(
            code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_LITERAL,
            match.get(), nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
            replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_size);
        if (rc >= 0) {
            out.resize(out_size);
            return out;
        }
        if (rc != PCRE2_ERROR_NOMEMORY) {
            return text;
        }
        out.assign(out_size, '\0');
    }
    return text;
}

} // namespace

std::u16string CleanUpKeywordTableText(std::u16string_view text) {
    // Runs of blank lines, in CR LF, CR or LF form, become one CR (the box's line break) ...
    std::string utf8 =
        ReplaceAll("((\\r\\n)+[ \\t]*(\\r\\n)+)+|(\\r+[ \\t]*\\r+)|(\\n+[ \\t]*\\n+)",
                   Utf16ToUtf8(text), "\r");
    // ... and the text neither starts nor ends with a line break.
    utf8 = ReplaceAll("(\\A[ \\t]*[\\r\\n]+)|([\\r\\n]+[ \\t]*\\z)", utf8, "");
    return Utf8ToUtf16(utf8);
}

std::optional<std::u16string> ReadKeywordTableTextFile(const std::string& path,
                                                       std::size_t* replaced_lines) {
    CTextFileRead file;
    if (!file.Open(path)) {
        return std::nullopt;
    }
    std::u16string text;
    try {
        std::u16string line;
        while (file.ReadLine(line)) {
            // The reader ends lines at CR, so no CR is left inside a line.
            const std::u16string_view trimmed = Trim(line);
            if (trimmed.empty()) {
                continue;
            }
            if (!text.empty()) {
                text += u'\n';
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

bool WriteKeywordTableTextFile(const std::string& path, std::u16string_view text, FileIo& io) {
    CTextFileWrite file(io);
    if (!file.Open(path, CTextFileBase::Utf8, false, 0600)) {
        return false;
    }
    try {
        file.Write(text);
        file.Close();
    } catch (const CTextFileException&) {
        return false;
    }
    return true;
}

} // namespace tessaril
