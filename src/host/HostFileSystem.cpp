#include "host/HostFileSystem.h"

#include "host/HostError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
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

std::string HostFileSystem::CreateTemporaryFile(const std::string& folder, const std::string& stem) {
    // Cut long stems so that the name stays well inside the 255-byte limit.
    const std::string base = folder + "/." + stem.substr(0, 200) + ".tmp-";
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base;
        for (int i = 0; i < 8; ++i) {
            candidate += kDigits[random() % (sizeof(kDigits) - 1)];
        }
        // 0666 under the umask: the published file gets the mode any new file would get.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            throw HostError(HostError::Code::System, folder,
                            "Cannot create a file in " + folder + ": " + std::strerror(errno));
        }
    }
    throw HostError(HostError::Code::System, folder, "Cannot create a file in " + folder);
}

} // namespace tessaril
