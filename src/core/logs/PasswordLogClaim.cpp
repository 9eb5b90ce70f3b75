// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PasswordLogClaim.h"

#include "LockedFile.h"
#include "util/AtomicFile.h"
#include "util/TextConv.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace tessaril {

namespace {

// Locks the whole of the file open as `fd` for its open file description, shared (F_RDLCK) or
// alone (F_WRLCK), waiting for it when `wait`. False with errno set (EAGAIN: held by another).
bool LockWhole(int fd, short type, bool wait) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0; // to the end, however far the file grows
    int rc;
    while ((rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Moves the log at `path`, held alone as `fd`, to the first free numbered name beside it and puts
// a new, empty file (held alone as well) in its place. The new file's descriptor, or -1 with
// `reason` set; on failure the log stays where it was whenever the system allows.
int KeepAside(FileIo& io, const std::string& path, std::string& kept, std::string& reason) {
    std::string temporary;
    const int fresh = CreateTemporaryBeside(io, path, 0600, temporary);
    if (fresh < 0) {
        reason = SystemText(errno);
        return -1;
    }
    const auto give_up = [&](int error) {
        reason = SystemText(error);
        io.Unlink(temporary);
        io.Close(fresh);
        return -1;
    };
    if (!LockWhole(fresh, F_WRLCK, false)) {
        return give_up(errno);
    }
    std::string aside;
    for (unsigned long n = 1;; ++n) {
        aside = fmt::format("{}.{}", path, n);
        if (io.RenameNoReplace(path, aside) == 0) {
            break;
        }
        if (errno != EEXIST || n == 1000000) {
            return give_up(errno);
        }
    }
    if (io.Rename(temporary, path) != 0) {
        const int error = errno;
        [[maybe_unused]] const int back = io.RenameNoReplace(aside, path);
        return give_up(error);
    }
    // The temporary file's own lock kept it from being taken for a killed run's leftover; the
    // log's writers lock the file for each append, so it goes now.
    ::flock(fresh, LOCK_UN);
    // A folder that cannot be synced leaves both names in place; only a power cut could undo
    // the move, and then the log is still at its own name.
    [[maybe_unused]] const int synced = io.SyncFolder(FolderOf(path));
    kept = aside;
    return fresh;
}

} // namespace

bool PasswordLogHoldsRecords(const std::string& path, bool xml) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return false;
    }
    if (!xml) {
        return true;
    }
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        return true; // not ours to judge: kept
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    return root == nullptr || root->FirstChildElement() != nullptr;
}

PasswordLogClaim::PasswordLogClaim(int fd, std::string path, FileIo& io)
    : m_fd(fd), m_path(std::move(path)), m_io(io) {}

PasswordLogClaim::~PasswordLogClaim() {
    m_io.Close(m_fd);
}

std::unique_ptr<PasswordLogClaim> PasswordLogClaim::Take(const std::string& path, bool fresh,
                                                         FileIo& io, std::string& kept,
                                                         bool& in_use, std::string& reason) {
    in_use = false;
    const bool xml = AsciiLower(path.size() > 3 ? path.substr(path.size() - 3) : path) == "xml";
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = io.Open(path, O_RDWR | O_CREAT, 0600);
        if (fd < 0) {
            reason = SystemText(errno);
            return nullptr;
        }
        if (!LockWhole(fd, fresh ? F_WRLCK : F_RDLCK, !fresh)) {
            const int error = errno;
            io.Close(fd);
            in_use = fresh && (error == EAGAIN || error == EACCES);
            reason = SystemText(error);
            return nullptr;
        }
        if (!StillAtPath(fd, path)) {
            io.Close(fd); // a run that started a fresh log moved this one away
            continue;
        }
        if (fresh && PasswordLogHoldsRecords(path, xml)) {
            const int replacement = KeepAside(io, path, kept, reason);
            io.Close(fd);
            if (replacement < 0) {
                return nullptr;
            }
            fd = replacement;
        }
        // Other runs that add records may share it from now on.
        if (fresh) {
            [[maybe_unused]] const bool shared = LockWhole(fd, F_RDLCK, false);
        }
        return std::unique_ptr<PasswordLogClaim>(new PasswordLogClaim(fd, path, io));
    }
    reason = SystemText(EAGAIN);
    return nullptr;
}

void PasswordLogClaim::Follow() noexcept {
    if (StillAtPath(m_fd, m_path)) {
        return;
    }
    const int fd = m_io.Open(m_path, O_RDWR, 0);
    if (fd < 0) {
        return;
    }
    if (!LockWhole(fd, F_RDLCK, false)) {
        m_io.Close(fd);
        return;
    }
    m_io.Close(m_fd);
    m_fd = fd;
}

} // namespace tessaril
