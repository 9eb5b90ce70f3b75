// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Writes UTF-16 text to a file in one of four encodings, through a 1024-byte buffer.

#include "util/AtomicFile.h"
#include "util/CTextFileBase.h"
#include "util/FileIo.h"

#include <string>
#include <string_view>

namespace tessaril {

class CTextFileWrite : public CTextFileBase {
public:
    // Writes through `io` (the real file system unless a test gives another), which must outlive
    // the writer.
    explicit CTextFileWrite(FileIo& io = SystemFileIo()) : m_io(io), m_replacing(io) {}
    // Closes the file. A file that replaces another and cannot be completed is discarded, so the
    // old file stays as it was. Does not throw.
    ~CTextFileWrite() override;

    // Opens `path` (used as given, relative to the working folder when not absolute).
    // With `append`: the file is created when missing and written at its end; the byte-order mark
    // is written only when the file is empty. Without it: the text goes to a new file that
    // replaces `path` at Close (synced, renamed over it, the folder synced), so a failed write
    // leaves any old file untouched; the byte-order
    // mark is written first. A file created here gets `create_mode` less the umask (pass 0600 for
    // files that hold secrets). Returns whether the file is open; does not throw.
    bool Open(const std::string& path, int encoding, bool append, int create_mode = 0666);
    bool Open(const std::u16string& path, int encoding, bool append, int create_mode = 0666);

    // Writes the text without a line end. Throws CTextFileException (and closes the file) when
    // the buffer cannot be written out.
    void Write(std::u16string_view text);
    // Writes CR LF in the file's encoding. Throws as Write.
    void WriteEndOfLine();
    // Write, then WriteEndOfLine. Throws as Write.
    void WriteLine(std::u16string_view text);

    // Writes out the buffer, closes the file and, for a replacing file, renames it over its
    // final name. Throws CTextFileException when that fails (the new file is then discarded).
    void Close() override;

private:
    void WriteByte(unsigned char b);
    void WriteUnit(char16_t unit);
    void Flush();
    void Fail(int error);
    void Discard() noexcept;

    FileIo& m_io;
    AtomicFile m_replacing; // the new file while it is written (replacing mode)
    bool m_replace = false;
};

} // namespace tessaril
