#pragma once
// Recovery of the commits that an interrupted run left unfinished for a password log: copies
// whose records are on disk but that never got their names.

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
CommitRecoveryReport RecoverInterruptedCommits(const std::string& password_file, FileIo& io);

} // namespace tessaril
