// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/logs/ProcessingLog.h"

#include "util/BuildVersion.h"
#include "util/DeferredSignals.h"
#include "util/TextConv.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <utility>

namespace tessaril {

namespace {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::string StampText(const char* heading) {
    const std::tm t = LocalNow();
    return fmt::format("{}: {}/{}/{} , TIME: {}:{}:{}", heading, t.tm_mday, t.tm_mon + 1,
                       t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

} // namespace

std::string DayFirstTimestamp(const std::tm& t) {
    return fmt::format("{:02}/{:02}/{} , {:02}:{:02}:{:02}", t.tm_mday, t.tm_mon + 1,
                       t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

ProcessingLog& ProcessingLog::Instance() {
    static ProcessingLog log;
    return log;
}

ProcessingLog::~ProcessingLog() {
    if (m_fd >= 0) {
        m_io->Close(m_fd);
    }
}

bool ProcessingLog::LogOpen(const std::string& path, const ApplicationServices& app) {
    if (path.empty()) {
        return false;
    }
    if (m_fd >= 0) {
        LogClose(app);
    }
    m_error.clear();
    m_io = &app.Files();
    m_fd = m_io->Open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    m_path = path;
    LogLine(StampText("LOG STARTED"));
    LogFlush();
    return true;
}

void ProcessingLog::LogLine(const std::string& text) {
    if (m_fd < 0) {
        return;
    }
    // Input names may hold bytes that are not UTF-8; the log stays readable text (U+FFFD).
    const std::string line = fmt::format("{}: {}\r\n", m_counter, ValidUtf8(text));
    ++m_counter;
    // Each line reaches the file whole before a signal may end the program: a log that ends,
    // ends with a complete line.
    const DeferredSignals deferred;
    if (!WriteAll(*m_io, m_fd, line.data(), line.size())) {
        Fail(errno);
    }
}

void ProcessingLog::Fail(int error) {
    // A log that cannot be written must not stop the job: give it up, and keep the reason.
    if (m_error.empty()) {
        m_error = std::strerror(error != 0 ? error : EIO);
    }
    if (m_fd >= 0) {
        m_io->Close(std::exchange(m_fd, -1));
    }
}

void ProcessingLog::LogValue(const std::string& label, const std::string& value, int indent) {
    LogLine(std::string(static_cast<size_t>(indent > 0 ? indent : 0), '\t') +
            fmt::format("{} : {}", label, value));
}

void ProcessingLog::LogNumber(const std::string& label, long long number, int indent) {
    LogValue(label, fmt::format("{}", number), indent);
}

void ProcessingLog::LogTimestamp(const std::string& label) {
    LogValue(label, DayFirstTimestamp(LocalNow()));
}

void ProcessingLog::LogSeparator() {
    LogLine(std::string(76, '-'));
}

void ProcessingLog::LogFlush() {
    // Every line is handed to the system as it is written: nothing is held back here.
}

bool ProcessingLog::LogClose(const ApplicationServices& app, const std::string& name) {
    if (m_fd < 0) {
        return m_error.empty();
    }
    LogLine(StampText("LOG STOPPED"));
    if (!name.empty()) {
        LogValue("Plugin", name);
    }
    LogValue("Host application", app.HostProgram());
    LogValue("Language", app.Language());
    const HostVersion version = app.Version();
    LogLine(fmt::format("Software build date: {}, host version: {}.{} ", BuildDate(), version.major,
                        version.minor));
    if (m_fd >= 0) {
        if (m_io->Sync(m_fd) != 0) {
            Fail(errno);
        } else if (m_io->Close(std::exchange(m_fd, -1)) != 0) {
            Fail(errno);
        }
    }
    return m_error.empty();
}

} // namespace tessaril
