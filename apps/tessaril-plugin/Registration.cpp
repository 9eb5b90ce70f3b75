// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's menu items and its toolbar.

#include "PlugIn.h"

#include <cstdint>
#include <vector>

namespace tessaril::plugin {

namespace {

struct MenuRow {
    const char* menu;
    const char* title;
    const char* name;
    void (*command)();
};

const MenuRow kMenus[] = {
    {"Extensions", "&Secure Files...", "QLMK:Tessaril", SecureFiles},
    {"UsingExtensions", "Tessaril...", "QLMK:TessarilHelp", ShowHelpCommand},
    {"AboutExtensions", "Tessaril...", "QLMK:AboutTessaril", ShowAbout},
};

struct ButtonRow {
    const char* name;
    int bitmap;
    void (*command)();
    const char* tooltip;
    const char* label;
    bool (*enabled)(); // null: always
};

const ButtonRow kButtons[] = {
    {"QLMK:TessarilTool", 0, SecureFiles, "Secure documents with generated passwords...",
     "Secure Files...", nullptr},
    {"QLMK:TessarilCurrent", 1, SecureCurrentFile,
     "Secure currently open document with auto-generated password", "Secure Current File",
     IsDocumentOpen},
    {"QLMK:TessarilHelpButton", 2, ShowHelpCommand, "Open User Manual...", "User Manual...",
     nullptr},
};

} // namespace

void BuildMenus() {
    HostViewer& view = *Tables().acro_view.table;
    for (const MenuRow& row : kMenus) {
        view.AddMenuItem(row.menu, row.title, row.name, row.command); // skipped without the menu
    }
}

void BuildToolbar() {
    HostViewer& view = *Tables().acro_view.table;
    HostToolbar* toolbar = view.NewToolbar("QLMK:TessarilToolbar", "Tessaril");
    if (!toolbar) {
        return;
    }
    for (const ButtonRow& row : kButtons) {
        const std::vector<std::uint8_t> pixels = ButtonBitmap(row.bitmap);
        HostToolButton button{
            row.name, {20, 20, pixels.data()}, row.tooltip, row.label, row.command, nullptr};
        if (row.enabled) {
            button.enabled = row.enabled;
        }
        if (!view.AddToolButton(toolbar, button)) {
            return; // the rest of the toolbar is left out, without a message
        }
    }
}

} // namespace tessaril::plugin
