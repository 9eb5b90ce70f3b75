// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Shared state of the buffered text file reader and writer: the encoding, the open file
// descriptor and the 1024-byte buffer through which every byte passes.

#include <cstddef>

namespace tessaril {

class CTextFileBase {
public:
    // Encodings of a text file. AnsiText is the narrow text of this system, which is UTF-8;
    // it has no byte-order mark.
    enum Encoding : int {
        AnsiText = 0,
        Utf16BigEndian = 1,
        Utf16LittleEndian = 2,
        Utf8 = 3,
    };

    static constexpr std::size_t kBufferSize = 1024;

    CTextFileBase() = default;
    virtual ~CTextFileBase();
    CTextFileBase(const CTextFileBase&) = delete;
    CTextFileBase& operator=(const CTextFileBase&) = delete;

    // Closes the file; closing a closed file does nothing.
    virtual void Close();

    bool IsOpen() const noexcept { return m_file >= 0; }
    int GetEncoding() const noexcept { return m_encoding; }

    // The character written instead of text that AnsiText cannot hold (a lone UTF-16 surrogate);
    // 0 means U+FFFD.
    void SetDefaultCharacter(char c) noexcept { m_default_character = c; }
    // Whether a replacement character had to be written.
    bool IsDataLost() const noexcept { return m_data_lost; }

protected:
    // Closes the descriptor without flushing anything. Does not throw.
    void CloseDescriptor() noexcept;

    int m_encoding = AnsiText;
    int m_file = -1;
    bool m_end_of_file = false;
    unsigned char m_buffer[kBufferSize] = {};
    int m_position = -1; // index of the last byte used in the buffer; -1 = empty
    int m_filled = 0;    // valid bytes in the buffer (reader)
    char m_default_character = 0;
    bool m_data_lost = false;
};

} // namespace tessaril
