// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaril {

namespace {

// Marker between the final name and the random letters. IsCurrentScheme, CreateTemporaryBeside and
// RemoveStaleTemporaryFiles all build or match names with it, so changing it leaves files of the
// old form unmatched by the sweep.
constexpr std::string_view kMark = ".tmp-";
// 36 characters. sizeof counts the terminating NUL, so the distribution in CreateTemporaryBeside
// picks indexes 0 to sizeof - 2, that is 0 to 35.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 8;
// Long names are cut so that the temporary name stays well inside the 255-byte limit.
constexpr std::size_t kMaxStem = 200;

// False on empty text, so an empty part (as in "1--2") never passes as a number, and an empty tail
// never passes as random letters.
bool AllOf(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// "." + name + ".tmp-" + 8 letters or digits.
bool IsCurrentScheme(std::string_view name) {
    // tail is 5 + 8 = 13, and the minimum of 2 + 13 = 15 bytes requires the leading dot and at
    // least one byte of name: ".a.tmp-k3x9q0zz" is the shortest match.
    const std::size_t tail = kMark.size() + kRandomLetters;
    return name.size() >= 2 + tail && name.front() == '.' &&
           name.substr(name.size() - tail, kMark.size()) == kMark &&
           AllOf(name.substr(name.size() - kRandomLetters), std::string_view(kLetters));
}

// ".tessaril-" + three hexadecimal numbers joined by "-" + ".tmp": the settings and table files
// of earlier versions.
bool IsEarlierScheme(std::string_view name) {
    constexpr std::string_view head = ".tessaril-";
    constexpr std::string_view end = ".tmp";
    // The minimum of 10 + 4 + 5 = 19 bytes fits three one-digit numbers and their two dashes.
    if (name.size() < head.size() + end.size() + 5 || name.substr(0, head.size()) != head ||
        name.substr(name.size() - end.size()) != end) {
        return false;
    }
    // The part between head and end is split at each dash, and every piece must be non-empty
    // lowercase hexadecimal: "1f-2-a" gives three parts and passes, "1f-2" gives two and fails,
    // "1f-G-a" fails at its second part.
    std::string_view middle = name.substr(head.size(), name.size() - head.size() - end.size());
    int parts = 0;
    while (true) {
        const std::size_t dash = middle.find('-');
        if (!AllOf(middle.substr(0, dash), "0123456789abcdef")) {
            return false;
        }
        ++parts;
        // The last piece has no dash after it; substr(0, npos) above already checked the rest of
        // the text.
        if (dash == std::string_view::npos) {
            break;
        }
        middle.remove_prefix(dash + 1);
    }
    return parts == 3;
}

// The part after the last slash; the whole path when there is none, and empty when the path ends
// with a slash.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at a UTF-8 character boundary.
std::string CutName(std::string name) {
    if (name.size() <= kMaxStem) {
        return name;
    }
    std::size_t cut = kMaxStem;
    // Steps back while the byte at cut is a UTF-8 continuation byte (10xxxxxx), so resize keeps
    // only whole characters. A 3-byte character starting at byte 199 has continuation bytes at 200
    // and 201; cut goes from 200 to 199 and 199 bytes remain.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    name.resize(cut);
    return name;
}

} // namespace

// "out/a.pdf" gives "out", "/a.pdf" gives "/", "a.pdf" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsTemporaryFileName(std::string_view file_name) noexcept {
    return IsCurrentScheme(file_name) || IsEarlierScheme(file_name);
}

int CreateTemporaryBeside(FileIo& io, const std::string& final_path, mode_t mode,
                          std::string& temp_path) {
    const std::size_t slash = final_path.find_last_of('/');
    // Keeps the folder with its slash: "out/report.pdf" gives the prefix "out/.report.pdf.tmp-".
    const std::string prefix =
        (slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1)) + "." +
        CutName(FileNameOf(final_path)) + std::string(kMark);
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    // O_EXCL makes Open fail with EEXIST when the name is already taken, and another name is then
    // tried. Any other error stops at once, with errno saved around the clear so the caller sees
    // the error of Open.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = prefix;
        for (std::size_t i = 0; i < kRandomLetters; ++i) {
            temp_path += kLetters[pick(random)];
        }
        const int fd = io.Open(temp_path, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            const int error = errno;
            temp_path.clear();
            errno = error;
            return -1;
        }
        // Locked before anybody else can take it for a leftover; one that was removed in the
        // moment between is given up for another name.
        struct stat st {};
        // A link count of 0 means the name was removed after the open but before the lock was
        // taken. The descriptor is then closed and a new name tried.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            return fd;
        }
        io.Close(fd);
    }
    // All 100 names were taken or lost, so EEXIST is reported.
    temp_path.clear();
    errno = EEXIST;
    return -1;
}

int RemoveStaleTemporaryFiles(FileIo& io, const std::string& folder, const std::string& only_for) {
    // Without only_for the prefix is empty, and starts_with("") holds for every name.
    const std::string prefix =
        only_for.empty() ? std::string() : "." + CutName(only_for) + std::string(kMark);
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    // The error_code forms never throw: an unreadable folder yields no entries, and iteration
    // stops at the first error. An empty folder means the current one.
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // With only_for, only current-scheme names of that final name are swept; names of the
        // earlier scheme are left alone. Without it, names of both schemes are swept.
        if (!IsTemporaryFileName(name) || !name.starts_with(prefix) ||
            (!prefix.empty() && !IsCurrentScheme(name))) {
            continue;
        }
        const std::string path = it->path().string();
        // O_NOFOLLOW makes the open fail on a symbolic link, so a link is never followed.
        // O_NONBLOCK keeps a FIFO from blocking the open; the S_ISREG check then rejects it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // LOCK_NB fails at once while a writer still holds its lock. Comparing the device and
        // inode from lstat with those of the open descriptor rejects a file that was put at the
        // name after the open.
        struct stat held {
        }, now{};
        // Only a regular file that nobody holds, and still the one at that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            now.st_dev == held.st_dev && now.st_ino == held.st_ino && io.Unlink(path) == 0) {
            // Counted only when the unlink succeeds; closing the descriptor afterwards releases
            // the lock.
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

AtomicFile::~AtomicFile() {
    Discard();
}

// The earlier file is discarded first, so one AtomicFile holds at most one temporary file.
// m_final_path is set only once the temporary file exists.
bool AtomicFile::Create(const std::string& final_path, mode_t mode) {
    Discard();
    m_fd = CreateTemporaryBeside(m_io, final_path, mode, m_temp_path);
    if (m_fd < 0) {
        return false;
    }
    m_final_path = final_path;
    return true;
}

// After a failed write the file is discarded, so later Write or Commit calls fail with EBADF.
// errno is the one from WriteAll.
bool AtomicFile::Write(std::string_view bytes) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!WriteAll(m_io, m_fd, bytes.data(), bytes.size())) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    return true;
}

bool AtomicFile::Publish() {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // The content is synced before the rename, so the final name never points at unsynced data.
    // When either step fails, the file still stands at its temporary name and Discard removes it.
    if (m_io.Sync(m_fd) != 0 || m_io.Rename(m_temp_path, m_final_path) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    // The temporary name no longer exists, and clearing it keeps any later Discard from unlinking
    // a path by that name.
    m_temp_path.clear();
    if (m_io.SyncFolder(FolderOf(m_final_path)) != 0) {
        const int error = errno;
        m_io.Close(std::exchange(m_fd, -1));
        errno = error;
        return false;
    }
    return true;
}

bool AtomicFile::Commit() {
    if (!Publish()) {
        return false;
    }
    // The content is on disk already: a failing close loses nothing.
    m_io.Close(std::exchange(m_fd, -1));
    m_final_path.clear();
    return true;
}

int AtomicFile::CommitAndKeepOpen() {
    if (!Publish()) {
        return -1;
    }
    ::flock(m_fd, LOCK_UN);
    m_final_path.clear();
    return std::exchange(m_fd, -1);
}

void AtomicFile::Discard() noexcept {
    // Removed while still locked: once the lock goes, another run's sweep may take the name for
    // a leftover, and this unlink must not remove a file that is no longer ours.
    if (!m_temp_path.empty()) {
        m_io.Unlink(m_temp_path);
        m_temp_path.clear();
    }
    if (m_fd >= 0) {
        m_io.Close(std::exchange(m_fd, -1));
    }
    // Clearing the final path even when nothing was open lets Discard run on an object in any
    // state.
    m_final_path.clear();
}

bool ReplaceFileWhole(FileIo& io, const std::string& path, std::string_view bytes, mode_t mode) {
    AtomicFile file(io);
    // Short-circuits at the first failing step. Each failure path has already closed and removed
    // what it made, so the destructor leaves errno as that step set it.
    return file.Create(path, mode) && file.Write(bytes) && file.Commit();
}

} // namespace tessaril
