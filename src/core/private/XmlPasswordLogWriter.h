// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The XML password log, kept complete on disk: each record goes in place of the closing tail of
// the root element and is followed by that tail again, so the file is well formed after every
// record and the cost of a record does not grow with the log.
//
// Several runs may append to one log at the same time: each record is written under a lock on
// the file, against the file as it is then.
//
// Layout (as TinyXML writes it): the declaration <?xml version="1.0" ?>; every element on a line
// of its own, indented by four spaces per level; an element holding only text on one line; the
// comment on its own line; every line ending in CR LF.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "PasswordLogWriter.h"
#include "util/FileIo.h"

#include <memory>
#include <string>

namespace tessaril {

class FileLock;

class XmlPasswordLogWriter final : public PasswordLogWriter {
public:
    ~XmlPasswordLogWriter() override;

    // With `append` and an existing file that is not empty: parses it (refusing, unchanged, a
    // file that does not parse or has no root element), rewrites it once in our layout when it
    // is in another one, and opens it for records. A log whose end was cut off (a power cut while
    // a record was written: no end tag of the root) keeps every complete record: the damaged file
    // is kept beside it as "<name>.damaged" (or ".damaged.2", ...), a well-formed log with those
    // records takes its place, and a note says so. A new file gets its folder synced. Otherwise:
    // writes a new, empty log (declaration, `records` root, comment) into the file at `path`. All
    // of it under the lock of the log. New files get mode 0600. nullptr with `message` set on
    // failure. Every change goes through `io`, which must outlive the writer.
    static std::unique_ptr<XmlPasswordLogWriter>
    Open(const std::string& path, bool append, std::string& message, FileIo& io = SystemFileIo());

protected:
    bool LockFile(std::string& reason) override;
    void UnlockFile() noexcept override;
    bool PlaceRecords(const std::vector<PasswordRecord>& records,
                      std::vector<PasswordRecordPlace>& places, std::string& reason) override;
    bool WritePlaced(const std::vector<PasswordRecordPlace>& places, std::string& reason) override;
    bool RemoveRecords(std::uint64_t offset, const std::string& bytes,
                       std::string& reason) override;
    void CloseFile() noexcept override;
    int LockedDescriptor() const noexcept override { return m_fd; }
    std::string Tail() const override { return m_tail; }

private:
    XmlPasswordLogWriter(int fd, std::string path, std::string tail, FileIo& io);

    // Locks the file now at m_path, opening it anew when another run replaced it.
    bool LockCurrent(std::unique_ptr<FileLock>& lock, std::string& reason);
    // Under the lock: the file's size, with m_tail checked to be its end (re-read from the
    // file when another run changed it).
    bool FindTail(std::size_t& size, std::string& reason);

    int m_fd = -1;
    const std::string m_path;
    std::string m_tail; // the root's end tag line and anything printed after it
    bool m_closed = false;
    FileIo& m_io;
    std::unique_ptr<FileLock> m_lock; // held from LockFile to UnlockFile
};

} // namespace tessaril
