// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Helpers of the password log writers: a lock on the log file itself that other processes
// appending to the same log respect, and the checks around it.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "util/FileIo.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

// Holds an exclusive lock (flock) on an open file for one append; released on destruction.
// Every process that appends to a log takes it, so records of two runs never mix.
class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {
        int rc;
        while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        m_locked = rc == 0;
        if (!m_locked) {
            m_errno = errno;
        }
    }
    ~FileLock() {
        if (m_locked) {
            ::flock(m_fd, LOCK_UN);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_locked; }
    int error() const { return m_errno; }

private:
    int m_fd;
    bool m_locked = false;
    int m_errno = 0;
};

// Pushes the file to the disk. Devices and pipes have nothing to sync. False with errno set.
inline bool SyncFile(FileIo& io, int fd) {
    return io.Sync(fd) == 0;
}

// Whether `path` still names the file open as `fd` (another process may have put a new file in
// its place since it was opened).
inline bool StillAtPath(int fd, const std::string& path) {
    struct stat held {
    }, now{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// Reads `size` bytes at `offset` into `bytes`; false when they cannot all be read.
inline bool ReadAllAt(int fd, std::string& bytes, std::size_t size, off_t offset) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The system's text for an errno value.
inline std::string SystemText(int error) {
    return std::strerror(error);
}

} // namespace tessaril
