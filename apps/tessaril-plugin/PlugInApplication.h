// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The application services of the plug-in, over the host's tables.

#include "PlugInTables.h"
#include "host/ApplicationServices.h"

namespace tessaril::plugin {

// The application services the batch and the pages use, over "AcroSupport", "AcroView", "Win"
// and "Core".
class PlugInApplication : public ApplicationServices {
public:
    HostVersion Version() const override;
    std::string Name() const override;
    std::string Language() const override;
    int UnitsPreference() const override;
    bool IsBusy() const override;
    void Alert(const std::string& message) override;
    bool Question(const std::string& message, bool default_answer) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override;
    std::optional<std::string> ActiveDocumentPath() const override;
    void RegisterIdleProc(std::function<void()> proc) override;
    void RegisterStartupFinished(std::function<void()> proc) override;
    bool ExecuteMenuItem(const std::string& name) override;
    void SetExitStatus(int status) override;
};

} // namespace tessaril::plugin
