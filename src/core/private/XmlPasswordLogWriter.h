#pragma once
// The XML password log, kept complete on disk: each record goes in place of the closing tail of
// the root element and is followed by that tail again, so the file is well formed after every
// record and the cost of a record does not grow with the log.
//
// Layout (as TinyXML writes it): the declaration <?xml version="1.0" ?>; every element on a line
// of its own, indented by four spaces per level; an element holding only text on one line; the
// comment on its own line; every line ending in CR LF.

#include "core/PasswordLogWriter.h"

#include <memory>
#include <string>

namespace tessaril {

class XmlPasswordLogWriter final : public PasswordLogWriter {
public:
    ~XmlPasswordLogWriter() override;

    // With `append` and an existing file: parses it (refusing, unchanged, a file that does not
    // parse or has no root element), rewrites it once in our layout when it is in another one,
    // and opens it for records. Otherwise: replaces `path` with a new, empty log (declaration,
    // `records` root, comment). New files get mode 0600. nullptr with `message` set on failure.
    static std::unique_ptr<XmlPasswordLogWriter> Open(const std::string& path, bool append,
                                                      std::string& message);

protected:
    bool WriteRecord(const std::string& time_stamp, const std::string& output_path,
                     const std::string& open_password, const std::string& perms_password) override;
    void CloseFile() noexcept override;

private:
    XmlPasswordLogWriter(int fd, std::size_t size, std::string tail)
        : m_fd(fd), m_size(size), m_tail(std::move(tail)) {}

    int m_fd = -1;
    std::size_t m_size = 0; // bytes in the file, ending with m_tail
    std::string m_tail;     // the root's end tag line and anything printed after it
};

} // namespace tessaril
