// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A small file system for the tests of a full or read-only disk: a tmpfs of its own, mounted at
// a folder where the machine allows mounting (root in CI) and unmounted at the end.
// TESSARIL_TEST_NO_MOUNT=1 leaves it unmounted, to try a test's fallback where mounting works.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace tessaril::test {

class SmallFileSystem {
public:
    // `options` are tmpfs's, e.g. "size=64k,mode=0700".
    SmallFileSystem(const std::string& folder, const std::string& options) : m_folder(folder) {
        std::filesystem::create_directories(folder);
        const char* no_mount = std::getenv("TESSARIL_TEST_NO_MOUNT");
        if (no_mount && *no_mount == '1') {
            m_error = EPERM;
            return;
        }
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        m_error = m_mounted ? 0 : errno;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted.
    std::string error() const { return std::strerror(m_error); }
    // Remounts it read-only; false when the system refuses.
    bool MakeReadOnly() {
        return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

} // namespace tessaril::test
