// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Finishing the commits of a run that was killed or lost its power in the middle of one.
//
// A batch commits a group of documents in this order, holding the lock of the password log:
// the secured copies are synced under temporary names and their folder is synced; a commit
// journal beside the log (".<log name>.journal") names each copy's temporary file, the name its
// record gives and where the record goes in the log, and is synced; the records are written and
// synced; the copies are renamed to their names; their folder is synced; the journal is emptied
// (not synced: a journal of a finished commit that survives a power cut finds nothing to do).
// A record is thus on disk only after its copy and the journal are, and the journal is emptied
// only after every rename of the group is.
//
// Whoever holds the lock of the log next and finds a journal that is not empty (another run
// appending, the next run, `tessaril verify --repair`) finishes what it describes: every copy
// whose record is in the log gets the name that its record gives (replacing a file there only
// when DoNotOverwrite was off); when that name was taken meanwhile and files may not be
// replaced, that record and the later ones of the group are taken back and their copies
// removed. Records that never reached the log are cut off when only a torn part of them is
// there, and their copies are removed. A copy that another living process holds locked is left
// alone. Afterwards every record of the log names a file that opens with it.

#include "util/FileIo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tessaril {

struct CommitRecoveryReport {
    std::size_t completed = 0;       // copies renamed to the names their records give
    std::size_t taken_back = 0;      // records taken back because their name was taken meanwhile
    std::vector<std::string> notes;  // what was done, one line each, for terminal and logs
    std::vector<std::string> errors; // what could not be done
};

// Finishes the commits that an interrupted run left for the password log `password_file`.
// Waits for the lock of the log while another run commits a group. Does not throw (but
// bad_alloc).
CommitRecoveryReport RecoverInterruptedCommits(const std::string& password_file, FileIo& io);

} // namespace tessaril
