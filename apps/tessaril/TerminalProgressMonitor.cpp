// SPDX-License-Identifier: AGPL-3.0-or-later
#include "TerminalProgressMonitor.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace tessaril::cli {

namespace {

// Monotonic time (ns) of the first SIGINT or SIGTERM since the monitor was made; 0 before any.
std::atomic<long long> g_first_signal_ns{0};
struct sigaction g_previous_int {};
struct sigaction g_previous_term {};

// Signals within this time of the first are the same request: `timeout` and a shell send SIGINT
// to the program and again to its process group, so one request often arrives twice.
constexpr long long kSameRequestNs = 1'000'000'000;

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// SIGINT and SIGTERM are the Cancel button: the batch stops before its next document and ends
// normally, with its logs and report. A later second signal ends the program at once, as the
// shell expects of an interrupted program; log lines are written with these signals held back,
// so even then no line is cut in half.
void OnEndSignal(int signal_number) {
    const long long now = MonotonicNs();
    long long first = 0;
    if (g_first_signal_ns.compare_exchange_strong(first, now > 0 ? now : 1)) {
        return;
    }
    if (now - first < kSameRequestNs) {
        return;
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

static_assert(std::atomic<long long>::is_always_lock_free, "used from a signal handler");

size_t TerminalWidth() {
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) {
        return ws.ws_col;
    }
    return 80;
}

// Cuts UTF-8 text to at most `width` bytes without splitting a character.
std::string Fit(const std::string& text, size_t width) {
    if (text.size() <= width) {
        return text;
    }
    size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

} // namespace

TerminalProgressMonitor::TerminalProgressMonitor() : m_tty(isatty(STDERR_FILENO) != 0) {
    g_first_signal_ns = 0;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &g_previous_int);
    sigaction(SIGTERM, &action, &g_previous_term);
}

TerminalProgressMonitor::~TerminalProgressMonitor() {
    Hide();
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
}

void TerminalProgressMonitor::Show() {
    m_visible = true;
    Redraw();
}

void TerminalProgressMonitor::Hide() {
    if (m_visible && m_tty) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    m_visible = false;
}

void TerminalProgressMonitor::SetStatusLine(const std::string& text) {
    m_status = text;
    Redraw();
}

void TerminalProgressMonitor::SetHeading(const std::string& text) {
    m_heading = text;
    Redraw();
}

void TerminalProgressMonitor::SetTotal(int total) {
    m_total = total;
}

void TerminalProgressMonitor::SetPosition(int done) {
    // The count replaces any heading, as on the dialog.
    m_heading = fmt::format("Number of documents processed: {} out of {}", done, m_total);
    Redraw();
}

bool TerminalProgressMonitor::IsCancelled() {
    return g_first_signal_ns.load() != 0;
}

void TerminalProgressMonitor::Redraw() {
    if (!m_tty || !m_visible) {
        return;
    }
    std::string line = m_heading;
    if (!m_status.empty()) {
        line += line.empty() ? m_status : "  " + m_status;
    }
    std::fprintf(stderr, "\r\033[K%s", Fit(line, TerminalWidth() - 1).c_str());
    std::fflush(stderr);
}

} // namespace tessaril::cli
