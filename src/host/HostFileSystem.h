// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The host's small file-system services: existence tests, folders, names. (Writes go through
// FileIo; temporary files are made and swept by AtomicFile.h.)

#include <string>

namespace tessaril {

class HostFileSystem {
public:
    // True when something (file, folder, ...) exists at `path`. Does not throw.
    static bool Exists(const std::string& path);

    // True when `path` names a folder (following symbolic links). Does not throw.
    static bool IsFolder(const std::string& path);

    // True when `path` names a regular file (following symbolic links): not a folder, pipe,
    // socket or device. Does not throw.
    static bool IsRegularFile(const std::string& path);

    // Creates `path` and every missing ancestor; an existing folder is fine.
    // Throws HostError (System) when a folder cannot be made or a file is in the way.
    static void CreateFolderWithAncestors(const std::string& path);

    // The folder part of `path`: "/a/b" for "/a/b/c.pdf", "/" for "/c.pdf", "." for "c.pdf".
    // Does not throw (but bad_alloc).
    static std::string ParentFolder(const std::string& path);

    // The file-name part of `path` (after the last "/"). Does not throw (but bad_alloc).
    static std::string FileName(const std::string& path);

    // True when both paths name the same entry of the same folder (the folders compared after
    // following links), so that writing one replaces the other. Does not throw (but bad_alloc).
    static bool SameEntry(const std::string& a, const std::string& b);
};

} // namespace tessaril
