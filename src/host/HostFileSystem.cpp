#include "host/HostFileSystem.h"

#include "host/HostError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace fs = std::filesystem;

bool HostFileSystem::Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool HostFileSystem::IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostFileSystem::IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void HostFileSystem::CreateFolderWithAncestors(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !IsFolder(path)) {
        throw HostError(HostError::Code::System, path,
                        "Cannot create the folder " + path + ": " +
                            (ec ? ec.message() : std::string("a file is in the way")));
    }
}

std::string HostFileSystem::ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string HostFileSystem::FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HostFileSystem::SameEntry(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty() || FileName(a) != FileName(b)) {
        return false;
    }
    std::error_code ec;
    return fs::equivalent(ParentFolder(a), ParentFolder(b), ec) && !ec;
}

namespace {

constexpr char kTemporaryMark[] = ".tmp-";
constexpr char kTemporaryLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryRandom = 8;

// A name CreateTemporaryFile makes: "." + stem + ".tmp-" + 8 letters or digits.
bool IsTemporaryName(const std::string& name) {
    const std::size_t tail = sizeof(kTemporaryMark) - 1 + kTemporaryRandom;
    if (name.size() < 2 + tail || name.front() != '.' ||
        name.compare(name.size() - tail, sizeof(kTemporaryMark) - 1, kTemporaryMark) != 0) {
        return false;
    }
    return name.find_first_not_of(kTemporaryLetters, name.size() - kTemporaryRandom) ==
           std::string::npos;
}

} // namespace

std::string HostFileSystem::CreateTemporaryFile(const std::string& folder, const std::string& stem,
                                                int* lock_fd) {
    // Cut long stems so that the name stays well inside the 255-byte limit.
    const std::string base = folder + "/." + stem.substr(0, 200) + kTemporaryMark;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base;
        for (std::size_t i = 0; i < kTemporaryRandom; ++i) {
            candidate += kTemporaryLetters[random() % (sizeof(kTemporaryLetters) - 1)];
        }
        // 0666 under the umask: the published file gets the mode any new file would get.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                throw HostError(HostError::Code::System, folder,
                                "Cannot create a file in " + folder + ": " + std::strerror(errno));
            }
            continue;
        }
        if (lock_fd == nullptr) {
            ::close(fd);
            return candidate;
        }
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            *lock_fd = fd;
            return candidate;
        }
        // Taken for a leftover and removed before the lock was ours: make another.
        ::close(fd);
    }
    throw HostError(HostError::Code::System, folder, "Cannot create a file in " + folder);
}

int HostFileSystem::RemoveStaleTemporaryFiles(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsTemporaryName(name)) {
            continue;
        }
        const std::string path = it->path().string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {
        }, now{};
        // Only a regular file that nobody holds, and still the one at that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            now.st_dev == held.st_dev && now.st_ino == held.st_ino && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

bool HostFileSystem::SyncFolder(const std::string& folder, std::string* reason) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok && reason) {
        *reason = std::strerror(error);
    }
    return ok;
}

} // namespace tessaril
