#include "core/CommitRecovery.h"

namespace tessaril {

CommitRecoveryReport RecoverInterruptedCommits(const std::string&, FileIo&) {
    // Nothing is left unfinished yet: every commit completes before its run ends.
    return {};
}

} // namespace tessaril
