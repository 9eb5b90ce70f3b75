#pragma once
// Batch progress on a terminal: one line on standard error, redrawn in place, with the heading,
// the count and the document being secured. Nothing is drawn when standard error is not a
// terminal. Ctrl+C is the Cancel button: the batch stops before its next document and ends
// normally; a second Ctrl+C ends the program at once.

#include "core/CProgressMonitorWrapper.h"

#include <string>

namespace tessaril::cli {

class TerminalProgressMonitor : public CProgressMonitorWrapper {
public:
    // Installs the Ctrl+C handler for the monitor's lifetime.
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
