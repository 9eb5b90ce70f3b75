// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A run's hold on its password log for as long as the log is open. Runs that add records to a
// log share it; a run that starts a fresh log (AppendPasswords off) needs it alone, so that it
// never moves a log away under a run that is still writing to it. The hold is an open-file-
// description lock (fcntl F_OFD_*) on the log file, which neither conflicts with the lock each
// append takes (flock) nor goes away when another descriptor of the file is closed.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "util/FileIo.h"

#include <memory>
#include <string>

namespace tessaril {

class PasswordLogClaim {
public:
    ~PasswordLogClaim();
    PasswordLogClaim(const PasswordLogClaim&) = delete;
    PasswordLogClaim& operator=(const PasswordLogClaim&) = delete;

    // Takes the log at `path` (created empty with mode 0600 when missing) for a run.
    //
    // With `fresh` (AppendPasswords off) the run needs the log alone: when another run holds it,
    // returns nullptr with `in_use` set and changes nothing. A log that holds records is then
    // moved to the first free name `path`.1, `path`.2, ... (`kept` receives it) and an empty file
    // takes its place; the folder is synced. Without `fresh` the claim waits only while another
    // run is starting a fresh log there.
    //
    // nullptr with `reason` set to the system's text when the log cannot be claimed. Every
    // change goes through `io`, which must outlive the claim. Does not throw (but bad_alloc).
    static std::unique_ptr<PasswordLogClaim> Take(const std::string& path, bool fresh, FileIo& io,
                                                  std::string& kept, bool& in_use,
                                                  std::string& reason);

    // Moves the hold to the file now at the log's path when a writer put a new file there (an
    // old log rewritten whole). Does not throw.
    void Follow() noexcept;

private:
    PasswordLogClaim(int fd, std::string path, FileIo& io);

    int m_fd;
    std::string m_path;
    FileIo& m_io;
};

// Whether the log file at `path` holds anything worth keeping: any byte of a CSV log; for an
// XML log (`xml`) anything but a new, empty log of ours (a root without elements). Does not
// throw (but bad_alloc).
bool PasswordLogHoldsRecords(const std::string& path, bool xml);

} // namespace tessaril
