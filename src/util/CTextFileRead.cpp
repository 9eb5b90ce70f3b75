#include "util/CTextFileRead.h"

#include "util/CTextFileException.h"
#include "util/TextConv.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

bool CTextFileRead::Open(const std::u16string& path) {
    return Open(Utf16ToUtf8(path));
}

bool CTextFileRead::Open(const std::string& path) {
    Close();
    m_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_file < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(m_file, &st) != 0 || S_ISDIR(st.st_mode)) {
        CloseDescriptor();
        return false;
    }
    unsigned char mark[3] = {};
    ssize_t got = 0;
    do {
        got = ::pread(m_file, mark, sizeof mark, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        CloseDescriptor();
        return false;
    }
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
    m_pending_low = 0;
    m_pushed_back_count = 0;
    return true;
}

void CTextFileRead::Close() {
    CloseDescriptor();
    m_held_back = false;
    m_pending_low = 0;
    m_pushed_back_count = 0;
}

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
    std::string narrow; // AnsiText bytes, converted once the line is complete
    while (!m_end_of_file && c != u'\r' && c != u'\n') {
        if (m_encoding == AnsiText) {
            narrow.push_back(static_cast<char>(c));
        } else {
            line.push_back(c);
        }
        c = ReadChar();
    }
    m_held_back_char = c;
    m_held_back = true;
    if (m_encoding == AnsiText) {
        line = Utf8ToUtf16(narrow);
    }
    return true;
}

unsigned char CTextFileRead::ReadByte() {
    if (m_pushed_back_count > 0) {
        return m_pushed_back[--m_pushed_back_count];
    }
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

void CTextFileRead::PushBack(unsigned char b) {
    m_pushed_back[m_pushed_back_count++] = b;
    m_end_of_file = false;
}

char16_t CTextFileRead::ReadChar() {
    if (m_held_back) {
        m_held_back = false;
        return m_held_back_char;
    }
    if (m_pending_low != 0) {
        const char16_t low = m_pending_low;
        m_pending_low = 0;
        return low;
    }
    switch (m_encoding) {
    case Utf16BigEndian: {
        const unsigned char hi = ReadByte();
        const unsigned char lo = ReadByte();
        return static_cast<char16_t>((hi << 8) | lo);
    }
    case Utf16LittleEndian: {
        const unsigned char lo = ReadByte();
        const unsigned char hi = ReadByte();
        return static_cast<char16_t>((hi << 8) | lo);
    }
    case Utf8: {
        const unsigned char b0 = ReadByte();
        if (b0 < 0x80) {
            return b0;
        }
        if ((b0 & 0xE0) == 0xC0) {
            const unsigned char b1 = ReadByte();
            return static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
        }
        if ((b0 & 0xF0) == 0xE0) {
            const unsigned char b1 = ReadByte();
            const unsigned char b2 = ReadByte();
            return static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            // A four-byte sequence is one character outside the BMP, handed on as its surrogate
            // pair; anything that is not a complete, valid sequence leaves its bytes unused.
            unsigned char tail[3] = {};
            int taken = 0;
            bool hit_end = false;
            for (; taken < 3; ++taken) {
                tail[taken] = ReadByte();
                if (m_end_of_file) {
                    hit_end = true;
                    m_end_of_file = false; // the lead byte still counts; the next read ends it
                    break;
                }
                if ((tail[taken] & 0xC0) != 0x80) {
                    break;
                }
            }
            char32_t cp = 0;
            if (taken == 3) {
                cp = (char32_t(b0 & 0x07) << 18) | (char32_t(tail[0] & 0x3F) << 12) |
                     (char32_t(tail[1] & 0x3F) << 6) | char32_t(tail[2] & 0x3F);
            }
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                cp -= 0x10000;
                m_pending_low = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
                return static_cast<char16_t>(0xD800 + (cp >> 10));
            }
            const int keep = taken < 3 && !hit_end ? taken + 1 : taken;
            for (int i = keep - 1; i >= 0; --i) {
                PushBack(tail[i]);
            }
            return 0xFFFD;
        }
        return m_end_of_file ? 0 : 0xFFFD;
    }
    default:
        return ReadByte();
    }
}

} // namespace tessaril
