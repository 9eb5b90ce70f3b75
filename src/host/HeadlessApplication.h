// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The application services of the command line: it never blocks. Alerts go to standard error,
// questions take their default, there is no active document and no folder dialog. An event loop
// (Run) calls the idle procedures once a second until "Quit" is executed.

#include "host/ApplicationServices.h"

#include <cstdio>
#include <vector>

namespace tessaril {

class HeadlessApplication : public ApplicationServices {
public:
    // Alerts are written to `alerts` (standard error by default); not owned.
    explicit HeadlessApplication(std::FILE* alerts = stderr);

    HostVersion Version() const override { return m_version; }
    std::string Name() const override { return "Tessaril"; }
    std::string HostProgram() const override { return "Tessaril command line"; }
    std::string Language() const override;
    int UnitsPreference() const override { return UnitsPoints; }
    bool IsBusy() const override { return false; }
    void Alert(const std::string& message) override;
    // Notes go where alerts go, and count as alerts.
    void Note(const std::string& message) override;
    bool Question(const std::string& message, bool default_answer) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override;
    std::optional<std::string> ActiveDocumentPath() const override { return std::nullopt; }
    void RegisterIdleProc(std::function<void()> proc) override;
    void RegisterStartupFinished(std::function<void()> proc) override;
    bool ExecuteMenuItem(const std::string& name) override;

    // Sends the start-up notification, then calls the idle procedures at once and after that
    // once a second until "Quit" is executed (returns at once when none is registered).
    void Run();

    // Tests reach the paths of older hosts through this.
    void SetVersion(HostVersion version) { m_version = version; }
    // Number of alerts shown so far.
    int AlertCount() const { return m_alerts_shown; }
    // Interval between idle calls; tests shorten it.
    void SetIdleIntervalMs(int ms) { m_idle_ms = ms; }

private:
    std::FILE* m_alerts;
    HostVersion m_version;
    int m_alerts_shown = 0;
    int m_idle_ms = 1000;
    bool m_quit = false;
    std::vector<std::function<void()>> m_idle;
    std::vector<std::function<void()>> m_startup;
};

} // namespace tessaril
