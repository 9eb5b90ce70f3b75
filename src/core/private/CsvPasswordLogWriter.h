// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The CSV password log: no header; one line per record, ending in CR LF:
// time,output path,"open password","permissions password".

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "PasswordLogWriter.h"
#include "util/FileIo.h"

#include <memory>
#include <string>

namespace tessaril {

class FileLock;

class CsvPasswordLogWriter final : public PasswordLogWriter {
public:
    ~CsvPasswordLogWriter() override;

    // Opens `path` for appending records (created with mode 0600 when missing, and its folder
    // synced); without `append` an existing file is emptied first (under the lock of the log). A
    // last line without its line break (a record cut off by a power cut) is kept and gets one,
    // so that the next record starts on a line of its own; a note says so. nullptr when the file
    // cannot be opened. Every change goes through `io`, which must outlive the writer.
    static std::unique_ptr<CsvPasswordLogWriter> Open(const std::string& path, bool append,
                                                      FileIo& io = SystemFileIo());

    // One record line. The time and the path are quoted only when they hold a comma, a double
    // quote, CR or LF; the passwords are always quoted; quotes inside quotes are doubled.
    static std::string FormatRecord(const std::string& time_stamp, const std::string& output_path,
                                    const std::string& open_password,
                                    const std::string& perms_password);

protected:
    bool LockFile(std::string& reason) override;
    void UnlockFile() noexcept override;
    bool PlaceRecords(const std::vector<PasswordRecord>& records,
                      std::vector<PasswordRecordPlace>& places, std::string& reason) override;
    bool WritePlaced(const std::vector<PasswordRecordPlace>& places, std::string& reason) override;
    bool RemoveRecords(std::uint64_t offset, const std::string& bytes,
                       std::string& reason) override;
    void CloseFile() noexcept override;
    int LockedDescriptor() const noexcept override { return m_fd; }

private:
    CsvPasswordLogWriter(int fd, std::string path, FileIo& io);
    int m_fd = -1;
    FileIo& m_io;
    std::unique_ptr<FileLock> m_lock;
};

} // namespace tessaril
