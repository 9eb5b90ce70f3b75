#pragma once
// The host's small file-system services: existence tests, folders, temporary names.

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

    // Creates a new, empty, hidden file in `folder` named "." + `stem` + ".tmp-" + 8 random
    // letters or digits and returns its path; the caller owns (and removes) the file. The name
    // never collides with an existing entry. With `lock_fd`, the file is returned locked and
    // *lock_fd holds the descriptor of the lock (the caller closes it when the file is published
    // or removed): RemoveStaleTemporaryFiles leaves a locked file alone. Throws HostError
    // (System) when the folder does not take a new file.
    static std::string CreateTemporaryFile(const std::string& folder, const std::string& stem,
                                           int* lock_fd = nullptr);

    // Pushes the entries of `folder` (new names, renames) to the disk, so that a rename into it
    // survives a power cut. False with the system's text in `reason` when it cannot. Does not
    // throw (but bad_alloc).
    static bool SyncFolder(const std::string& folder, std::string* reason = nullptr);

    // Removes the temporary files of CreateTemporaryFile in `folder` that no process holds locked
    // any more: the leftovers of a save that was killed. Returns how many it removed. Does not
    // throw (but bad_alloc).
    static int RemoveStaleTemporaryFiles(const std::string& folder);
};

} // namespace tessaril
