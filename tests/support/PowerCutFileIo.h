// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A file system for tests that loses its power: every call goes to the real file system (the
// page cache, as the running program sees it), while a model beside it keeps what is on the
// disk itself. A file's writes and truncations reach the disk with a sync of that file; names
// created, renamed or removed in a folder reach it with a sync of that folder; a rename is
// atomic.
//
// At the cut every later call fails with EIO (a closed descriptor is still released), and the
// surviving state is drawn with the seed: per file, none, all or a part of its writes since
// its last sync (the part may end inside a write, anywhere in a 512-byte sector); of the folder
// changes since their folder's last sync, none or the first few in their order. Materialise
// then writes that state over the real files, so that the next run starts on what a machine
// would find after the power came back. Files and folders the program never changed through
// this interface are left as they are. The model stands for the disk, so syncs do not wait for the
// real one: without a cut it is a fast file system for runs whose durability is not the question.
// Safe to use from several threads.

#include "util/FileIo.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tessaril::test {

class PowerCutFileIo final : public FileIo {
public:
    explicit PowerCutFileIo(std::uint64_t seed) : m_random(seed) {}

    // Cuts the power instead of the `nth` call (from 1) of `op`: it and every later call fail.
    void CutBefore(FileOp op, int nth);
    // Cuts the power right after the `nth` call of `op` has been done.
    void CutAfter(FileOp op, int nth);
    // Cuts the power instead of the `nth` call of any kind.
    void CutBeforeCall(int nth);
    // Whether the power was cut.
    bool WasCut() const;
    // How many calls of `op`, and of any kind, were made (up to the cut).
    int Count(FileOp op) const;
    int Calls() const;
    // Writes the state that survived the cut over the real files. Call it once the program has
    // ended (closed its descriptors). Without a cut it does nothing.
    void Materialise();

    int Open(const std::string& path, int flags, mode_t mode = 0) override;
    ssize_t Write(int fd, const void* data, std::size_t size) override;
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override;
    int Truncate(int fd, off_t size) override;
    int ChangeMode(int fd, mode_t mode) override;
    int Sync(int fd) override;
    int SyncFolder(const std::string& folder) override;
    int Rename(const std::string& from, const std::string& to) override;
    int RenameNoReplace(const std::string& from, const std::string& to) override;
    int Close(int fd) override;
    int Unlink(const std::string& path) override;

private:
    // A change of a file's content not yet synced: a write, or a truncation when `truncate`.
    struct Change {
        bool truncate = false;
        off_t offset = 0; // where a write goes, or the size a truncation leaves
        std::string data;
    };
    struct File {
        std::string on_disk;         // the content as synced
        std::vector<Change> pending; // since the last sync, in order
    };
    // Changes of names in folders not yet synced: each name gets a file, or none.
    struct NameChange {
        std::vector<std::pair<std::string, std::optional<int>>> names;
        std::vector<std::string> folders;
    };

    // Counts the call; true (with errno EIO) when the power is off for it.
    bool Off(FileOp op);
    // After a call of `op` was done: cuts the power when that was asked for.
    void Done(FileOp op);
    // Makes `path` known to the model: a file already there is on the disk as it is now.
    void Know(const std::string& path);
    // Rename and RenameNoReplace: the same bookkeeping, with or without replacing.
    int RenameEntry(const std::string& from, const std::string& to, bool replace);
    void Freeze();
    static void Apply(std::string& content, const Change& change);

    mutable std::mutex m_mutex;
    std::mt19937_64 m_random;
    std::optional<FileOp> m_cut_op;
    int m_cut_nth = 0;
    bool m_cut_after = false;
    int m_cut_call = 0;
    bool m_cut = false;
    std::map<int, int> m_counts;
    int m_calls = 0;

    int m_next_id = 0;
    std::map<int, File> m_files;
    std::map<std::string, std::optional<int>> m_live;    // names as the program sees them
    std::map<std::string, std::optional<int>> m_on_disk; // names as synced
    std::vector<NameChange> m_name_changes;
    std::map<int, int> m_descriptors; // descriptor -> file
    // Drawn at the cut: what each known name holds afterwards.
    std::map<std::string, std::optional<std::string>> m_survivors;
};

} // namespace tessaril::test
