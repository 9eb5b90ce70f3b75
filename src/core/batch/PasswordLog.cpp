// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PasswordLog.h"

#include "CsvPasswordLogWriter.h"
#include "PasswordLogClaim.h"
#include "PasswordLogWriter.h"
#include "XmlPasswordLogWriter.h"
#include "core/batch/BatchContext.h"
#include "core/settings/JobSettings.h"
#include "util/TextConv.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

std::string PasswordLogTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[128];
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(buffer, sizeof buffer, "%m/%d/%y %H:%M:%S", &local) == 0) {
        return {};
    }
    return buffer;
}

namespace {

// A PDF document found where the log should be: appending records to it would damage the
// document and hide the passwords.
bool IsPdfDocument(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    char head[5] = {};
    const bool pdf = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                     std::string(head, sizeof head) == "%PDF-";
    ::close(fd);
    return pdf;
}

constexpr char kCannotCreatePasswordLog[] = "Can't create output file for storing passwords.";

// The message for a password log that cannot be made: where, and the system's reason.
std::string CannotCreatePasswordLog(const std::string& path, int error) {
    if (error == 0) {
        return fmt::format("Can't create output file for storing passwords: {}.", path);
    }
    return fmt::format("Can't create output file for storing passwords: {} ({}).", path,
                       std::strerror(error));
}

} // namespace

std::string PasswordLogExposure(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0044) == 0) {
        return {};
    }
    return fmt::format("The password file {} can be read by other users of this computer "
                       "(mode {:04o}); 'chmod 600' keeps its passwords to you.",
                       path, st.st_mode & 07777);
}

bool OpenPasswordLog(BatchContext& batch, std::string& message, FileIo& io) {
    const JobSettings& settings = batch.Settings();
    const std::string& path = settings.PasswordFile;
    if (path.empty()) {
        message = "Can't create output file for storing passwords (no password file is set).";
        return false;
    }
    ClosePasswordLog(batch);
    if (IsPdfDocument(path)) {
        message = fmt::format("The password file is a PDF document: {}", path);
        return false;
    }
    // A fresh log never empties one that holds records: they are kept beside it. And it never
    // starts while another run is still writing the log.
    bool in_use = false;
    std::string reason;
    batch.KeptPasswordLog.clear();
    batch.PasswordLogHold = PasswordLogClaim::Take(path, !settings.AppendPasswords, io,
                                                   batch.KeptPasswordLog, in_use, reason);
    if (!batch.PasswordLogHold) {
        message = in_use ? fmt::format("Can't create output file for storing passwords. ({} is "
                                       "still being written by another run)",
                                       path)
                  : reason.empty()
                      ? CannotCreatePasswordLog(path, 0)
                      : fmt::format("Can't create output file for storing passwords: {} ({}).",
                                    path, reason);
        return false;
    }
    const std::string ending = AsciiLower(path.size() > 3 ? path.substr(path.size() - 3) : path);
    errno = 0; // the failing call's error says why the log cannot be made
    if (ending != "xml") {
        batch.PasswordLogFormat = 0;
        batch.PasswordLogStream = CsvPasswordLogWriter::Open(path, settings.AppendPasswords, io);
        if (!batch.PasswordLogStream) {
            message = CannotCreatePasswordLog(path, errno);
            batch.PasswordLogHold.reset();
            return false;
        }
        return true;
    }
    batch.PasswordLogFormat = 1;
    batch.PasswordLogStream =
        XmlPasswordLogWriter::Open(path, settings.AppendPasswords, message, io);
    if (!batch.PasswordLogStream && message == kCannotCreatePasswordLog) {
        message = CannotCreatePasswordLog(path, errno);
    }
    if (!batch.PasswordLogStream) {
        batch.PasswordLogHold.reset();
        return false;
    }
    batch.PasswordLogHold->Follow(); // an old log rewritten in our layout is a new file
    return true;
}

void ClosePasswordLog(BatchContext& batch) {
    if (batch.PasswordLogStream) {
        batch.PasswordLogStream->Close();
        batch.PasswordLogStream.reset();
    }
    batch.PasswordLogHold.reset();
}

} // namespace tessaril
