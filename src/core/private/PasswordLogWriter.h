// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The open password log of a batch: one record per secured document, in CSV or XML.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "util/FileIo.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessaril {

// Where a record went in the log file, so that it can be taken back while it is still among the
// last ones (a document whose copy could not be published must leave no record).
struct PasswordRecordPlace {
    std::uint64_t offset = 0; // where the record starts
    std::string bytes;        // the record as written; empty when nothing was written
};

// One record of the log.
struct PasswordRecord {
    std::string time_stamp;
    std::string output_path;
    std::string open_password;
    std::string perms_password;
};

// A copy that a group publishes once its records are on disk: the temporary file, the name its
// record gives, and whether a file found at that name may be replaced (DoNotOverwrite off).
struct PendingCopy {
    std::string temporary;
    std::string final_path;
    bool may_replace = false;
};

// An open password log file. Calls from several threads are serialised, and every write holds a
// lock on the file itself, so that other processes appending to the same log (another run at the
// same time) never mix or lose records. After each successful append the file on disk holds every
// record so far and has been synced.
//
// A batch commits its documents in groups: AppendHeld writes the records of a group with one
// write and one sync and keeps the file locked, the batch renames the group's copies to their
// names, takes back with RetractHeld the records of those that could not be published (with all
// the records after them, which it then appends again), syncs the folder and Release lets other
// processes append again. One sync is thus shared by the whole group.
//
// With the copies of the group given, AppendHeld first writes a commit journal beside the log
// (see CommitRecovery.h) and syncs it, Release clears it: a run that dies between the sync of the
// records and the renames leaves the journal, and whoever takes the lock next (another run, the
// next run, or a repair) finishes those renames before anything else is appended.
class PasswordLogWriter {
public:
    virtual ~PasswordLogWriter() = default;
    PasswordLogWriter(const PasswordLogWriter&) = delete;
    PasswordLogWriter& operator=(const PasswordLogWriter&) = delete;

    // Appends `records` in order with one write and one sync, and keeps the file locked until
    // Release. `places` receives one place per record. With `copies` (one per record), the
    // commit journal is written and synced before the records. False when they could not all be
    // written, with `reason` set; the log then holds exactly the earlier records (and stays
    // locked until Release). Does not throw (but bad_alloc).
    bool AppendHeld(const std::vector<PasswordRecord>& records,
                    std::vector<PasswordRecordPlace>& places, std::string& reason,
                    const std::vector<PendingCopy>& copies = {});

    // While the file is held: removes the records of places[from] and every later one of
    // `places` (the last records of the file), and syncs. True when they were removed; false
    // with `reason` set when they could not be (the records then stay). Does not throw (but
    // bad_alloc).
    bool RetractHeld(const std::vector<PasswordRecordPlace>& places, std::size_t from,
                     std::string& reason);

    // Clears the commit journal of the held group (unless `renames_synced` is false: a folder
    // sync after the renames failed, and the journal stays for the next holder to check) and
    // lets other processes write to the log again. Does not throw.
    void Release(bool renames_synced = true) noexcept;

    // Closes the file; later appends fail. Does not throw.
    void Close() noexcept;

    // What was found and repaired since the last call (a torn last record when the log was
    // opened, commits of an interrupted run finished), one line each, for the terminal and the
    // processing log. Does not throw (but bad_alloc).
    std::vector<std::string> TakeNotes();

protected:
    // `path` is the log's file, `io` what every change goes through.
    PasswordLogWriter(std::string path, FileIo& io) : m_path(std::move(path)), m_io(io) {}

    const std::string& Path() const noexcept { return m_path; }
    FileIo& Io() const noexcept { return m_io; }
    void AddNote(std::string note);

    // Locks the file against other processes (re-opening it when another run replaced it).
    virtual bool LockFile(std::string& reason) = 0;
    virtual void UnlockFile() noexcept = 0;
    // With the file locked: where `records` go (one after another at the end of the records)
    // and their bytes. Writes nothing.
    virtual bool PlaceRecords(const std::vector<PasswordRecord>& records,
                              std::vector<PasswordRecordPlace>& places, std::string& reason) = 0;
    // With the file locked: writes the records placed by PlaceRecords with one write and one
    // sync. On failure the file holds exactly the earlier records again.
    virtual bool WritePlaced(const std::vector<PasswordRecordPlace>& places,
                             std::string& reason) = 0;
    // With the file locked: removes the `length` bytes of records at `offset`, which must be the
    // last records of the file and hold `bytes`. Syncs.
    virtual bool RemoveRecords(std::uint64_t offset, const std::string& bytes,
                               std::string& reason) = 0;
    virtual void CloseFile() noexcept = 0;
    // With the file locked: its descriptor.
    virtual int LockedDescriptor() const noexcept = 0;
    // What follows the last record in the file (the XML root's end tag); empty for CSV.
    virtual std::string Tail() const { return {}; }

private:
    const std::string m_path;
    FileIo& m_io;
    std::mutex m_mutex;
    bool m_held = false;
    int m_journal = -1; // the commit journal of the held group, while it is written
    std::vector<std::string> m_notes;
};

} // namespace tessaril
