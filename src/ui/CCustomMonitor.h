// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The batch's progress monitor over the "Securing Documents" window.

#include "core/batch/CProgressMonitorWrapper.h"

#include <QPointer>

namespace tessaril {

class CDlgProgressMonitor;

class CCustomMonitor : public CProgressMonitorWrapper {
public:
    CCustomMonitor() = default;
    // Destroys the window when it exists.
    ~CCustomMonitor() override;
    CCustomMonitor(const CCustomMonitor&) = delete;
    CCustomMonitor& operator=(const CCustomMonitor&) = delete;

    // Makes (or remakes) the window, hidden.
    void Create();

    // Every operation does nothing while there is no window.
    void Show() override;
    void Hide() override;
    void SetStatusLine(const std::string& text) override;
    void SetHeading(const std::string& text) override;
    void SetTotal(int total) override;
    void SetPosition(int done) override;
    // False without a window object; otherwise pumps, then true when the window is hidden.
    bool IsCancelled() override;

    // The window, or null.
    CDlgProgressMonitor* Dialog() const;

private:
    bool Exists() const { return !m_dialog.isNull(); }

    QPointer<CDlgProgressMonitor> m_dialog;
    // Set once Create made a window: a window that went away since still counts as cancelled.
    bool m_had_dialog = false;
};

} // namespace tessaril
