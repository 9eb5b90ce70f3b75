// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A file system for tests: the real one underneath, with one chosen call failing (the n-th call
// of a kind, with a chosen errno) and every call recorded in order, so that a test can check
// what the program does when a write, sync, rename, open or close fails, and in which order it
// wrote, synced and renamed its files. Safe to use from several threads.

#include "util/FileIo.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaril::test {

class FaultyFileIo final : public FileIo {
public:
    // One recorded call: its kind, the path it concerned (for calls on a descriptor, the path
    // the descriptor was opened with; for a rename the source, with `to` the target), and
    // whether it succeeded.
    struct Event {
        FileOp op;
        std::string path;
        std::string to;
        bool ok = true;
        bool injected = false; // failed by this test file system, not by the system
        std::string data;      // for a write, the bytes written
    };

    // Fails the `nth` call (counting from 1, from now) of `op` with `error`. With `sticky`,
    // every later call of that kind fails too (a disk that stays full). Replaces an earlier fault.
    void Arm(FileOp op, int nth, int error, bool sticky = false);
    // Once the armed fault has been injected, fails the next call of `op` on a path that ends
    // with `path_end` with `error` too (a second fault while the program handles the first).
    void ArmFollowUp(FileOp op, const std::string& path_end, int error);
    // No more faults.
    void Disarm();
    // Whether the armed fault has been injected.
    bool Fired() const;
    // How many calls of `op` were made since the last Reset.
    int Count(FileOp op) const;
    // Every call since the last Reset, in order.
    std::vector<Event> Trace() const;
    // Forgets the counts and the trace (the armed fault stays armed, counted from now).
    void Reset();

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
    // Counts the call and records it; true when it must fail (errno is then set).
    bool Inject(FileOp op, const std::string& path, const std::string& to = {});
    void Record(FileOp op, const std::string& path, const std::string& to, bool ok,
                std::string data = {});
    std::string PathOf(int fd) const;

    mutable std::mutex m_mutex;
    std::optional<FileOp> m_op;
    int m_nth = 0;
    int m_error = 0;
    bool m_sticky = false;
    bool m_fired = false;
    std::optional<FileOp> m_follow_op;
    std::string m_follow_path;
    int m_follow_error = 0;
    std::unordered_map<int, int> m_counts; // by FileOp
    std::unordered_map<int, int> m_armed_counts;
    std::unordered_map<int, std::string> m_paths; // open descriptors
    std::vector<Event> m_trace;
};

} // namespace tessaril::test
