// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Batch progress on a terminal: one line on standard error, redrawn in place, with the heading,
// the count and the document being secured. Nothing is drawn when standard error is not a
// terminal. Ctrl+C (SIGINT) and SIGTERM are the Cancel button, with or without a terminal: the
// batch stops before its next document and ends normally. A second signal within a second of
// the first is the same request; a later one ends the program at once.

#include "core/batch/CProgressMonitorWrapper.h"

#include <string>

namespace tessaril::cli {

class TerminalProgressMonitor : public CProgressMonitorWrapper {
public:
    // Installs the SIGINT and SIGTERM handlers for the monitor's lifetime.
    TerminalProgressMonitor();
    ~TerminalProgressMonitor() override;
    TerminalProgressMonitor(const TerminalProgressMonitor&) = delete;
    TerminalProgressMonitor& operator=(const TerminalProgressMonitor&) = delete;

    void Show() override;
    void Hide() override;
    void SetStatusLine(const std::string& text) override;
    void SetHeading(const std::string& text) override;
    void SetTotal(int total) override;
    void SetPosition(int done) override;
    bool IsCancelled() override;

private:
    void Redraw();

    bool m_tty;
    bool m_visible = false;
    int m_total = 100;
    std::string m_heading;
    std::string m_status;
};

} // namespace tessaril::cli
