/*
 * Creates a new temporary file beside a final path and writes buffers to a descriptor in full.
 * Each name combines the process id, a process-wide counter and the low 24 bits of the steady
 * clock. O_EXCL makes creation fail on an existing name instead of reusing it, so a collision only
 * costs another try.
 */
#include "util/TempFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace tessaril {

int CreateTempFileBeside(const std::string& final_path, int mode, std::string& temp_path) {
    const auto slash = final_path.rfind('/');
    // The folder keeps its trailing slash; a path without a slash puts the file in the current
    // directory.
    const std::string folder =
        slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
    // The counter is static and atomic, so threads of one process never draw the same number.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        temp_path =
            fmt::format("{}.tessaril-{:x}-{:x}-{:x}.tmp", folder, static_cast<unsigned>(::getpid()),
                        counter.fetch_add(1), tick & 0xFFFFFFu);
        const int fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        // Any error other than EEXIST returns -1 at once with open's errno; after 100 collisions
        // errno is left at EEXIST.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A zero-byte write would otherwise loop forever, so it fails with EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tessaril
