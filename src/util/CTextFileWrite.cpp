// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/CTextFileWrite.h"

#include "util/CTextFileException.h"
#include "util/TextConv.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

CTextFileWrite::~CTextFileWrite() {
    try {
        Close();
    } catch (const CTextFileException&) {
        // Close has discarded the incomplete file already; a destructor cannot report it.
    }
}

// The path is converted from UTF-16 to UTF-8 and handed to the narrow overload, so both overloads
// open files the same way.
bool CTextFileWrite::Open(const std::u16string& path, int encoding, bool append, int create_mode) {
    return Open(Utf16ToUtf8(path), encoding, append, create_mode);
}

bool CTextFileWrite::Open(const std::string& path, int encoding, bool append, int create_mode) {
    // Any file still open is finished first, so a replacing file that was written is committed
    // before this writer starts over.
    try {
        Close();
    } catch (const CTextFileException&) {
        // The previous file is gone either way; opening a new one is still possible.
    }
    m_encoding = encoding;
    m_end_of_file = false;
    m_data_lost = false;
    // m_position is the index of the last byte in m_buffer, so -1 means the buffer is empty;
    // WriteByte increments it before storing.
    m_position = -1;
    m_filled = 0;
    bool write_mark = true;
    if (append) {
        m_replace = false;
        m_file = m_io.Open(path, O_WRONLY | O_CREAT | O_APPEND, static_cast<mode_t>(create_mode));
        if (m_file < 0) {
            return false;
        }
        struct stat st {};
        if (::fstat(m_file, &st) != 0) {
            Discard();
            return false;
        }
        // Only an empty file gets the byte-order mark, so appending to an existing text never puts
        // a mark in its middle; a file that O_CREAT has just made has size 0 and gets one.
        write_mark = st.st_size == 0;
    } else {
        // A folder, or a file that we may not write, is refused now rather than replaced at Close.
        struct stat st {};
        // A path that does not exist yet fails stat and passes; only an existing folder or an
        // existing file without write access is refused.
        if (::stat(path.c_str(), &st) == 0 &&
            (S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK) != 0)) {
            return false;
        }
        // The text goes to the file that m_replacing creates; `path` itself stays untouched until
        // Commit in Close.
        if (!m_replacing.Create(path, static_cast<mode_t>(create_mode))) {
            return false;
        }
        m_replace = true;
        m_file = m_replacing.Descriptor();
    }
    if (write_mark) {
        // The buffer was just emptied, so the 2 or 3 mark bytes never reach a Flush here; the
        // catch keeps Open from throwing, as its contract says.
        try {
            switch (m_encoding) {
            case Utf16BigEndian:
            case Utf16LittleEndian:
                // WriteUnit lays out 0xFEFF in the file's byte order, giving FE FF for big endian
                // and FF FE for little endian.
                WriteUnit(0xFEFF);
                break;
            case Utf8:
                WriteByte(0xEF), WriteByte(0xBB), WriteByte(0xBF);
                break;
            // AnsiText gets no mark.
            default:
                break;
            }
        } catch (const CTextFileException&) {
            return false;
        }
    }
    return true;
}

void CTextFileWrite::Write(std::u16string_view text) {
    if (!IsOpen()) {
        return;
    }
    if (m_encoding == Utf8 || m_encoding == AnsiText) {
        // A lone surrogate is no character: U+FFFD, or the default character where one is set
        // for text that the narrow form cannot hold.
        const bool own_default = m_encoding == AnsiText && m_default_character != 0 &&
                                 static_cast<unsigned char>(m_default_character) < 0x80;
        std::size_t lost = 0;
        const std::string bytes = Utf16ToUtf8(
            text, own_default ? static_cast<char32_t>(m_default_character) : U'\uFFFD', &lost);
        // Only AnsiText reports loss through m_data_lost; in Utf8 the replaced parts are not
        // recorded.
        if (m_encoding == AnsiText && lost > 0) {
            m_data_lost = true;
        }
        for (const char b : bytes) {
            WriteByte(static_cast<unsigned char>(b));
        }
        return;
    }
    // Each unit goes through WriteUnit, which picks the byte order.
    for (const char16_t unit : ValidUtf16(text)) {
        WriteUnit(unit);
    }
}

void CTextFileWrite::WriteEndOfLine() {
    if (!IsOpen()) {
        return;
    }
    if (m_encoding == AnsiText || m_encoding == Utf8) {
        WriteByte('\r'), WriteByte('\n');
    } else {
        // Each unit is two bytes here, so a line end is 4 bytes in UTF-16.
        WriteUnit(u'\r'), WriteUnit(u'\n');
    }
}

void CTextFileWrite::WriteLine(std::u16string_view text) {
    Write(text);
    WriteEndOfLine();
}

void CTextFileWrite::Close() {
    if (!IsOpen()) {
        return;
    }
    // Buffered bytes must reach the file before the commit or close below, or the end of the text
    // would be lost.
    Flush(); // throws after discarding the file
    const int fd = m_file;
    // The descriptor is forgotten before Commit or close can throw, so a later Close or the
    // destructor finds the writer closed and does nothing.
    m_file = -1;
    m_position = -1;
    if (m_replace) {
        m_replace = false;
        if (!m_replacing.Commit()) {
            throw CTextFileException(errno);
        }
        return;
    }
    if (m_io.Close(fd) != 0) {
        throw CTextFileException(errno);
    }
}

void CTextFileWrite::WriteByte(unsigned char b) {
    // m_position + 1 is the count of buffered bytes. For example, with kBufferSize 1024 and
    // m_position 1023, Flush writes all 1024 bytes and resets m_position to -1, so the new byte
    // lands at index 0.
    if (m_position + 1 >= static_cast<int>(kBufferSize)) {
        Flush();
    }
    m_buffer[++m_position] = b;
}

void CTextFileWrite::WriteUnit(char16_t unit) {
    switch (m_encoding) {
    case Utf16BigEndian:
        // Big endian puts the high byte first; little endian below puts the low byte first.
        WriteByte(static_cast<unsigned char>(unit >> 8));
        WriteByte(static_cast<unsigned char>(unit & 0xFF));
        break;
    case Utf16LittleEndian:
        WriteByte(static_cast<unsigned char>(unit & 0xFF));
        WriteByte(static_cast<unsigned char>(unit >> 8));
        break;
    default:
        // Other encodings turn the single unit into its UTF-8 bytes.
        for (const char b : Utf16ToUtf8(std::u16string_view(&unit, 1))) {
            WriteByte(static_cast<unsigned char>(b));
        }
        break;
    }
}

void CTextFileWrite::Flush() {
    if (m_position < 0 || !IsOpen()) {
        m_position = -1;
        return;
    }
    const auto size = static_cast<std::size_t>(m_position + 1);
    // The buffer counts as empty before the write, so a failed write cannot be retried with the
    // same bytes by a later Flush.
    m_position = -1;
    if (!WriteAll(m_io, m_file, m_buffer, size)) {
        Fail(errno);
    }
}

void CTextFileWrite::Fail(int error) {
    // The file is discarded before throwing, so the exception leaves the writer closed; for a
    // replacing file the old file at the path stays as it was.
    Discard();
    throw CTextFileException(error);
}

void CTextFileWrite::Discard() noexcept {
    if (m_replace) {
        m_replacing.Discard(); // closes the descriptor too
    } else if (m_file >= 0) {
        m_io.Close(m_file);
    }
    m_replace = false;
    m_file = -1;
    m_position = -1;
}

} // namespace tessaril
