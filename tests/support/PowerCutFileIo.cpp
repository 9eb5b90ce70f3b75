// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PowerCutFileIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril::test {

namespace {

namespace fs = std::filesystem;

// Model keys are compared as strings, so paths are first made lexical: "a/./b//c" and "a/b/c" give
// the same key, and "a/b/" becomes "a/b". The root "/" keeps its slash because it has no relative
// part.
std::string Normal(const std::string& path) {
    fs::path p = fs::path(path).lexically_normal();
    if (p.has_relative_path() && p.filename().empty()) {
        p = p.parent_path(); // "a/b/" names the folder "a/b"
    }
    return p.string();
}

// A bare name such as "x" gives the empty folder; SyncFolder("") opens "." and publishes the
// changes filed under that empty name.
std::string FolderOf(const std::string& normal_path) {
    return fs::path(normal_path).parent_path().string();
}

// lstat does not follow links, so a symbolic link, a folder or a missing path gives nullopt. Only
// a regular file's bytes are read.
std::optional<std::string> ReadRegular(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

// One op-based cut is kept at a time, so this replaces an earlier CutBefore or CutAfter. A
// CutBeforeCall is separate, and Off checks both.
void PowerCutFileIo::CutBefore(FileOp op, int nth) {
    std::lock_guard lock(m_mutex);
    m_cut_op = op;
    m_cut_nth = nth;
    m_cut_after = false;
}

void PowerCutFileIo::CutAfter(FileOp op, int nth) {
    std::lock_guard lock(m_mutex);
    m_cut_op = op;
    m_cut_nth = nth;
    m_cut_after = true;
}

void PowerCutFileIo::CutBeforeCall(int nth) {
    std::lock_guard lock(m_mutex);
    m_cut_call = nth;
}

bool PowerCutFileIo::WasCut() const {
    std::lock_guard lock(m_mutex);
    return m_cut;
}

int PowerCutFileIo::Count(FileOp op) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(static_cast<int>(op));
    return it == m_counts.end() ? 0 : it->second;
}

int PowerCutFileIo::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Callers hold m_mutex. The call is counted before the test, so the cutting call counts too. After
// CutBefore(FileOp::Write, 2), the first write passes with n 1, and the second gets n 2, freezes
// and fails, so Count(Write) reads 2. Once the power is cut, nothing more is counted.
bool PowerCutFileIo::Off(FileOp op) {
    if (m_cut) {
        errno = EIO;
        return true;
    }
    ++m_calls;
    const int n = ++m_counts[static_cast<int>(op)];
    if ((m_cut_call > 0 && m_calls == m_cut_call) ||
        (!m_cut_after && m_cut_op == op && n == m_cut_nth)) {
        Freeze();
        errno = EIO;
        return true;
    }
    return false;
}

void PowerCutFileIo::Done(FileOp op) {
    // Uses the count that Off just raised, so the nth call itself completes and returns its real
    // result, and only later calls fail. errno is kept across Freeze so the caller sees the real
    // call's error.
    if (m_cut_after && m_cut_op == op && m_counts[static_cast<int>(op)] == m_cut_nth) {
        const int error = errno;
        Freeze();
        errno = error;
    }
}

// The first sighting of a name treats what the real file holds now as already synced, in both the
// live and the on-disk view. Later calls leave the entry alone, so content written since then is
// never taken for synced.
void PowerCutFileIo::Know(const std::string& path) {
    if (m_live.contains(path) || m_on_disk.contains(path)) {
        return;
    }
    const std::optional<std::string> content = ReadRegular(path);
    if (!content) {
        m_live[path] = std::nullopt;
        m_on_disk[path] = std::nullopt;
        return;
    }
    const int id = m_next_id++;
    m_files[id].on_disk = *content;
    m_live[path] = id;
    m_on_disk[path] = id;
}

// A truncation sets the size, padding with zero bytes when it grows. A write past the end fills
// the gap with zeros first: "ab" with "xy" at offset 4 becomes "ab\0\0xy".
void PowerCutFileIo::Apply(std::string& content, const Change& change) {
    const auto at = static_cast<std::size_t>(change.offset);
    if (change.truncate) {
        content.resize(at, '\0');
        return;
    }
    if (content.size() < at + change.data.size()) {
        content.resize(at + change.data.size(), '\0');
    }
    std::copy(change.data.begin(), change.data.end(), content.begin() + static_cast<long>(at));
}

void PowerCutFileIo::Freeze() {
    m_cut = true;
    // Each file keeps none, all, or a first part of its unsynced changes, the last one perhaps
    // torn at any byte.
    std::map<int, std::string> contents;
    for (auto& [id, file] : m_files) {
        std::string content = file.on_disk;
        const std::size_t count = file.pending.size();
        std::size_t keep = 0;
        // Each file draws on its own, one third each: keep nothing, keep everything, or keep the
        // first 1 to count changes.
        switch (m_random() % 3) {
        case 0:
            keep = 0;
            break;
        case 1:
            keep = count;
            break;
        default:
            keep = count == 0 ? 0 : 1 + m_random() % count;
            break;
        }
        for (std::size_t i = 0; i < keep; ++i) {
            Change change = file.pending[i];
            // Only the last kept change may be torn, and only if it is a write of at least two
            // bytes. A 10-byte write then keeps 1 to 9 of its bytes, on a coin toss.
            if (i + 1 == keep && !change.truncate && change.data.size() > 1 && m_random() % 2) {
                change.data.resize(1 + m_random() % (change.data.size() - 1));
            }
            Apply(content, change);
        }
        contents[id] = std::move(content);
    }
    // The folders keep none or the first few of their unsynced name changes, in order.
    std::map<std::string, std::optional<int>> names = m_on_disk;
    const std::size_t count = m_name_changes.size();
    // Half the time no name change survives. Otherwise a prefix of 0 to count changes does, so a
    // later change never lands without the earlier ones.
    const std::size_t keep = m_random() % 2 == 0 || count == 0 ? 0 : m_random() % (count + 1);
    for (std::size_t i = 0; i < keep; ++i) {
        for (const auto& [name, id] : m_name_changes[i].names) {
            names[name] = id;
        }
    }
    // Names the program created that never reached the synced names get no file, so Materialise
    // removes them. emplace leaves names that are already set untouched.
    for (const auto& [name, id] : m_live) {
        names.emplace(name, std::nullopt); // created and never synced
    }
    for (const auto& [name, id] : names) {
        m_survivors[name] = id ? std::optional<std::string>(contents[*id]) : std::nullopt;
    }
}

void PowerCutFileIo::Materialise() {
    std::lock_guard lock(m_mutex);
    if (!m_cut) {
        return;
    }
    for (const auto& [name, content] : m_survivors) {
        struct stat st {};
        const bool there = ::lstat(name.c_str(), &st) == 0;
        // A name with no file loses whatever is there, unless it is a folder, which is left.
        if (!content) {
            if (there && !S_ISDIR(st.st_mode)) {
                ::unlink(name.c_str());
            }
            continue;
        }
        if (there && !S_ISREG(st.st_mode)) {
            continue;
        }
        // An existing file keeps its permission bits and a new one gets 0600. O_TRUNC makes the
        // drawn bytes the whole content.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                              there ? st.st_mode & 07777 : 0600);
        if (fd < 0) {
            continue;
        }
        std::size_t done = 0;
        while (done < content->size()) {
            const ssize_t n = ::write(fd, content->data() + done, content->size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
}

int PowerCutFileIo::Open(const std::string& path, int flags, mode_t mode) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Open)) {
        return -1;
    }
    const std::string name = Normal(path);
    // Know runs before the real open, so with O_TRUNC the old content is still what gets recorded
    // as on disk.
    Know(name);
    const int fd = SystemFileIo().Open(path, flags, mode);
    // errno is saved at once, because fstat and the bookkeeping may change it, and it is restored
    // before returning.
    const int error = errno;
    if (fd >= 0) {
        struct stat st {};
        // Only regular files get a model file and a tracked descriptor. Folders and other kinds
        // pass through unrecorded.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            std::optional<int>& id = m_live[name];
            if (!id) {
                // A new file: empty on the disk, and its name waits for a sync of its folder.
                id = m_next_id++;
                m_files[*id];
                m_name_changes.push_back({{{name, id}}, {FolderOf(name)}});
            }
            if (flags & O_TRUNC) {
                // Only pending: until a Sync, a cut may still bring back the old content.
                m_files[*id].pending.push_back({true, 0, {}});
            }
            m_descriptors[fd] = *id;
        }
    }
    Done(FileOp::Open);
    errno = error;
    return fd;
}

ssize_t PowerCutFileIo::Write(int fd, const void* data, std::size_t size) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Write)) {
        return -1;
    }
    const ssize_t n = SystemFileIo().Write(fd, data, size);
    const int error = errno;
    const auto it = m_descriptors.find(fd);
    if (n > 0 && it != m_descriptors.end()) {
        // The offset comes from the position after the write: position 100 after 20 bytes gives a
        // change at 80. Only the n bytes actually written are recorded.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        m_files[it->second].pending.push_back(
            {false, end - n, std::string(static_cast<const char*>(data), static_cast<size_t>(n))});
    }
    Done(FileOp::Write);
    errno = error;
    return n;
}

ssize_t PowerCutFileIo::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Write)) {
        return -1;
    }
    const ssize_t n = SystemFileIo().WriteAt(fd, data, size, offset);
    const int error = errno;
    const auto it = m_descriptors.find(fd);
    if (n > 0 && it != m_descriptors.end()) {
        m_files[it->second].pending.push_back(
            {false, offset, std::string(static_cast<const char*>(data), static_cast<size_t>(n))});
    }
    Done(FileOp::Write);
    errno = error;
    return n;
}

int PowerCutFileIo::Truncate(int fd, off_t size) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Truncate)) {
        return -1;
    }
    const int rc = SystemFileIo().Truncate(fd, size);
    const int error = errno;
    const auto it = m_descriptors.find(fd);
    if (rc == 0 && it != m_descriptors.end()) {
        m_files[it->second].pending.push_back({true, size, {}});
    }
    Done(FileOp::Truncate);
    errno = error;
    return rc;
}

int PowerCutFileIo::ChangeMode(int fd, mode_t mode) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Chmod)) {
        return -1;
    }
    // Modes are not modelled: the call is only counted and can be cut, and Materialise keeps the
    // real file's mode.
    const int rc = SystemFileIo().ChangeMode(fd, mode);
    const int error = errno;
    Done(FileOp::Chmod);
    errno = error;
    return rc;
}

int PowerCutFileIo::Sync(int fd) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Sync)) {
        return -1;
    }
    // The model is the disk: the real file system need not wait for its own.
    struct stat st {};
    // fstat only checks that fd is valid, so a bad descriptor fails with its real errno. No real
    // flush is made.
    const int rc = ::fstat(fd, &st);
    const int error = errno;
    const auto it = m_descriptors.find(fd);
    if (rc == 0 && it != m_descriptors.end()) {
        File& file = m_files[it->second];
        // Pending changes reach the model's disk in order. Names are untouched: a new file's name
        // still waits for a SyncFolder.
        for (const Change& change : file.pending) {
            Apply(file.on_disk, change);
        }
        file.pending.clear();
    }
    Done(FileOp::Sync);
    errno = error;
    return rc;
}

int PowerCutFileIo::SyncFolder(const std::string& folder) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Sync)) {
        return -1;
    }
    // Opening the folder checks that it exists as a folder. On failure the call returns -1 with
    // open's errno.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int rc = fd < 0 ? -1 : 0;
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (rc == 0) {
        const std::string name = Normal(folder);
        std::vector<NameChange> left;
        // Each pending change that lists this folder is published whole, and the others stay in
        // order. A rename from a/x to b/y lists both folders, so syncing either one sets b/y and
        // removes a/x together.
        for (NameChange& change : m_name_changes) {
            if (std::find(change.folders.begin(), change.folders.end(), name) ==
                change.folders.end()) {
                left.push_back(std::move(change));
                continue;
            }
            for (const auto& [entry, id] : change.names) {
                m_on_disk[entry] = id;
            }
        }
        m_name_changes = std::move(left);
    }
    Done(FileOp::Sync);
    errno = error;
    return rc;
}

int PowerCutFileIo::Rename(const std::string& from, const std::string& to) {
    return RenameEntry(from, to, true);
}

int PowerCutFileIo::RenameNoReplace(const std::string& from, const std::string& to) {
    return RenameEntry(from, to, false);
}

int PowerCutFileIo::RenameEntry(const std::string& from, const std::string& to, bool replace) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Rename)) {
        return -1;
    }
    const std::string source = Normal(from);
    const std::string target = Normal(to);
    // Both names are made known before the real rename, so a file that the rename replaces is
    // recorded with its on-disk content.
    Know(source);
    Know(target);
    const int rc =
        replace ? SystemFileIo().Rename(from, to) : SystemFileIo().RenameNoReplace(from, to);
    const int error = errno;
    if (rc == 0) {
        // The target takes the source's file id, or none. Open descriptors keep that id, so later
        // writes follow the file.
        const std::optional<int> id = m_live[source];
        m_live[target] = id;
        m_live[source] = std::nullopt;
        // One change holds both names and both folders, so after a cut either both names are
        // updated or neither is.
        m_name_changes.push_back(
            {{{target, id}, {source, std::nullopt}}, {FolderOf(source), FolderOf(target)}});
    }
    Done(FileOp::Rename);
    errno = error;
    return rc;
}

int PowerCutFileIo::Close(int fd) {
    std::lock_guard lock(m_mutex);
    m_descriptors.erase(fd);
    // The descriptor is released with or without power: the program's locks go with it.
    const bool off = Off(FileOp::Close);
    const int rc = SystemFileIo().Close(fd);
    // A cut Close still closes the real descriptor, then reports EIO.
    if (off) {
        errno = EIO;
        return -1;
    }
    Done(FileOp::Close);
    return rc;
}

int PowerCutFileIo::Unlink(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (Off(FileOp::Unlink)) {
        return -1;
    }
    const std::string name = Normal(path);
    // Know runs first, so an unlinked file that existed is recorded with its current content as on
    // disk.
    Know(name);
    const int rc = SystemFileIo().Unlink(path);
    const int error = errno;
    if (rc == 0) {
        // The file's data stays in m_files for descriptors still open. The on-disk name keeps the
        // file until its folder is synced, so a cut can bring the name back.
        m_live[name] = std::nullopt;
        m_name_changes.push_back({{{name, std::nullopt}}, {FolderOf(name)}});
    }
    Done(FileOp::Unlink);
    errno = error;
    return rc;
}

} // namespace tessaril::test
