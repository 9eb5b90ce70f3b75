// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Proof that every logged password opens its file: reads one or more password logs (the shards of
// one batch, say), opens every copy named there with its logged passwords and checks what each
// password gives, and lists what does not hold. Nothing is changed on disk.

#include "core/logs/PasswordLogReader.h"
#include "core/settings/JobSettings.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tessaril {

struct VerifyOptions {
    std::vector<std::string> logs; // CSV or XML password logs
    // A folder whose PDF files must each have a record; empty for none. A record whose copy is
    // not in it is looked for there by its file name (by its place under the batch's common
    // folder, and in the subfolders, when the batch's copies were in more than one folder).
    // Its temporary files (and those beside the copies) are listed.
    std::string folder;
    // Removes the temporary files that no commit journal names and no running program holds.
    bool remove_temporaries = false;
    // Copies whose passwords open them only in the form a converting reader gives them count
    // as verified.
    bool allow_converted_passwords = false;
    // The settings whose cipher and permissions every copy must carry; null for any.
    const JobSettings* settings = nullptr;
    // How many copies are checked at once, each on a thread with its own PDF engine; 0 for one
    // per core.
    int jobs = 0;
};

// What became of one record.
enum class RecordVerdict {
    Verified,   // the copy opens with its passwords as the record says
    Superseded, // a newer record names the same file: that one must open it
    Missing,    // no file where the record says
    Failed,     // the file does not open as the record says, or differs from the settings
};

struct VerifiedRecord {
    LoggedPasswordRecord record;
    RecordVerdict verdict = RecordVerdict::Failed;
    std::string line; // the line that reports it (empty for a verified record); no password
    // Where its copy was found by its file name in the folder, when not where the record says.
    std::string found_at;
    // Its passwords open the copy only as a converting reader gives them, not as typed.
    bool converted_only = false;
};

// A temporary file that an interrupted save or commit left.
struct LeftTemporaryFile {
    std::string path;
    bool needed = false;  // an unfinished commit journal names it
    bool removed = false; // removed by remove_temporaries
};

struct VerifyReport {
    std::vector<VerifiedRecord> records; // in the order of the logs and their records
    // Lines about the logs themselves: a log that cannot be read, a line that is no record (both
    // count as failures), an incomplete last record (a note only).
    std::vector<std::string> log_lines;
    std::vector<std::string> without_record; // the folder's PDF files that no record names
    std::vector<LeftTemporaryFile> temporaries;
    std::size_t verified = 0;
    std::size_t found_by_name = 0;  // verified or not, found in the folder by their names
    std::size_t converted_only = 0; // verified copies that open only with converted passwords
    bool allow_converted_passwords = false;
    std::size_t superseded = 0;
    std::size_t failed = 0; // records missing or failed, logs and lines that cannot be read

    // True when every record verified (or was superseded) and every PDF of the folder has one.
    // Copies that open only with converted passwords count only when they are allowed.
    bool AllVerified() const noexcept {
        return failed == 0 && without_record.empty() &&
               (converted_only == 0 || allow_converted_passwords);
    }
    // The line about the copies that open only with converted passwords; empty for none.
    std::string ConvertedOnlyLine() const;
    // The closing line: how many records there were and what became of them.
    std::string Summary(bool with_folder) const;
};

// Verifies the records of `options.logs`. For every output path the newest record (the last
// one in its log; between logs, the later time stamp, then the later log) must open the file:
// its open password opens it and the empty password does not, its permissions password grants
// every right, a wrong password gives nothing, and the whole file reads without damage; with
// settings, the cipher and the permissions are theirs. Older records of the same path are
// superseded. A relative output path is taken relative to the folder of its log; with a folder
// given, a copy not inside it is looked for there (see VerifyOptions::folder). Each password is
// tried as typed as well: a copy that opens only with the converted form is counted apart. The
// temporary files beside the copies, the logs and in the folder are listed (and, when asked,
// removed unless a commit journal needs them). Throws only bad_alloc.
VerifyReport VerifyPasswordLogs(const VerifyOptions& options);

} // namespace tessaril
