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

#include "core/PasswordLogWriter.h"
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
    // is in another one, and opens it for records. Otherwise: writes a new, empty log
    // (declaration, `records` root, comment) into the file at `path`. All of it under the lock
    // of the log. New files get mode 0600. nullptr with `message` set on failure. Every change
    // goes through `io`, which must outlive the writer.
    static std::unique_ptr<XmlPasswordLogWriter>
    Open(const std::string& path, bool append, std::string& message, FileIo& io = SystemFileIo());

protected:
    bool WriteRecord(const std::string& time_stamp, const std::string& output_path,
                     const std::string& open_password, const std::string& perms_password,
                     PasswordRecordPlace& place, std::string& reason) override;
    bool RemoveRecord(const PasswordRecordPlace& place) override;
    void CloseFile() noexcept override;

private:
    XmlPasswordLogWriter(int fd, std::string path, std::string tail, FileIo& io)
        : m_fd(fd), m_path(std::move(path)), m_tail(std::move(tail)), m_io(io) {}

    // Locks the file now at m_path, opening it anew when another run replaced it.
    bool LockCurrent(std::unique_ptr<FileLock>& lock, std::string& reason);
    // Under the lock: the file's size, with m_tail checked to be its end (re-read from the
    // file when another run changed it).
    bool FindTail(std::size_t& size, std::string& reason);

    int m_fd = -1;
    std::string m_path;
    std::string m_tail; // the root's end tag line and anything printed after it
    bool m_closed = false;
    FileIo& m_io;
};

} // namespace tessaril
