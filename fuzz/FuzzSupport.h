// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Shared by the fuzz targets: a folder of the process's own for the files that readers taking a
// path are given, the input seen as text, page text made of words as the word finder reports
// them, and the one way a target reports a broken promise.

#include "host/HostWord.h"
#include "search/CPageTextFinder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace tessaril::fuzz {

// Stops the run: the reader broke a promise its header makes. libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

// A folder of this process's own under the temporary folder ($TMPDIR), made on first use and
// removed with what it holds when the process ends normally.
inline const std::string& ScratchFolder() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& folder = *new std::string([] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) {
            base = "/tmp";
        }
        std::string templ = (base / "tessaril-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) {
            Fail("cannot make a scratch folder");
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return templ;
    }());
    return folder;
}

// Writes `size` bytes to the file `name` in the scratch folder, replacing it; returns its path.
inline std::string WriteScratchFile(std::string_view name, const std::uint8_t* data,
                                    std::size_t size) {
    const std::string path = ScratchFolder() + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        Fail("cannot write a scratch file");
    }
    return path;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The bytes as UTF-16 units, two bytes each, little-endian; an odd last byte is dropped. Lone
// and reversed surrogates come through as they are, as they can in a text box or a page.
inline std::u16string AsUtf16(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return text;
}

// A page's words as the word finder reports them, made from text: a word is a run of units other
// than space and line feed, at most HostWord::kMaxLength long (a longer run goes on in the next
// word, as the finder splits it); a space after a word on its line sets kSpaceAfter, a line feed
// or the end of the text sets kLineEnd. One character per unit, no quadrilaterals.
class PageWords {
public:
    explicit PageWords(std::u16string_view text) {
        std::size_t at = 0;
        while (at < text.size()) {
            if (text[at] == u' ' || text[at] == u'\n') {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && end - at < HostWord::kMaxLength && text[end] != u' ' &&
                   text[end] != u'\n') {
                ++end;
            }
            std::uint16_t attributes = 0;
            if (end == text.size() || text[end] == u'\n') {
                attributes = HostWord::kLineEnd;
            } else if (text[end] == u' ') {
                attributes = HostWord::kSpaceAfter;
            }
            m_texts.emplace_back(text.substr(at, end - at));
            m_attributes.push_back(attributes);
            at = end;
        }
        m_chars.resize(m_texts.size());
        for (std::size_t w = 0; w < m_texts.size(); ++w) {
            for (std::size_t i = 0; i < m_texts[w].size(); ++i) {
                m_chars[w].push_back({{}, 0, static_cast<std::uint8_t>(i), 1});
            }
            m_words.emplace_back(m_attributes[w], m_texts[w], m_chars[w],
                                 static_cast<int>(m_texts[w].size()));
        }
    }
    PageWords(const PageWords&) = delete;
    PageWords& operator=(const PageWords&) = delete;

    // Builds `finder`'s page text from the words, as LoadPage does from a page.
    void AppendTo(CPageTextFinder& finder) const {
        finder.ClearText();
        for (const HostWord& word : m_words) {
            finder.AppendWord(word);
        }
    }

private:
    std::vector<std::u16string> m_texts;
    std::vector<std::uint16_t> m_attributes;
    std::vector<std::vector<HostWordChar>> m_chars;
    std::vector<HostWord> m_words;
};

} // namespace tessaril::fuzz
