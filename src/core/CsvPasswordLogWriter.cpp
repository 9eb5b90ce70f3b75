#include "CsvPasswordLogWriter.h"

#include "LockedFile.h"
#include "util/StringUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace {

std::string Quoted(const std::string& field) {
    return DoubleQuoted(field);
}

// A field that would break the line or the columns is quoted; every other field stays bare.
std::string QuotedIfNeeded(const std::string& field) {
    return field.find_first_of(",\"\r\n") == std::string::npos ? field : Quoted(field);
}

} // namespace

CsvPasswordLogWriter::~CsvPasswordLogWriter() {
    CloseFile();
}

std::unique_ptr<CsvPasswordLogWriter> CsvPasswordLogWriter::Open(const std::string& path,
                                                                 bool append, FileIo& io) {
    const int fd = io.Open(path, O_RDWR | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return nullptr;
    }
    if (!append) {
        // Emptied under the lock, so that no record another run is appending is cut in half.
        const FileLock lock(fd);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && io.Truncate(fd, 0) != 0) {
            io.Close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<CsvPasswordLogWriter>(new CsvPasswordLogWriter(fd, io));
}

std::string CsvPasswordLogWriter::FormatRecord(const std::string& time_stamp,
                                               const std::string& output_path,
                                               const std::string& open_password,
                                               const std::string& perms_password) {
    return QuotedIfNeeded(time_stamp) + "," + QuotedIfNeeded(output_path) + "," +
           Quoted(open_password) + "," + Quoted(perms_password) + "\r\n";
}

bool CsvPasswordLogWriter::WriteRecord(const std::string& time_stamp,
                                       const std::string& output_path,
                                       const std::string& open_password,
                                       const std::string& perms_password,
                                       PasswordRecordPlace& place, std::string& reason) {
    place = PasswordRecordPlace{};
    if (m_fd < 0) {
        reason = SystemText(EBADF);
        return false;
    }
    const std::string line = FormatRecord(time_stamp, output_path, open_password, perms_password);
    const FileLock lock(m_fd);
    struct stat st {};
    const bool sized = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    if (WriteAll(m_io, m_fd, line.data(), line.size()) && SyncFile(m_io, m_fd)) {
        if (sized) {
            place.offset = static_cast<std::uint64_t>(st.st_size);
            place.bytes = line;
        }
        return true;
    }
    reason = SystemText(errno);
    if (sized) {
        // Drop a partly written line, so the log holds whole records only. Nobody else writes
        // while the lock is held.
        [[maybe_unused]] const int ignored = m_io.Truncate(m_fd, st.st_size);
    }
    return false;
}

bool CsvPasswordLogWriter::RemoveRecord(const PasswordRecordPlace& place) {
    if (m_fd < 0) {
        return false;
    }
    const FileLock lock(m_fd);
    struct stat st {};
    std::string found;
    if (!lock.locked() || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != place.offset + place.bytes.size() ||
        !ReadAllAt(m_fd, found, place.bytes.size(), static_cast<off_t>(place.offset)) ||
        found != place.bytes) {
        return false;
    }
    return m_io.Truncate(m_fd, static_cast<off_t>(place.offset)) == 0 && SyncFile(m_io, m_fd);
}

void CsvPasswordLogWriter::CloseFile() noexcept {
    if (m_fd >= 0) {
        // Every record was synced when it was written: a failing close loses nothing.
        m_io.Close(m_fd);
        m_fd = -1;
    }
}

} // namespace tessaril
