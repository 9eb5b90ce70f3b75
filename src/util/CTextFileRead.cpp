// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/CTextFileRead.h"

#include "util/CTextFileException.h"
#include "util/TextConv.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

bool CTextFileRead::Open(const std::u16string& path) {
    return Open(Utf16ToUtf8(path));
}

// Closing first drops any earlier file and any held-back character.
bool CTextFileRead::Open(const std::string& path) {
    Close();
    m_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_file < 0) {
        return false;
    }
    struct stat st {};
    // A directory can be opened read-only on POSIX, so it is refused here.
    if (::fstat(m_file, &st) != 0 || S_ISDIR(st.st_mode)) {
        CloseDescriptor();
        return false;
    }
    unsigned char mark[3] = {};
    ssize_t got = 0;
    do {
        // pread at offset 0 reads the mark without moving the file offset; the lseek below then
        // skips exactly the mark's length.
        got = ::pread(m_file, mark, sizeof mark, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        CloseDescriptor();
        return false;
    }
    // The UTF-16 marks need 2 bytes, while the UTF-8 mark needs all 3: a file holding only EF BB
    // is read as AnsiText from its first byte.
    if (got >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        m_encoding = Utf16BigEndian, m_mark_length = 2;
    } else if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        m_encoding = Utf16LittleEndian, m_mark_length = 2;
    } else if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        m_encoding = Utf8, m_mark_length = 3;
    } else {
        m_encoding = AnsiText, m_mark_length = 0;
    }
    if (::lseek(m_file, m_mark_length, SEEK_SET) < 0) {
        CloseDescriptor();
        return false;
    }
    m_position = -1;
    m_filled = 0;
    m_at_first_line = true;
    m_held_back = false;
    m_end_of_file = false;
    m_replaced_lines = 0;
    return true;
}

void CTextFileRead::Close() {
    CloseDescriptor();
    m_held_back = false;
}

// Each call reads up to a line end and holds back the character that ended the line. The next call
// starts from that character and skips one CR, one LF, or one CR LF pair. For "a\r\nb": the first
// call returns "a" and holds back CR; the second skips CR and LF and returns "b". A file ending in
// a line end yields one last empty line before false.
bool CTextFileRead::ReadLine(std::u16string& line) {
    line.clear();
    if (m_end_of_file || !IsOpen()) {
        return false;
    }
    char16_t c = ReadChar();
    if (m_at_first_line) {
        m_at_first_line = false;
    } else {
        // c ended the previous line; CR LF counts as one line end.
        if (c == u'\r') {
            c = ReadChar();
        }
        if (c == u'\n') {
            c = ReadChar();
        }
    }
    // A line is gathered as it stands in the file and decoded once it is complete, by the one
    // codec of the program: with or without a byte-order mark, UTF-8 is read as strictly. Line
    // ends never occur inside a character, in either form.
    const bool utf16 = m_encoding == Utf16BigEndian || m_encoding == Utf16LittleEndian;
    std::string narrow;
    // At end of file ReadByte returns 0 and sets m_end_of_file, so a NUL byte within the file does
    // not end the line, but the end of the file does.
    while (!m_end_of_file && c != u'\r' && c != u'\n') {
        if (utf16) {
            line.push_back(c);
        } else {
            narrow.push_back(static_cast<char>(c));
        }
        c = ReadChar();
    }
    m_held_back_char = c;
    m_held_back = true;
    std::size_t replaced = 0;
    if (utf16) {
        // Lone surrogates are counted while converting to UTF-8, and the line is rebuilt from the
        // UTF-8 with U+FFFD only when something was replaced.
        const std::string utf8 = Utf16ToUtf8(line, U'\uFFFD', &replaced);
        if (replaced > 0) {
            line = Utf8ToUtf16(utf8);
        }
    } else {
        // A line counts once, however many of its bytes are invalid.
        replaced = ValidUtf8(narrow) == narrow ? 0 : 1;
        line = Utf8ToUtf16(narrow);
    }
    if (replaced > 0) {
        ++m_replaced_lines;
    }
    return true;
}

unsigned char CTextFileRead::ReadByte() {
    // Bytes are served from the buffer while one is left. Otherwise up to 1024 more are read, and
    // a read error closes the file and throws with its errno.
    if (m_position + 1 < m_filled) {
        return m_buffer[++m_position];
    }
    if (m_end_of_file || !IsOpen()) {
        m_end_of_file = true;
        return 0;
    }
    ssize_t got = 0;
    do {
        got = ::read(m_file, m_buffer, kBufferSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        Close();
        throw CTextFileException(error);
    }
    if (got == 0) {
        m_end_of_file = true;
        m_position = -1;
        m_filled = 0;
        return 0;
    }
    m_filled = static_cast<int>(got);
    m_position = 0;
    return m_buffer[0];
}

char16_t CTextFileRead::ReadChar() {
    if (m_held_back) {
        m_held_back = false;
        return m_held_back_char;
    }
    switch (m_encoding) {
    case Utf16BigEndian: {
        const unsigned char hi = ReadByte();
        const unsigned char lo = ReadByte();
        // The high byte comes first: bytes 00 41 give 0x0041, "A". In the little-endian case
        // below, the same bytes give 0x4100.
        return static_cast<char16_t>((hi << 8) | lo);
    }
    case Utf16LittleEndian: {
        const unsigned char lo = ReadByte();
        const unsigned char hi = ReadByte();
        return static_cast<char16_t>((hi << 8) | lo);
    }
    default:
        return ReadByte();
    }
}

// With lines = 1 the text reads "1 line of PATH held bytes …"; with 2 it reads "2 lines of …".
std::string ReplacedLinesWarning(const std::string& path, std::size_t lines) {
    return fmt::format("{} {} of {} held bytes that are not UTF-8 and were read as the "
                       "replacement character U+FFFD; save the file as UTF-8 and load it again.",
                       lines, lines == 1 ? "line" : "lines", path);
}

} // namespace tessaril
