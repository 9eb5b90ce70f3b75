#pragma once
// The open password log of a batch: one record per secured document, in CSV or XML.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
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

// An open password log file. Calls from several threads are serialised, and every write holds a
// lock on the file itself, so that other processes appending to the same log (another run at the
// same time) never mix or lose records. After each successful append the file on disk holds every
// record so far and has been synced.
//
// A batch commits its documents in groups: AppendHeld writes the records of a group with one
// write and one sync and keeps the file locked, the batch renames the group's copies to their
// names, takes back with RetractHeld the records of those that could not be published (with all
// the records after them, which it then appends again), and Release lets other processes append
// again. One sync is thus shared by the whole group.
class PasswordLogWriter {
public:
    virtual ~PasswordLogWriter() = default;
    PasswordLogWriter() = default;
    PasswordLogWriter(const PasswordLogWriter&) = delete;
    PasswordLogWriter& operator=(const PasswordLogWriter&) = delete;

    // Appends one record, pushes it to the disk and, with `place`, says where it went. False
    // when it could not be written whole, with `reason` (when given) set to the system's text;
    // the log then holds exactly the earlier records. Does not throw (but bad_alloc).
    bool Append(const std::string& time_stamp, const std::string& output_path,
                const std::string& open_password, const std::string& perms_password,
                PasswordRecordPlace* place = nullptr, std::string* reason = nullptr);

    // Takes back a record of Append when it is still the last one in the file (no record of
    // this or another process came after it). True when it was removed. Does not throw (but
    // bad_alloc).
    bool Retract(const PasswordRecordPlace& place);

    // Appends `records` in order with one write and one sync, and keeps the file locked until
    // Release. `places` receives one place per record. False when they could not all be
    // written, with `reason` set; the log then holds exactly the earlier records (and stays
    // locked until Release). Does not throw (but bad_alloc).
    bool AppendHeld(const std::vector<PasswordRecord>& records,
                    std::vector<PasswordRecordPlace>& places, std::string& reason);

    // While the file is held: removes the records of places[from] and every later one of
    // `places` (the last records of the file), and syncs. True when they were removed. Does not
    // throw (but bad_alloc).
    bool RetractHeld(const std::vector<PasswordRecordPlace>& places, std::size_t from);

    // Lets other processes write to the log again. Does not throw.
    void Release() noexcept;

    // Closes the file; later appends fail. Does not throw.
    void Close() noexcept;

protected:
    // Locks the file against other processes (re-opening it when another run replaced it).
    virtual bool LockFile(std::string& reason) = 0;
    virtual void UnlockFile() noexcept = 0;
    // With the file locked: writes `records` at the end with one write and one sync. On failure
    // the file holds exactly the earlier records again.
    virtual bool WriteRecords(const std::vector<PasswordRecord>& records,
                              std::vector<PasswordRecordPlace>& places, std::string& reason) = 0;
    // With the file locked: removes the `length` bytes of records at `offset`, which must be the
    // last records of the file and hold `bytes`. Syncs.
    virtual bool RemoveRecords(std::uint64_t offset, const std::string& bytes) = 0;
    virtual void CloseFile() noexcept = 0;

private:
    std::mutex m_mutex;
    bool m_held = false;
};

} // namespace tessaril
