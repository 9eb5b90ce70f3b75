// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/FileIo.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

// Every enumerator has a case; "?" is returned only for a value cast from an integer outside the
// enum.
const char* FileOpName(FileOp op) noexcept {
    switch (op) {
    case FileOp::Open:
        return "open";
    case FileOp::Write:
        return "write";
    case FileOp::Truncate:
        return "truncate";
    case FileOp::Chmod:
        return "chmod";
    case FileOp::Sync:
        return "sync";
    case FileOp::Rename:
        return "rename";
    case FileOp::Close:
        return "close";
    case FileOp::Unlink:
        return "unlink";
    }
    return "?";
}

namespace {

class RealFileIo final : public FileIo {
public:
    int Open(const std::string& path, int flags, mode_t mode) override {
        int fd;
        // The open is retried while a signal interrupts it (EINTR). O_CLOEXEC keeps the descriptor
        // from passing to programs started by exec.
        while ((fd = ::open(path.c_str(), flags | O_CLOEXEC, mode)) < 0 && errno == EINTR) {
        }
        return fd;
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        // This is a single write with no retry; WriteAll handles short and interrupted writes.
        return ::write(fd, data, size);
    }
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        return ::pwrite(fd, data, size, offset);
    }
    int Truncate(int fd, off_t size) override { return ::ftruncate(fd, size); }
    int ChangeMode(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int Sync(int fd) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return -1;
        }
        // A pipe or device is not a regular file and succeeds without fsync.
        return S_ISREG(st.st_mode) ? ::fsync(fd) : 0;
    }
    int SyncFolder(const std::string& folder) override {
        // An empty folder stands for the working folder, as for a path that names no folder.
        const int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        const int rc = ::fsync(fd);
        // errno is saved because close may overwrite it, so the caller sees the reason fsync
        // failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        // Some file systems cannot sync a folder at all; their entries are as durable as they get.
        return rc != 0 && (errno == EINVAL || errno == ENOTSUP) ? 0 : rc;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str());
    }
    int RenameNoReplace(const std::string& from, const std::string& to) override {
        // With RENAME_NOREPLACE the call fails with EEXIST when `to` is taken. EINVAL or ENOSYS
        // means the file system or kernel lacks the flag, which leads to the link fallback.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return -1;
        }
        // A file system without the no-replace rename: a hard link never replaces either.
        if (::link(from.c_str(), to.c_str()) != 0) {
            return -1;
        }
        ::unlink(from.c_str());
        return 0;
    }
    int Close(int fd) override { return ::close(fd); }
    int Unlink(const std::string& path) override { return ::unlink(path.c_str()); }
};

} // namespace

FileIo& SystemFileIo() noexcept {
    // The function-local static is constructed on the first call and then shared by every caller.
    static RealFileIo io;
    return io;
}

bool WriteAll(FileIo& io, int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // A short write advances p and shrinks size, so the next call writes the rest. For
        // example, 1024 bytes with 600 written leaves 424 for the next call.
        const ssize_t n = io.Write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write of 0 bytes with bytes still to go would loop forever, so it becomes a failure
        // with EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAllAt(FileIo& io, int fd, const std::string& data, off_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        // The offset grows with `done`, so each retry writes the remaining bytes at their own
        // place, independent of the descriptor's current offset.
        const ssize_t n = io.WriteAt(fd, data.data() + done, data.size() - done,
                                     offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tessaril
