#include "PlugInTables.h"

#include <memory>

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

HostFileDialog ToHost(const FileDialogRequest& r) {
    return {r.title, r.default_extension, r.initial_name, r.filter, r.multiple};
}

} // namespace

HostTables& Tables() {
    static HostTables tables;
    return tables;
}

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

std::optional<std::string> PlugInUiServices::SaveFileName(const FileDialogRequest& request) {
    return Tables().win.table->SaveFileName(ToHost(request));
}
std::optional<std::vector<std::string>>
PlugInUiServices::OpenFileNames(const FileDialogRequest& request) {
    return Tables().win.table->OpenFileNames(ToHost(request));
}
bool PlugInUiServices::ShowHelp(const std::string& topic) {
    return Tables().win.table->ShowHelp(topic);
}
bool PlugInUiServices::OpenWithShell(const std::string& path) {
    return Tables().win.table->OpenWithShell(path);
}
std::string PlugInUiServices::ClipboardText() {
    return Tables().win.table->ClipboardText();
}
void PlugInUiServices::Beep() {
    Tables().win.table->Beep();
}

} // namespace tessaril::plugin
