// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostFileSystem.h"

#include "host/HostError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link counts even when its target is gone; IsFolder and IsRegularFile
// use stat and follow it.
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

// The IsFolder check also catches a path that exists as something other than a folder; when ec
// carries no error, the message then says a file is in the way.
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
    // A trailing slash counts as the last one: "/a/b/" gives "/a/b".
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
    // For "/a/b/" the name is empty.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HostFileSystem::SameEntry(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty() || FileName(a) != FileName(b)) {
        return false;
    }
    std::error_code ec;
    // Only the folders are resolved by fs::equivalent, which fails when either folder is missing;
    // the names are compared as text, so two links to one file do not match.
    return fs::equivalent(ParentFolder(a), ParentFolder(b), ec) && !ec;
}

} // namespace tessaril
