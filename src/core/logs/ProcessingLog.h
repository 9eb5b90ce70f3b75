// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The numbered processing log that every interactive job leaves in its output folder. One log
// is open at a time; the line counter starts at 1 when the program starts and is never reset, so
// a second job continues the numbering. Every line reads "%d: %s" and ends with CR LF.

#include "host/ApplicationServices.h"
#include "util/FileIo.h"

#include <ctime>
#include <string>

namespace tessaril {

class ProcessingLog {
public:
    // The program-wide log. Not thread-safe: used by the thread that runs jobs.
    static ProcessingLog& Instance();

    ProcessingLog() = default;
    ~ProcessingLog();
    ProcessingLog(const ProcessingLog&) = delete;
    ProcessingLog& operator=(const ProcessingLog&) = delete;

    // Opens (creates or truncates) `path` and writes the start line; closes an open log first
    // (closing lines without the "Plugin" line, which need `app`). False for an empty path or a
    // file that cannot be created; then no log is open. The log is written through app.Files()
    // until it is closed.
    bool LogOpen(const std::string& path, const ApplicationServices& app);
    // Every writing operation does nothing while no log is open.
    void LogLine(const std::string& text);
    void LogValue(const std::string& label, const std::string& value, int indent = 0);
    void LogNumber(const std::string& label, long long number, int indent = 0);
    void LogTimestamp(const std::string& label);
    void LogSeparator();
    void LogFlush();
    // Writes the closing lines, syncs and closes the file. False when any line of the log
    // could not be written (WriteError says why).
    bool LogClose(const ApplicationServices& app, const std::string& name = {});

    // Why the log last opened could not be written whole (the system's text), or empty. A
    // write, flush, sync or close that fails gives the log up for the rest of the job.
    const std::string& WriteError() const { return m_error; }

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& LastPath() const { return m_path; }
    int NextLineNumber() const { return m_counter; }

private:
    int m_fd = -1;
    FileIo* m_io = nullptr; // the file system the open log is written through
    std::string m_path;
    std::string m_error;
    int m_counter = 1;

    void Fail(int error);
};

// "%02d/%02d/%d , %02d:%02d:%02d": day, month, year, hour, minute, second (the time stamp lines
// of the processing log and of the unattended run log).
std::string DayFirstTimestamp(const std::tm& local);

} // namespace tessaril
