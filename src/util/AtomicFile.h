// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Files written whole or not at all. The content goes to a temporary file beside the final one,
// is synced, and the temporary file is renamed over the final name, after which the folder is
// synced: a reader sees the old file or the new one, never a part, and a power cut after the
// commit keeps the new one.
//
// Every temporary file of the program is named "." + the final name + ".tmp-" + 8 random
// letters or digits, and is held locked (flock) by the process writing it until it is
// published or removed. RemoveStaleTemporaryFiles removes those that nobody holds any more:
// the leftovers of a program that was killed while writing.

#include "util/FileIo.h"

#include <string>
#include <string_view>

namespace tessaril {

// Creates a new, empty temporary file in the folder of `final_path`, with permission bits
// `mode` less the umask, open for reading and writing and locked. Returns the descriptor and
// fills `temp_path`; the lock goes with the descriptor. -1 with errno set when the folder does
// not take a new file. Does not throw (but bad_alloc).
int CreateTemporaryBeside(FileIo& io, const std::string& final_path, mode_t mode,
                          std::string& temp_path);

// Whether `file_name` (no folder) is the name of a temporary file of this program, in the
// current scheme or in one of the schemes of earlier versions. Does not throw.
bool IsTemporaryFileName(std::string_view file_name) noexcept;

// Removes the temporary files of this program in `folder` (not in its subfolders) that no
// process holds locked: regular files only, never a link. With `only_for`, only the temporary
// files of that final name (for a folder the program does not own, such as the one the user
// chose for the password log). Returns how many it removed. Does not throw (but bad_alloc).
int RemoveStaleTemporaryFiles(FileIo& io, const std::string& folder,
                              const std::string& only_for = {});

// The folder part of `path` ("." for a bare name, "/" for a name in the root). Does not throw
// (but bad_alloc).
std::string FolderOf(const std::string& path);

// One file being replaced whole. Create starts the temporary file, the caller writes it (Write
// or the descriptor), Commit publishes it; a file that is not committed is removed, and the
// old file at the final name stays as it was.
class AtomicFile {
public:
    explicit AtomicFile(FileIo& io = SystemFileIo()) : m_io(io) {}
    // Discards an uncommitted file. Does not throw.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts the new content of `final_path` (discarding one started before). False with errno
    // set when no temporary file can be made there.
    bool Create(const std::string& final_path, mode_t mode);

    // Appends bytes. False with errno set; the file is then discarded.
    bool Write(std::string_view bytes);

    // Syncs the file, renames it over the final name and syncs the folder. False with errno
    // set when the sync or the rename fails: the temporary file is removed and the final name
    // still holds its old file. A failing folder sync after the rename is reported too, but the
    // new file stays (the rename cannot be taken back). Closing after a successful sync loses
    // nothing, so a failing close is not an error.
    bool Commit();

    // As Commit, but keeps the file open for the caller: returns its descriptor (unlocked; the
    // caller closes it), or -1 with errno set as Commit fails.
    int CommitAndKeepOpen();

    // Removes the temporary file, if any. Does not throw.
    void Discard() noexcept;

    int Descriptor() const noexcept { return m_fd; }
    const std::string& TemporaryPath() const noexcept { return m_temp_path; }

private:
    bool Publish();

    FileIo& m_io;
    int m_fd = -1;
    std::string m_temp_path;
    std::string m_final_path;
};

// Replaces `path` with `bytes` through an AtomicFile. False with errno set. Does not throw (but
// bad_alloc).
bool ReplaceFileWhole(FileIo& io, const std::string& path, std::string_view bytes, mode_t mode);

} // namespace tessaril
