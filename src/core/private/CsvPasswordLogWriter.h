#pragma once
// The CSV password log: no header; one line per record, ending in CR LF:
// time,output path,"open password","permissions password".

#include "core/PasswordLogWriter.h"
#include "util/FileIo.h"

#include <memory>
#include <string>

namespace tessaril {

class CsvPasswordLogWriter final : public PasswordLogWriter {
public:
    ~CsvPasswordLogWriter() override;

    // Opens `path` for appending records (created with mode 0600 when missing); without
    // `append` an existing file is emptied first (under the lock of the log). nullptr when the file
    // cannot be opened. Every change goes through `io`, which must outlive the writer.
    static std::unique_ptr<CsvPasswordLogWriter> Open(const std::string& path, bool append,
                                                      FileIo& io = SystemFileIo());

    // One record line. The time and the path are quoted only when they hold a comma, a double
    // quote, CR or LF; the passwords are always quoted; quotes inside quotes are doubled.
    static std::string FormatRecord(const std::string& time_stamp, const std::string& output_path,
                                    const std::string& open_password,
                                    const std::string& perms_password);

protected:
    bool WriteRecord(const std::string& time_stamp, const std::string& output_path,
                     const std::string& open_password, const std::string& perms_password,
                     PasswordRecordPlace& place, std::string& reason) override;
    bool RemoveRecord(const PasswordRecordPlace& place) override;
    void CloseFile() noexcept override;

private:
    CsvPasswordLogWriter(int fd, FileIo& io) : m_fd(fd), m_io(io) {}
    int m_fd = -1;
    FileIo& m_io;
};

} // namespace tessaril
