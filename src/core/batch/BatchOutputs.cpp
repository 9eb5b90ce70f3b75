// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BatchOutputs.h"

#include <sys/stat.h>

namespace tessaril {

void BatchOutputs::Clear() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.clear();
    m_names.clear();
}

void BatchOutputs::Protect(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // The file, and a link that leads to it: replacing the link would take the file's name
    // away just the same.
    struct stat file {};
    struct stat entry {};
    const bool has_file = ::stat(path.c_str(), &file) == 0;
    const bool has_entry = ::lstat(path.c_str(), &entry) == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (has_file) {
        m_files.emplace(file.st_dev, file.st_ino);
    }
    if (has_entry) {
        m_files.emplace(entry.st_dev, entry.st_ino);
    }
}

bool BatchOutputs::IsProtected(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files.count({st.st_dev, st.st_ino}) != 0;
}

bool BatchOutputs::Claim(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names.insert(path).second;
}

} // namespace tessaril
