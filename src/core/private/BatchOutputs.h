// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What a batch must never replace with a secured copy: the run's own files (its password log,
// its processing log, its settings file), its inputs and every copy it published itself; and
// the output names its documents have taken.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <utility>

namespace tessaril {

class BatchOutputs {
public:
    // Forgets everything, for a new batch. Does not throw.
    void Clear() noexcept;

    // Counts the file at `path` as one of the run's own, by its device and inode, so that no
    // name that leads to it is used for an output; when `path` is a symbolic link, the link as
    // well. Nothing when no file is there. Does not throw (but bad_alloc).
    void Protect(const std::string& path);

    // Whether the entry at `path` (not following a link there) is one of the run's own files.
    // Does not throw.
    bool IsProtected(const std::string& path) const;

    // Takes `path` as the output name of one document of the batch. False when a document of
    // the batch took it already. Does not throw (but bad_alloc).
    bool Claim(const std::string& path);

private:
    mutable std::mutex m_mutex; // a batch may run documents on several threads
    std::set<std::pair<dev_t, ino_t>> m_files;
    std::unordered_set<std::string> m_names;
};

} // namespace tessaril
