// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Holds back the signals that end the program (SIGINT, SIGTERM) while a line of a log is written,
// so that even a program ended by one at once never leaves half a line behind: a signal that
// arrives meanwhile takes effect when the line is whole. The mask is the calling thread's: a
// program that starts threads of its own runs them with these signals blocked, so that the
// signals reach the thread that writes the logs.

#include <csignal>

namespace tessaril {

class DeferredSignals {
public:
    // Blocks SIGINT and SIGTERM for the calling thread. Does not throw.
    DeferredSignals() noexcept;
    // Restores the thread's signal mask; a signal held back is delivered now. Does not throw.
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

private:
    sigset_t m_previous;
    bool m_blocked;
};

} // namespace tessaril
