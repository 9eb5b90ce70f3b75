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

CsvPasswordLogWriter::CsvPasswordLogWriter(int fd, FileIo& io) : m_fd(fd), m_io(io) {}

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

bool CsvPasswordLogWriter::LockFile(std::string& reason) {
    if (m_fd < 0) {
        reason = SystemText(EBADF);
        return false;
    }
    m_lock = std::make_unique<FileLock>(m_fd);
    if (!m_lock->locked()) {
        reason = SystemText(m_lock->error());
        m_lock.reset();
        return false;
    }
    return true;
}

void CsvPasswordLogWriter::UnlockFile() noexcept {
    m_lock.reset();
}

bool CsvPasswordLogWriter::WriteRecords(const std::vector<PasswordRecord>& records,
                                        std::vector<PasswordRecordPlace>& places,
                                        std::string& reason) {
    places.clear();
    if (m_fd < 0) {
        reason = SystemText(EBADF);
        return false;
    }
    std::string lines;
    std::vector<std::string> each;
    each.reserve(records.size());
    for (const PasswordRecord& r : records) {
        each.push_back(
            FormatRecord(r.time_stamp, r.output_path, r.open_password, r.perms_password));
        lines += each.back();
    }
    struct stat st {};
    const bool sized = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    if (WriteAll(m_io, m_fd, lines.data(), lines.size()) && SyncFile(m_io, m_fd)) {
        if (sized) {
            auto offset = static_cast<std::uint64_t>(st.st_size);
            for (std::string& line : each) {
                const std::uint64_t length = line.size();
                places.push_back({offset, std::move(line)});
                offset += length;
            }
        } else {
            places.resize(records.size());
        }
        return true;
    }
    reason = SystemText(errno);
    if (sized) {
        // Drop partly written lines, so the log holds whole records only. Nobody else writes
        // while the lock is held.
        [[maybe_unused]] const int ignored = m_io.Truncate(m_fd, st.st_size);
    }
    return false;
}

bool CsvPasswordLogWriter::RemoveRecords(std::uint64_t offset, const std::string& bytes) {
    struct stat st {};
    std::string found;
    if (m_fd < 0 || !m_lock || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != offset + bytes.size() ||
        !ReadAllAt(m_fd, found, bytes.size(), static_cast<off_t>(offset)) || found != bytes) {
        return false;
    }
    return m_io.Truncate(m_fd, static_cast<off_t>(offset)) == 0 && SyncFile(m_io, m_fd);
}

void CsvPasswordLogWriter::CloseFile() noexcept {
    m_lock.reset();
    if (m_fd >= 0) {
        // Every record was synced when it was written: a failing close loses nothing.
        m_io.Close(m_fd);
        m_fd = -1;
    }
}

} // namespace tessaril
