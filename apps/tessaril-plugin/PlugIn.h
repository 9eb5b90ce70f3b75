// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The plug-in's state from load to unload and the procedures the host calls.

#include "PlugInTables.h"
#include "core/settings/JobSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaril {
class CCustomMonitor;
class UnattendedRun;
} // namespace tessaril

namespace tessaril::plugin {

inline constexpr const char* kExtensionName = "QLMK:Tessaril";

// What lives from the set-up step to unload: the host's services and the one job settings record
// every command works on.
struct PlugInState {
    ApplicationServices& app; // "AcroSupport"
    UiServices& ui;           // "Win"
    JobSettings settings;
    // Whether the program's settings file was there at start and loaded: false on a fresh
    // installation, whose initial values no command can run with.
    bool settings_loaded = false;
    // Why the keyword table of the program's settings file was left out at start, or nothing.
    std::string keyword_table_warning;
    std::unique_ptr<CCustomMonitor> unattended_monitor;
    std::unique_ptr<UnattendedRun> unattended;

    PlugInState(ApplicationServices& app_services, UiServices& ui_services);
    ~PlugInState();
};

// The state of this load; exists between the set-up step and unload.
PlugInState& State();

// The commands behind the menu items and toolbar buttons.
void SecureFiles();
void SecureCurrentFile();
void ShowHelpCommand();
// Secures `paths` (files, or a folder) with the saved settings as Secure Files... does, opening
// the settings sheet first when the settings do not pass their check, then quits the program
// with status 0 when every document was secured and 1 otherwise.
void SecurePaths(const std::vector<std::string>& paths);
void ShowAbout();
// The toolbar's enabled test: true when the host shows a document.
bool IsDocumentOpen();

// The start-up notification's handler: schedules an unattended run when one is asked for.
void OnStartupFinished();

// Adds the menu items; skips a row whose host menu is missing.
void BuildMenus();
// Builds the toolbar "Tessaril" with its three buttons; stops silently at the first failure.
void BuildToolbar();

// The 20 x 20 pictures of the toolbar buttons, 24-bit RGB; `index` 0 secure files, 1 secure
// current file, 2 user manual. The top-left pixel's colour is the background.
std::vector<std::uint8_t> ButtonBitmap(int index);

} // namespace tessaril::plugin
