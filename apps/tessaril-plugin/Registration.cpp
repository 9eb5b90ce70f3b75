// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's menu items and its toolbar.

#include "PlugIn.h"

#include <cstring>

namespace tessaril::plugin {

namespace {

struct MenuRow {
    const char* menu;
    const char* title;
    const char* name;
    HostExecuteProc command;
};

const MenuRow kMenus[] = {
    {"Extensions", "&Secure Files...", "QLMK:Tessaril", SecureFiles},
    {"UsingExtensions", "Tessaril...", "QLMK:TessarilHelp", ShowHelpCommand},
    {"AboutExtensions", "Tessaril...", "QLMK:AboutTessaril", ShowAbout},
};

struct ButtonRow {
    const char* name;
    int bitmap;
    HostExecuteProc command;
    const char* tooltip;
    const char* label;
    HostEnabledProc enabled; // null: always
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
    const AcroViewTable& view = *Tables().acro_view.table;
    HostMenuBar* bar = view.GetMenuBar();
    if (!bar) {
        return;
    }
    for (const MenuRow& row : kMenus) {
        HostMenu* menu = view.AcquireMenu(bar, row.menu);
        if (!menu) {
            continue;
        }
        HostMenuItem* item = view.NewMenuItem(row.title, row.name, Tables().extension_id);
        if (item) {
            view.SetMenuItemExecuteProc(item, row.command, nullptr);
            view.AddMenuItem(menu, item, kMenuPositionLast);
            view.ReleaseMenuItem(item);
        }
        view.ReleaseMenu(menu);
    }
}

void BuildToolbar() {
    const AcroViewTable& view = *Tables().acro_view.table;
    const CoreTable& core = *Tables().core.table;
    HostToolbar* toolbar = view.NewToolbar("QLMK:TessarilToolbar", "Tessaril");
    if (!toolbar) {
        return;
    }
    HostToolbarPosition position{};
    position.size = sizeof position;
    position.floating_window = "Tessaril";
    position.stack = 1;
    position.offset = 0x7FFFFFFF;
    position.order = 0x7FFFFFFF;
    view.SetToolbarPosition(toolbar, &position);

    for (const ButtonRow& row : kButtons) {
        const std::vector<std::uint8_t> pixels = ButtonBitmap(row.bitmap);
        const HostBitmap bitmap{20, 20, pixels.data()};
        HostToolButton* button = view.NewToolButton(core.AtomFromString(row.name), &bitmap, 1);
        if (!button) {
            return; // the rest of the toolbar is left out, without a message
        }
        view.SetToolButtonExecuteProc(button, row.command, const_cast<char*>(row.label));
        view.SetToolButtonTooltip(button, row.tooltip);
        view.SetToolButtonLabel(button, row.label, 0);
        if (row.enabled) {
            view.SetToolButtonEnabledProc(button, row.enabled, nullptr);
        }
        if (!view.AddToolButton(toolbar, button)) {
            return;
        }
    }
}

} // namespace tessaril::plugin
