// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CsvPasswordLogWriter.h"

#include "LockedFile.h"
#include "util/AtomicFile.h"
#include "util/StringUtil.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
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

CsvPasswordLogWriter::CsvPasswordLogWriter(int fd, std::string path, FileIo& io)
    : PasswordLogWriter(std::move(path), io), m_fd(fd), m_io(io) {}

CsvPasswordLogWriter::~CsvPasswordLogWriter() {
    CloseFile();
}

std::unique_ptr<CsvPasswordLogWriter> CsvPasswordLogWriter::Open(const std::string& path,
                                                                 bool append, FileIo& io) {
    int fd = io.Open(path, O_RDWR | O_APPEND);
    if (fd < 0 && errno == ENOENT) {
        fd = io.Open(path, O_RDWR | O_CREAT | O_APPEND, 0600);
        // The new log's name must survive a power cut as surely as the copies' names.
        if (fd >= 0 && io.SyncFolder(FolderOf(path)) != 0) {
            io.Close(fd);
            return nullptr;
        }
    }
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<CsvPasswordLogWriter> writer(new CsvPasswordLogWriter(fd, path, io));
    const FileLock lock(fd);
    struct stat st {};
    if (!lock.locked() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return writer; // a device or a pipe: nothing to empty or repair
    }
    if (!append) {
        // Emptied under the lock, so that no record another run is appending is cut in half.
        if (io.Truncate(fd, 0) != 0) {
            return nullptr;
        }
        return writer;
    }
    std::string last;
    if (st.st_size > 0 && ReadAllAt(fd, last, 1, st.st_size - 1) && last != "\n") {
        // A record cut off by a power cut or a full disk of an earlier program: it stays as it is
        // (it may hold a password someone needs), and the next record starts on a new line.
        if (!WriteAll(io, fd, "\r\n", 2) || !SyncFile(io, fd)) {
            return nullptr;
        }
        writer->AddNote(fmt::format("The password file {} ended with an incomplete record; it "
                                    "was kept, and the next records start on a new line.",
                                    path));
    }
    return writer;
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

bool CsvPasswordLogWriter::PlaceRecords(const std::vector<PasswordRecord>& records,
                                        std::vector<PasswordRecordPlace>& places,
                                        std::string& reason) {
    places.clear();
    if (m_fd < 0) {
        reason = SystemText(EBADF);
        return false;
    }
    struct stat st {};
    // A device or a pipe has no offsets: its records cannot be taken back.
    const bool sized = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    auto offset = sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    for (const PasswordRecord& r : records) {
        std::string line =
            FormatRecord(r.time_stamp, r.output_path, r.open_password, r.perms_password);
        const std::uint64_t length = line.size();
        places.push_back({offset, std::move(line)});
        offset += length;
    }
    return true;
}

bool CsvPasswordLogWriter::WritePlaced(const std::vector<PasswordRecordPlace>& places,
                                       std::string& reason) {
    if (m_fd < 0) {
        reason = SystemText(EBADF);
        return false;
    }
    std::string lines;
    for (const PasswordRecordPlace& place : places) {
        lines += place.bytes;
    }
    struct stat st {};
    const bool sized = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    if (WriteAll(m_io, m_fd, lines.data(), lines.size()) && SyncFile(m_io, m_fd)) {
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

bool CsvPasswordLogWriter::RemoveRecords(std::uint64_t offset, const std::string& bytes,
                                         std::string& reason) {
    struct stat st {};
    std::string found;
    if (m_fd < 0 || !m_lock || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != offset + bytes.size() ||
        !ReadAllAt(m_fd, found, bytes.size(), static_cast<off_t>(offset)) || found != bytes) {
        reason = "the records are no longer the last ones of the password file";
        return false;
    }
    if (m_io.Truncate(m_fd, static_cast<off_t>(offset)) != 0 || !SyncFile(m_io, m_fd)) {
        reason = SystemText(errno);
        return false;
    }
    return true;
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
