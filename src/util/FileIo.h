// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Every change the program makes to the file system goes through one interface: creating and
// opening files for writing, writing, truncating, syncing files and folders, renaming (also
// without replacing), closing and removing. Reads, status queries and locks go to the system
// directly: they change nothing on disk.
//
// The real implementation (SystemFileIo) is a thin layer over the system calls. Tests put in
// one that fails a chosen call or records the order of the calls, so that the program's
// handling of a full disk, a failing sync or a refused rename can be checked at every point.
//
// Every operation has the shape of its system call: a result of -1 means failure, with errno
// set to the reason. None of them throws.

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace tessaril {

// The kinds of operations, for tests that count or fail them.
enum class FileOp {
    Open,     // Open
    Write,    // Write, WriteAt
    Truncate, // Truncate
    Chmod,    // ChangeMode
    Sync,     // Sync, SyncFolder
    Rename,   // Rename, RenameNoReplace
    Close,    // Close
    Unlink,   // Unlink
};

// The name of a kind ("open", "write", ...), for messages of tests. Does not throw.
const char* FileOpName(FileOp op) noexcept;

class FileIo {
public:
    virtual ~FileIo() = default;

    // open(2) with O_CLOEXEC added: a descriptor, or -1.
    virtual int Open(const std::string& path, int flags, mode_t mode = 0) = 0;
    // write(2): the bytes written (maybe fewer than `size`), or -1.
    virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
    // pwrite(2): the bytes written at `offset`, or -1.
    virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) = 0;
    // ftruncate(2): 0 or -1.
    virtual int Truncate(int fd, off_t size) = 0;
    // fchmod(2): 0 or -1.
    virtual int ChangeMode(int fd, mode_t mode) = 0;
    // fsync(2) of a regular file; anything else (a pipe, a device) has nothing to sync and
    // succeeds. 0 or -1.
    virtual int Sync(int fd) = 0;
    // Makes the entries of `folder` (names created, renamed or removed in it) durable: opens
    // the folder, fsync(2), closes it. 0 or -1.
    virtual int SyncFolder(const std::string& folder) = 0;
    // rename(2), replacing whatever is at `to`: 0 or -1.
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    // Renames `from` to `to` only when nothing is at `to` (renameat2 with RENAME_NOREPLACE, or
    // a hard link and an unlink where the file system lacks it). -1 with errno EEXIST when the
    // name is taken; the file then stays at `from`.
    virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
    // close(2): 0 or -1; the descriptor is released either way.
    virtual int Close(int fd) = 0;
    // unlink(2): 0 or -1.
    virtual int Unlink(const std::string& path) = 0;
};

// The real file system. It holds no state; the reference stays valid for the whole program.
// Does not throw.
FileIo& SystemFileIo() noexcept;

// Writes all of `size` bytes at the current offset, retrying short and interrupted writes.
// False with errno set on failure (EIO when the system wrote nothing). Does not throw.
bool WriteAll(FileIo& io, int fd, const void* data, std::size_t size);

// Writes all of `data` at `offset` (pwrite), retrying short and interrupted writes. False with
// errno set on failure. Does not throw.
bool WriteAllAt(FileIo& io, int fd, const std::string& data, off_t offset);

} // namespace tessaril
