// SPDX-License-Identifier: AGPL-3.0-or-later
#include "DesktopApplication.h"

#include "MainWindow.h"
#include "QtUiServices.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tessaril {

// The idle timer is only set up here. It starts with the first RegisterIdleProc and, as a
// repeating QTimer, then fires every interval. Tests can shorten that interval through
// SetIdleIntervalMs.
DesktopApplication::DesktopApplication(MainWindow& window) : m_window(window) {
    // 60 ticks of 1/60 second.
    m_idle_timer.setInterval(1000);
    connect(&m_idle_timer, &QTimer::timeout, this, &DesktopApplication::RunIdleProcs);
}

std::string DesktopApplication::Language() const {
    return LocaleLanguage();
}

int DesktopApplication::UnitsPreference() const {
    return m_window.Units();
}

void DesktopApplication::Alert(const std::string& message) {
    // The box is parented to the active window when there is one, so it stands over the window the
    // person is using, else over the main window. exec blocks until the box is dismissed.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tessaril"),
                    QString::fromStdString(message), QMessageBox::Ok,
                    QApplication::activeWindow() ? QApplication::activeWindow() : &m_window);
    box.exec();
}

bool DesktopApplication::Question(const std::string& message, bool default_answer) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tessaril"),
                    QString::fromStdString(message), QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow() ? QApplication::activeWindow() : &m_window);
    // The default button is the one Enter presses. Any answer other than OK, including Escape or
    // closing the box, returns false.
    box.setDefaultButton(default_answer ? QMessageBox::Ok : QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

std::optional<std::string> DesktopApplication::ChooseFolder(const std::string& title,
                                                            const std::string& start) {
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow() ? QApplication::activeWindow() : &m_window,
        QString::fromStdString(title), DialogStartFolder(start));
    // An empty result is how the folder dialog reports that it was cancelled.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

std::optional<std::string> DesktopApplication::ActiveDocumentPath() const {
    return m_window.ActiveDocumentPath();
}

void DesktopApplication::RegisterIdleProc(std::function<void()> proc) {
    m_idle.push_back(std::move(proc));
    // Starting a timer that is already running restarts its interval, so each registration pushes
    // the next idle run back by one full interval.
    m_idle_timer.start();
}

void DesktopApplication::RegisterStartupFinished(std::function<void()> proc) {
    m_startup.push_back(std::move(proc));
}

bool DesktopApplication::ExecuteMenuItem(const std::string& name) {
    QAction* action = m_window.FindMenuItem(QString::fromStdString(name));
    if (!action) {
        return false;
    }
    // trigger emits triggered, so the item's connected slot has run by the time true is returned.
    action->trigger();
    return true;
}

void DesktopApplication::NotifyStartupFinished() {
    if (m_started) {
        return;
    }
    m_started = true;
    const auto startup = m_startup; // a handler may register more
    // Handlers run one at a time through RunPlugInCall. If this is called while a plug-in call is
    // running, each handler is skipped, and m_started still blocks a second run.
    for (const auto& proc : startup) {
        RunPlugInCall(proc);
    }
}

bool DesktopApplication::RunPlugInCall(const std::function<void()>& call) {
    if (m_in_call) {
        return false;
    }
    // Guard clears the flag and emits the end signal even when `call` throws, so a failed call
    // cannot leave the host refusing every later call.
    struct Guard {
        DesktopApplication& app;
        ~Guard() {
            app.m_in_call = false;
            emit app.PlugInCallChanged();
        }
    } guard{*this};
    m_in_call = true;
    emit PlugInCallChanged();
    call();
    return true;
}

void DesktopApplication::RunIdleProcs() {
    // Idle means: no plug-in call running and no modal window waiting for the user.
    if (m_in_call || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    // The list is copied because a procedure may register another one, which would change m_idle
    // under the loop. Each procedure gets its own RunPlugInCall, so the flag drops between them
    // and each runs in turn.
    const auto idle = m_idle;
    for (const auto& proc : idle) {
        RunPlugInCall(proc);
    }
}

} // namespace tessaril
