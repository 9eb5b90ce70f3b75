#pragma once
// The open password log of a batch: one record per secured document, in CSV or XML.

#include <mutex>
#include <string>

namespace tessaril {

// An open password log file. Records are appended one at a time (calls from several threads are
// serialised); after each successful Append the file on disk holds every record so far.
class PasswordLogWriter {
public:
    virtual ~PasswordLogWriter() = default;
    PasswordLogWriter() = default;
    PasswordLogWriter(const PasswordLogWriter&) = delete;
    PasswordLogWriter& operator=(const PasswordLogWriter&) = delete;

    // Appends one record and pushes it to the file. False when it could not be written whole;
    // the log then holds exactly the earlier records. Does not throw (but bad_alloc).
    bool Append(const std::string& time_stamp, const std::string& output_path,
                const std::string& open_password, const std::string& perms_password) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return WriteRecord(time_stamp, output_path, open_password, perms_password);
    }

    // Closes the file; later appends fail. Does not throw.
    void Close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseFile();
    }

protected:
    virtual bool WriteRecord(const std::string& time_stamp, const std::string& output_path,
                             const std::string& open_password,
                             const std::string& perms_password) = 0;
    virtual void CloseFile() noexcept = 0;

private:
    std::mutex m_mutex;
};

} // namespace tessaril
