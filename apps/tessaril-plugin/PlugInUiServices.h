// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The desktop services of the plug-in, over the host's "Win" table.

#include "PlugInApplication.h"
#include "ui/UiServices.h"

namespace tessaril::plugin {

// The desktop services of the settings sheet and the commands, over "Win".
class PlugInUiServices : public UiServices {
public:
    ApplicationServices& App() override { return m_app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>>
    OpenFileNames(const FileDialogRequest& request) override;
    bool ShowHelp(const std::string& topic) override;
    bool OpenWithShell(const std::string& path) override;
    std::string ClipboardText() override;
    void Beep() override;

private:
    PlugInApplication m_app;
};

} // namespace tessaril::plugin
