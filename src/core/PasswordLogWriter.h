#pragma once
// The open password log of a batch: one record per secured document, in CSV or XML.

#include <cstdint>
#include <mutex>
#include <string>

namespace tessaril {

// Where a record went in the log file, so that it can be taken back while it is still the last
// one (a document whose copy could not be published must leave no record).
struct PasswordRecordPlace {
    std::uint64_t offset = 0; // where the record starts
    std::string bytes;        // the record as written; empty when nothing was written
};

// An open password log file. Records are appended one at a time: calls from several threads
// are serialised, and each append holds a lock on the file itself, so that other processes
// appending to the same log (another run at the same time) never mix or lose records. After
// each successful Append the file on disk holds every record so far and has been synced.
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
                PasswordRecordPlace* place = nullptr, std::string* reason = nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        PasswordRecordPlace scratch;
        std::string why;
        const bool ok = WriteRecord(time_stamp, output_path, open_password, perms_password,
                                    place ? *place : scratch, why);
        if (!ok && reason) {
            *reason = why;
        }
        return ok;
    }

    // Takes back a record of Append when it is still the last one in the file (no record of
    // this or another process came after it). True when it was removed. Does not throw (but
    // bad_alloc).
    bool Retract(const PasswordRecordPlace& place) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !place.bytes.empty() && RemoveRecord(place);
    }

    // Closes the file; later appends fail. Does not throw.
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseFile();
    }

protected:
    virtual bool WriteRecord(const std::string& time_stamp, const std::string& output_path,
                             const std::string& open_password, const std::string& perms_password,
                             PasswordRecordPlace& place, std::string& reason) = 0;
    virtual bool RemoveRecord(const PasswordRecordPlace& place) = 0;
    virtual void CloseFile() noexcept = 0;

private:
    std::mutex m_mutex;
};

} // namespace tessaril
