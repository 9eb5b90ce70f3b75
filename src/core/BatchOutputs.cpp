/*
 * Tracks a batch's outputs under one mutex: Protect records a file by device and inode,
 * IsProtected tests a path's own entry against those, and Claim hands out each path name once.
 */
#include "core/BatchOutputs.h"

#include <sys/stat.h>

namespace tessaril {

void BatchOutputs::Clear() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.clear();
    m_names.clear();
}

void BatchOutputs::Protect(const std::string& path) {
    struct stat st {};
    // An empty path, or one that stat cannot reach, is left unrecorded.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.emplace(st.st_dev, st.st_ino);
}

bool BatchOutputs::IsProtected(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.count({st.st_dev, st.st_ino}) != 0;
}

// Returns false for a name already claimed, until Clear empties both sets.
bool BatchOutputs::Claim(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names.insert(path).second;
}

} // namespace tessaril
