#include "TerminalProgressMonitor.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessaril::cli {

namespace {

std::atomic<int> g_interrupts{0};
struct sigaction g_previous {};

void OnInterrupt(int) {
    if (g_interrupts.fetch_add(1) >= 1) {
        // Second Ctrl+C: stop now, as the shell expects of an interrupted program.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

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
    g_interrupts = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previous);
}

TerminalProgressMonitor::~TerminalProgressMonitor() {
    Hide();
    sigaction(SIGINT, &g_previous, nullptr);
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
    return g_interrupts.load() > 0;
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
