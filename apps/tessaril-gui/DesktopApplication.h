// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The application services of the desktop program: Qt message boxes for alerts and OK/Cancel
// questions, the Qt folder dialog, the viewer's active document and menu items, idle procedures
// on a timer and the start-up notification from the event loop.

#include "host/ApplicationServices.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tessaril {

class MainWindow;

class DesktopApplication : public QObject, public ApplicationServices {
    Q_OBJECT
public:
    // `window` is borrowed for the application's lifetime.
    explicit DesktopApplication(MainWindow& window);

    HostVersion Version() const override { return m_version; }
    std::string Name() const override { return "Tessaril"; }
    std::string HostProgram() const override { return "Tessaril desktop program"; }
    std::string Language() const override;
    int UnitsPreference() const override;
    bool IsBusy() const override { return false; }
    void Alert(const std::string& message) override;
    bool Question(const std::string& message, bool default_answer) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override;
    std::optional<std::string> ActiveDocumentPath() const override;
    void RegisterIdleProc(std::function<void()> proc) override;
    void RegisterStartupFinished(std::function<void()> proc) override;
    bool ExecuteMenuItem(const std::string& name) override;
    void SetExitStatus(int status) override { m_exit_status = status; }
    // What the plug-in set as the program's exit status (0 when nothing did).
    int ExitStatus() const { return m_exit_status; }
    // The files and folders given with --secure, which the plug-in secures once started.
    void SetPathsToSecure(std::vector<std::string> paths) { m_paths_to_secure = std::move(paths); }
    std::vector<std::string> PathsToSecure() const override { return m_paths_to_secure; }

    // Sends the start-up notification once; the program calls it from its event loop.
    void NotifyStartupFinished();

    // Runs `call`, a call into the plug-in (command, idle procedure), unless one is running
    // already: a command started while a batch pumps events would otherwise run inside it.
    // Returns whether it ran. PlugInCallChanged is emitted when the call starts and when it ends.
    bool RunPlugInCall(const std::function<void()>& call);
    bool InPlugInCall() const { return m_in_call; }

    // Tests reach the paths of older hosts and shorten the idle period through these.
    void SetVersion(HostVersion version) { m_version = version; }
    void SetIdleIntervalMs(int ms) { m_idle_timer.setInterval(ms); }

    MainWindow& Window() const { return m_window; }
    // Number of start-up handlers registered.
    int StartupHandlerCount() const { return static_cast<int>(m_startup.size()); }

signals:
    // A call into the plug-in started or ended (InPlugInCall says which).
    void PlugInCallChanged();

private:
    void RunIdleProcs();

    MainWindow& m_window;
    HostVersion m_version;
    QTimer m_idle_timer;
    std::vector<std::function<void()>> m_idle;
    std::vector<std::function<void()>> m_startup;
    bool m_started = false;
    bool m_in_call = false;
    int m_exit_status = 0;
    std::vector<std::string> m_paths_to_secure;
};

} // namespace tessaril
