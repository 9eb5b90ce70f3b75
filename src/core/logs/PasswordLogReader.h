// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reads a password log back: the records of a CSV or an XML log, as the log writers write them
// (and as earlier versions wrote them), with where each one stands in its log.

#include <cstddef>
#include <string>
#include <vector>

namespace tessaril {

// One record of a password log.
struct LoggedPasswordRecord {
    std::size_t log = 0;    // index of its log among those read together
    std::size_t number = 0; // 1-based place in its log (CSV: counting the unreadable ones too)
    std::string time_stamp;
    std::string output_path;
    std::string open_password;
    std::string perms_password;
};

// What one log holds.
struct PasswordLogContents {
    std::vector<LoggedPasswordRecord> records;
    // CSV: the 1-based places of lines that are no record of four fields.
    std::vector<std::size_t> unreadable;
    // CSV: the last line has no line break, so it may be cut short (a run was stopped while it
    // wrote it); it is not among the records.
    bool torn_tail = false;
};

// Reads the log at `path`, whose format follows its name as the writers choose it (a name ending
// in "xml", any case, is an XML log). CSV fields are read as RFC 4180 says; a line that does not
// read so is read as earlier versions wrote it (nothing quoted but the passwords, nothing
// escaped). `log` goes into every record. False, with `error` saying why, when the file cannot be
// read or (XML) does not parse. Does not throw (but bad_alloc).
bool ReadPasswordLog(const std::string& path, std::size_t log, PasswordLogContents& contents,
                     std::string& error);

// Whether `path` names an XML log. Does not throw (but bad_alloc).
bool IsXmlPasswordLog(const std::string& path);

} // namespace tessaril
