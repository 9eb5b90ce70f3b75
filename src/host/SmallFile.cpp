// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SmallFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaril {

// Reads a whole regular file of at most kInMemoryLimit bytes in one go; nullopt when it cannot be
// opened, is not a regular file, is too large, a read fails or it grew while being read.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::uint64_t>(info.st_size) <= kInMemoryLimit) {
        std::string data(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            // A read interrupted by a signal is retried instead of counting as a failure.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0) {
                break; // shortened meanwhile: parse what is there, as from the file
            }
            done += static_cast<std::size_t>(got);
        }
        // A file that grew meanwhile is parsed from the file instead.
        char more = 0;
        // The extra one-byte read must report end of file; if it returns a byte, the file grew and
        // contents stays empty.
        if (!failed && done == data.size() && ::read(fd, &more, 1) == 0) {
            contents = std::move(data);
        } else if (!failed && done < data.size()) {
            data.resize(done);
            contents = std::move(data);
        }
    }
    ::close(fd);
    return contents;
}

} // namespace tessaril
