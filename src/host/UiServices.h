// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What the settings sheet, its pages and the desktop commands ask of the desktop besides the
// application services: file dialogs, help, opening files, the clipboard and the warning beep.
// The desktop program implements it with Qt (QtUiServices) and hands that object to the plug-in
// as its "Win" table (host/PlugInInterface.h); tests give a scripted implementation so that
// every dialog answer is chosen by the test.

#include "host/ApplicationServices.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaril {

// One file dialog. `filter` is written as "Label (*.x)|*.x; *.x|All Files (*.*)|*.*||" (pairs
// of label and patterns); the Qt implementation turns it into name filters.
struct FileDialogRequest {
    std::string title;
    std::string default_extension; // without the dot; empty for none
    std::string initial_name;      // file name or path the dialog starts with
    std::string filter;
    bool multiple = false; // open dialogs: several files may be chosen
    // The folder the dialog opens in; the user's documents folder when empty or not a folder.
    std::string folder;
};

class UiServices {
public:
    virtual ~UiServices() = default;

    // Alerts, questions, the choose-folder dialog, version, units preference.
    virtual ApplicationServices& App() = 0;

    // A file-save dialog that asks before overwriting an existing file: the chosen full path,
    // or nothing when cancelled.
    virtual std::optional<std::string> SaveFileName(const FileDialogRequest& request) = 0;
    // A file-open dialog: the chosen full paths (one unless `request.multiple`), or nothing
    // when cancelled.
    virtual std::optional<std::vector<std::string>>
    OpenFileNames(const FileDialogRequest& request) = 0;

    // Opens the help's contents page (empty `topic`) or one topic ("Passwords.htm") in the
    // browser; false when it cannot.
    virtual bool ShowHelp(const std::string& topic) = 0;
    // Opens `path` with the desktop's default program; false when it cannot.
    virtual bool OpenWithShell(const std::string& path) = 0;
    // The clipboard's text; empty when it holds none.
    virtual std::string ClipboardText() = 0;
    // The platform's warning beep.
    virtual void Beep() = 0;
};

} // namespace tessaril
