#include "CsvPasswordLogWriter.h"

#include "util/StringUtil.h"
#include "util/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace {

std::string Quoted(const std::string& field) { return DoubleQuoted(field); }

// A field that would break the line or the columns is quoted; every other field stays bare.
std::string QuotedIfNeeded(const std::string& field) {
    return field.find_first_of(",\"\r\n") == std::string::npos ? field : Quoted(field);
}

} // namespace

CsvPasswordLogWriter::~CsvPasswordLogWriter() {
    CloseFile();
}

std::unique_ptr<CsvPasswordLogWriter> CsvPasswordLogWriter::Open(const std::string& path,
                                                                 bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<CsvPasswordLogWriter>(new CsvPasswordLogWriter(fd));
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
                                       const std::string& perms_password) {
    if (m_fd < 0) {
        return false;
    }
    const std::string line = FormatRecord(time_stamp, output_path, open_password, perms_password);
    struct stat st {};
    const bool sized = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    if (WriteAll(m_fd, line.data(), line.size())) {
        return true;
    }
    if (sized) {
        // Drop a partly written line, so the log holds whole records only.
        [[maybe_unused]] const int ignored = ::ftruncate(m_fd, st.st_size);
    }
    return false;
}

void CsvPasswordLogWriter::CloseFile() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace tessaril
