// SPDX-License-Identifier: AGPL-3.0-or-later
#include "FaultyFileIo.h"

#include <cerrno>

namespace tessaril::test {

// Clearing the armed counts makes `nth` count from this call on, and clearing the fired flag lets
// Fired report only this fault; the totals and the trace are kept.
void FaultyFileIo::Arm(FileOp op, int nth, int error, bool sticky) {
    std::lock_guard lock(m_mutex);
    m_op = op;
    m_nth = nth;
    m_error = error;
    m_sticky = sticky;
    m_fired = false;
    m_armed_counts.clear();
}

// Inject checks the follow-up only once the fired flag is set, and resets it on use, so it fails
// at most one call.
void FaultyFileIo::ArmFollowUp(FileOp op, const std::string& path_end, int error) {
    std::lock_guard lock(m_mutex);
    m_follow_op = op;
    m_follow_path = path_end;
    m_follow_error = error;
}

// The fired flag is left as it is, so Fired still reports a fault injected before.
void FaultyFileIo::Disarm() {
    std::lock_guard lock(m_mutex);
    m_op.reset();
    m_follow_op.reset();
}

bool FaultyFileIo::Fired() const {
    std::lock_guard lock(m_mutex);
    return m_fired;
}

int FaultyFileIo::Count(FileOp op) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(static_cast<int>(op));
    return it == m_counts.end() ? 0 : it->second;
}

std::vector<FaultyFileIo::Event> FaultyFileIo::Trace() const {
    std::lock_guard lock(m_mutex);
    return m_trace;
}

// The armed fault, its fired flag and the paths of open descriptors survive, so descriptors opened
// before a Reset still name their paths.
void FaultyFileIo::Reset() {
    std::lock_guard lock(m_mutex);
    m_counts.clear();
    m_armed_counts.clear();
    m_trace.clear();
}

// Callers hold m_mutex; an unknown descriptor gives an empty path.
std::string FaultyFileIo::PathOf(int fd) const {
    const auto it = m_paths.find(fd);
    return it == m_paths.end() ? std::string() : it->second;
}

bool FaultyFileIo::Inject(FileOp op, const std::string& path, const std::string& to) {
    std::lock_guard lock(m_mutex);
    // Counted before any fault is decided, so Count includes calls that were then failed.
    ++m_counts[static_cast<int>(op)];
    // Checked before the armed fault and without advancing its count; comparing the optional with
    // `op` is false while no follow-up is armed.
    if (m_fired && m_follow_op == op && path.ends_with(m_follow_path)) {
        m_follow_op.reset();
        m_trace.push_back(Event{op, path, to, false, true, {}});
        errno = m_follow_error;
        return true;
    }
    if (m_op != op) {
        return false;
    }
    // Example: Arm(Write, 2, e) fails the second write only, and with sticky every write after it
    // too; with nth 0 a sticky fault fails every call and a plain one none.
    const int n = ++m_armed_counts[static_cast<int>(op)];
    if (n != m_nth && !(m_sticky && n > m_nth)) {
        return false;
    }
    m_fired = true;
    m_trace.push_back(Event{op, path, to, false, true, {}});
    errno = m_error;
    return true;
}

void FaultyFileIo::Record(FileOp op, const std::string& path, const std::string& to, bool ok,
                          std::string data) {
    // Saved first so the caller sees the error of the system call, not one left behind by locking
    // or by growing the trace.
    const int error = errno;
    std::lock_guard lock(m_mutex);
    m_trace.push_back(Event{op, path, to, ok, false, std::move(data)});
    errno = error;
}

int FaultyFileIo::Open(const std::string& path, int flags, mode_t mode) {
    if (Inject(FileOp::Open, path)) {
        return -1;
    }
    const int fd = SystemFileIo().Open(path, flags, mode);
    const int error = errno;
    {
        std::lock_guard lock(m_mutex);
        if (fd >= 0) {
            // Later calls on this descriptor take this path for their events and for matching a
            // follow-up.
            m_paths[fd] = path;
        }
    }
    errno = error;
    Record(FileOp::Open, path, {}, fd >= 0);
    return fd;
}

ssize_t FaultyFileIo::Write(int fd, const void* data, std::size_t size) {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        path = PathOf(fd);
    }
    if (Inject(FileOp::Write, path)) {
        return -1;
    }
    const ssize_t n = SystemFileIo().Write(fd, data, size);
    // Only the bytes the system reported written are kept, so a short write records its prefix and
    // a failed one no data.
    Record(FileOp::Write, path, {}, n >= 0,
           n > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(n))
                 : std::string());
    return n;
}

ssize_t FaultyFileIo::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        path = PathOf(fd);
    }
    // Positional writes count as FileOp::Write too, so an armed write fault counts both kinds
    // together.
    if (Inject(FileOp::Write, path)) {
        return -1;
    }
    const ssize_t n = SystemFileIo().WriteAt(fd, data, size, offset);
    Record(FileOp::Write, path, {}, n >= 0,
           n > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(n))
                 : std::string());
    return n;
}

int FaultyFileIo::Truncate(int fd, off_t size) {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        path = PathOf(fd);
    }
    if (Inject(FileOp::Truncate, path)) {
        return -1;
    }
    const int rc = SystemFileIo().Truncate(fd, size);
    Record(FileOp::Truncate, path, {}, rc == 0);
    return rc;
}

int FaultyFileIo::ChangeMode(int fd, mode_t mode) {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        path = PathOf(fd);
    }
    if (Inject(FileOp::Chmod, path)) {
        return -1;
    }
    const int rc = SystemFileIo().ChangeMode(fd, mode);
    Record(FileOp::Chmod, path, {}, rc == 0);
    return rc;
}

int FaultyFileIo::Sync(int fd) {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        path = PathOf(fd);
    }
    if (Inject(FileOp::Sync, path)) {
        return -1;
    }
    const int rc = SystemFileIo().Sync(fd);
    Record(FileOp::Sync, path, {}, rc == 0);
    return rc;
}

int FaultyFileIo::SyncFolder(const std::string& folder) {
    // Folder syncs share the FileOp::Sync count with descriptor syncs, with the folder as the
    // event's path.
    if (Inject(FileOp::Sync, folder)) {
        return -1;
    }
    const int rc = SystemFileIo().SyncFolder(folder);
    Record(FileOp::Sync, folder, {}, rc == 0);
    return rc;
}

int FaultyFileIo::Rename(const std::string& from, const std::string& to) {
    // Both rename kinds share FileOp::Rename; the event's path is the source and `to` the target.
    if (Inject(FileOp::Rename, from, to)) {
        return -1;
    }
    const int rc = SystemFileIo().Rename(from, to);
    Record(FileOp::Rename, from, to, rc == 0);
    return rc;
}

int FaultyFileIo::RenameNoReplace(const std::string& from, const std::string& to) {
    if (Inject(FileOp::Rename, from, to)) {
        return -1;
    }
    const int rc = SystemFileIo().RenameNoReplace(from, to);
    Record(FileOp::Rename, from, to, rc == 0);
    return rc;
}

int FaultyFileIo::Close(int fd) {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        path = PathOf(fd);
        // Forgotten before the fault is decided, since the descriptor is released either way.
        m_paths.erase(fd);
    }
    // A failing close still releases the descriptor, as close(2) does.
    const bool fail = Inject(FileOp::Close, path);
    // Kept because the real close below may overwrite errno.
    const int error = errno;
    const int rc = SystemFileIo().Close(fd);
    // An injected close leaves only its injected event in the trace; the real close's result is
    // dropped.
    if (fail) {
        errno = error;
        return -1;
    }
    Record(FileOp::Close, path, {}, rc == 0);
    return rc;
}

int FaultyFileIo::Unlink(const std::string& path) {
    if (Inject(FileOp::Unlink, path)) {
        return -1;
    }
    const int rc = SystemFileIo().Unlink(path);
    Record(FileOp::Unlink, path, {}, rc == 0);
    return rc;
}

} // namespace tessaril::test
