// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/DeferredSignals.h"

#include <pthread.h>

namespace tessaril {

DeferredSignals::DeferredSignals() noexcept : m_previous() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // m_blocked records success, so the destructor restores m_previous only when pthread_sigmask
    // has filled it in.
    m_blocked = pthread_sigmask(SIG_BLOCK, &ending, &m_previous) == 0;
}

DeferredSignals::~DeferredSignals() {
    if (m_blocked) {
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
}

} // namespace tessaril
