// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PlugInUiServices.h"

namespace tessaril::plugin {

namespace {

HostFileDialog ToHost(const FileDialogRequest& r) {
    return {r.title, r.default_extension, r.initial_name, r.filter, r.multiple, r.folder};
}

} // namespace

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
