/*
 * Opens, writes to and closes the batch's password log, which lives in settings.PasswordLogStream
 * as a PasswordLogWriter. OpenPasswordLog closes any earlier log, then picks the XML writer when
 * the file name ends in "xml" (any case) and the CSV writer otherwise, and records the choice in
 * PasswordLogFormat as 1 or 0. AppendPasswordRecord stamps each record with the local time and
 * fails while no log is open. ClosePasswordLog closes the writer and drops it.
 */
#include "core/PasswordLog.h"

#include "CsvPasswordLogWriter.h"
#include "XmlPasswordLogWriter.h"
#include "core/JobSettings.h"
#include "core/PasswordLogWriter.h"
#include "util/DeferredSignals.h"
#include "util/TextConv.h"

#include <ctime>

namespace tessaril {

// Local time as month/day/year and time, e.g. "03/07/24 14:05:09"; empty when the time cannot be
// converted or formatted.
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

bool OpenPasswordLog(JobSettings& settings, std::string& message) {
    const std::string& path = settings.PasswordFile;
    if (path.empty()) {
        return false;
    }
    // Closes an open log first, so its file lock is dropped before the stream is replaced.
    ClosePasswordLog(settings);
    // A path of three characters or fewer is compared whole, so "log.XML" and "xml" both choose
    // XML, while ".txt" or no extension chooses CSV.
    const std::string ending = AsciiLower(path.size() > 3 ? path.substr(path.size() - 3) : path);
    if (ending != "xml") {
        settings.PasswordLogFormat = 0;
        settings.PasswordLogStream = CsvPasswordLogWriter::Open(path, settings.AppendPasswords);
        // The CSV writer reports failure only by a null result, so the message is set here; the
        // XML writer fills `message` itself.
        if (!settings.PasswordLogStream) {
            message = "Can't create output file for storing passwords.";
            return false;
        }
        return true;
    }
    settings.PasswordLogFormat = 1;
    settings.PasswordLogStream =
        XmlPasswordLogWriter::Open(path, settings.AppendPasswords, message);
    return settings.PasswordLogStream != nullptr;
}

bool AppendPasswordRecord(JobSettings& settings, const std::string& output_path,
                          const std::string& open_password, const std::string& perms_password) {
    const DeferredSignals deferred; // a record is never cut in half by a signal
    if (!settings.PasswordLogStream) {
        return false;
    }
    return settings.PasswordLogStream->Append(PasswordLogTimeStamp(), output_path, open_password,
                                              perms_password);
}

// Does nothing when no log is open, so both OpenPasswordLog and the batch's cleanup can call it.
void ClosePasswordLog(JobSettings& settings) {
    if (settings.PasswordLogStream) {
        settings.PasswordLogStream->Close();
        settings.PasswordLogStream.reset();
    }
}

} // namespace tessaril
