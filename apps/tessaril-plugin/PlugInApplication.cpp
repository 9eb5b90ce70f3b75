// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PlugInApplication.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessaril::plugin {

namespace {

// Procedures registered through the tables take one client-data pointer: each std::function
// lives in a list until the plug-in is unloaded.
std::vector<std::unique_ptr<std::function<void()>>>& Procedures() {
    static std::vector<std::unique_ptr<std::function<void()>>> procedures;
    return procedures;
}

void CallProcedure(void* client_data) {
    (*static_cast<std::function<void()>*>(client_data))();
}

void* Keep(std::function<void()> proc) {
    Procedures().push_back(std::make_unique<std::function<void()>>(std::move(proc)));
    return Procedures().back().get();
}

} // namespace

HostVersion PlugInApplication::Version() const {
    return Tables().acro_support.table->GetVersion();
}
std::string PlugInApplication::Name() const {
    return Tables().acro_support.table->GetName();
}
std::string PlugInApplication::Language() const {
    return Tables().acro_support.table->GetLanguage();
}
int PlugInApplication::UnitsPreference() const {
    return Tables().acro_support.table->GetUnitsPreference();
}
bool PlugInApplication::IsBusy() const {
    return Tables().acro_support.table->IsBusy() != 0;
}
void PlugInApplication::Alert(const std::string& message) {
    Tables().win.table->Alert(message);
}
bool PlugInApplication::Question(const std::string& message, bool default_answer) {
    return Tables().win.table->Question(message, default_answer);
}
std::optional<std::string> PlugInApplication::ChooseFolder(const std::string& title,
                                                           const std::string& start) {
    return Tables().win.table->ChooseFolder(title, start);
}
std::optional<std::string> PlugInApplication::ActiveDocumentPath() const {
    return Tables().acro_view.table->GetActiveDocumentPath();
}
void PlugInApplication::RegisterIdleProc(std::function<void()> proc) {
    Tables().core.table->RegisterIdleProc(CallProcedure, Keep(std::move(proc)), 60);
}
void PlugInApplication::RegisterStartupFinished(std::function<void()> proc) {
    Tables().core.table->RegisterNotification(kNotifyStartupFinished, CallProcedure,
                                              Keep(std::move(proc)));
}
bool PlugInApplication::ExecuteMenuItem(const std::string& name) {
    const AcroViewTable& view = *Tables().acro_view.table;
    HostMenuBar* bar = view.GetMenuBar();
    HostMenuItem* item = bar ? view.AcquireMenuItem(bar, name.c_str()) : nullptr;
    if (!item) {
        return false;
    }
    view.ExecuteMenuItem(item);
    view.ReleaseMenuItem(item);
    return true;
}

void PlugInApplication::SetExitStatus(int status) {
    if (const ASExtraTable* extra = Tables().as_extra.table; extra && extra->SetExitStatus) {
        extra->SetExitStatus(status);
    }
}

} // namespace tessaril::plugin
