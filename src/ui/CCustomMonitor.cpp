// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/CCustomMonitor.h"

#include "CDlgProgressMonitor.h"

#include <QString>

namespace tessaril {

// Deletes through the QPointer, which Qt clears when the window is destroyed by other means, so a
// window already gone yields null and the delete does nothing.
CCustomMonitor::~CCustomMonitor() {
    delete m_dialog.data();
}

// Any earlier window is destroyed before a new one is made, so a monitor owns at most one window
// at a time.
void CCustomMonitor::Create() {
    delete m_dialog.data();
    m_dialog = new CDlgProgressMonitor;
    // Never reset. A window that later disappears is then read as a cancel rather than as never
    // having been shown.
    m_had_dialog = true;
}

CDlgProgressMonitor* CCustomMonitor::Dialog() const {
    return m_dialog.data();
}

void CCustomMonitor::Show() {
    if (Exists()) {
        m_dialog->show();
    }
}

void CCustomMonitor::Hide() {
    if (Exists()) {
        m_dialog->hide();
    }
}

void CCustomMonitor::SetStatusLine(const std::string& text) {
    if (Exists()) {
        m_dialog->SetStatusText(QString::fromStdString(text));
    }
}

void CCustomMonitor::SetHeading(const std::string& text) {
    if (Exists()) {
        m_dialog->SetHeadingText(QString::fromStdString(text));
    }
}

void CCustomMonitor::SetTotal(int total) {
    if (Exists()) {
        m_dialog->SetTotal(total);
    }
}

void CCustomMonitor::SetPosition(int done) {
    if (Exists()) {
        m_dialog->Update(done);
    }
}

// Create leaves the window hidden, so Show must come before the first call, or the hidden window
// reads as cancelled. The pump lets clicks on Cancel or the close box run; either hides the
// window.
bool CCustomMonitor::IsCancelled() {
    if (!m_had_dialog) {
        return false;
    }
    if (!Exists()) {
        return true;
    }
    PumpMessages();
    // Exists is checked again because the pump may have destroyed the window.
    return !Exists() || !m_dialog->isVisible();
}

} // namespace tessaril
