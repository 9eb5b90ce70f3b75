// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The commit journal of a password log (see CommitRecovery.h): written by the log's writer
// while it holds the log's lock, read back and finished by whoever holds the lock next.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "core/logs/CommitRecovery.h"
#include "util/FileIo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaril {

// One copy of a group: its temporary file, its name, whether a file at that name may be
// replaced, and its record in the log (where it starts and its bytes).
struct JournalCopy {
    std::string temporary;
    std::string final_path;
    bool may_replace = false;
    std::uint64_t offset = 0;
    std::string bytes;
};

// ".<log name>.journal" beside the log.
std::string CommitJournalPath(const std::string& password_file);

// With the log locked (`log_fd`): writes the journal of a group whole and syncs it (a new journal
// file gets its folder synced too). `tail` is what follows the records in the log (the XML root's
// end tag). `journal_fd` receives the open journal, for ClearCommitJournal. False with `reason`.
bool WriteCommitJournal(FileIo& io, const std::string& password_file, int log_fd,
                        const std::string& tail, const std::vector<JournalCopy>& copies,
                        int& journal_fd, std::string& reason);

// Empties the journal open as `journal_fd` (without a sync: a finished commit that comes back
// after a power cut is found finished), and closes it. Does nothing for -1. Does
// not throw.
void ClearCommitJournal(FileIo& io, int& journal_fd) noexcept;

// With the log locked: removes the journal when it is empty. Does not throw.
void RemoveEmptyCommitJournal(FileIo& io, const std::string& password_file) noexcept;

// Whether `file_name` (no folder) is that of a commit journal. Does not throw.
bool IsCommitJournalName(const std::string& file_name) noexcept;

// The temporary files that the unfinished commit in the journal at `journal_path` would still
// give names (none for an empty journal or one torn while it was written, which no record
// follows). Reads without the log's lock: for a listing, not for finishing. Does not throw (but
// bad_alloc).
std::vector<std::string> JournalTemporaries(const std::string& journal_path);

// With the log open as `log_fd` and locked: finishes the commit that the journal describes, if
// any, and empties the journal. False when something could not be done (see report.errors);
// the journal then stays for a later attempt. Does not throw (but bad_alloc).
bool FinishInterruptedCommit(FileIo& io, const std::string& password_file, int log_fd,
                             CommitRecoveryReport& report);

} // namespace tessaril
