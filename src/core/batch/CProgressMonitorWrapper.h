// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The progress interface of a batch. The desktop program shows it as the "Securing Documents"
// dialog, the command line as one line on a terminal; a batch without a user gets the quiet one.

#include <string>

namespace tessaril {

class CProgressMonitorWrapper {
public:
    virtual ~CProgressMonitorWrapper() = default;

    virtual void Show() = 0;
    // Only after the batch loop has ended: a hidden monitor reads as cancelled.
    virtual void Hide() = 0;
    // The document being worked on.
    virtual void SetStatusLine(const std::string& text) = 0;
    virtual void SetHeading(const std::string& text) = 0;
    virtual void SetTotal(int total) = 0;
    // Number of documents done; shows "Number of documents processed: %d out of %d".
    virtual void SetPosition(int done) = 0;
    // True once the user has asked to stop; polled between documents.
    virtual bool IsCancelled() = 0;
};

// A monitor that shows nothing and is never cancelled.
class QuietProgressMonitor : public CProgressMonitorWrapper {
public:
    void Show() override {}
    void Hide() override {}
    void SetStatusLine(const std::string&) override {}
    void SetHeading(const std::string&) override {}
    void SetTotal(int) override {}
    void SetPosition(int) override {}
    bool IsCancelled() override { return false; }
};

} // namespace tessaril
