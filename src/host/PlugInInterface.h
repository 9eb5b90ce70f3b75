// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The interface between the desktop program and the plug-in module it loads: the exported entry
// point, the set-up record, the handshake and the host's named, versioned function tables.
//
// Both sides are built from this source tree with one compiler, so the tables carry C++ types.
// No C++ exception crosses the boundary: an entry point that fails returns null, false or 0.
// A table is fetched through "Core" by name and version; every table starts with a
// HostTableHeader. Versions are 32-bit numbers, major in the upper 16 bits.

#include "host/ApplicationServices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {

inline constexpr std::uint32_t kPlugInHandshakeVersion = 0x00020000;
// What GetTableVersion answers for a table that carries no version.
inline constexpr std::uint32_t kNoTableVersion = 0xFFFFFFFF;
// The host's notification sent once when it has finished starting.
inline constexpr int kNotifyStartupFinished = 0;
// Position at which AddMenuItem appends after every existing item.
inline constexpr int kMenuPositionLast = 9999;
// PermissionRequest: the object "document" and the operation "change security".
inline constexpr int kPermissionObjectDocument = 1;
inline constexpr int kPermissionChangeSecurity = 9;
inline constexpr int kPermissionGranted = 0;

using HostAtom = std::uint32_t;
// Procedures the plug-in hands to the host; `client_data` is given back as it was registered.
using HostExecuteProc = void (*)(void* client_data);
using HostEnabledProc = bool (*)(void* client_data);
using HostNotifyProc = void (*)(void* client_data);
using HostIdleProc = void (*)(void* client_data);

// Host objects, opaque to the plug-in.
struct HostMenuBar;
struct HostMenu;
struct HostMenuItem;
struct HostToolbar;
struct HostToolButton;

struct HostTableHeader {
    const char* name;
    std::uint32_t version;
};

// "Core": tables by name and version, atoms, notifications, idle procedures.
struct CoreTable {
    HostTableHeader header;
    // The table `name` when the host offers it at `version` or newer; else null.
    const void* (*GetTable)(const char* name, std::uint32_t version);
    // The version the host offers `table` at; kNoTableVersion when it does not say.
    std::uint32_t (*GetTableVersion)(const void* table);
    HostAtom (*AtomFromString)(const char* text);
    const char* (*AtomToString)(HostAtom atom);
    // `proc` is called when the host sends `notification` (kNotifyStartupFinished).
    void (*RegisterNotification)(int notification, HostNotifyProc proc, void* client_data);
    // `proc` is called every `period` ticks (1/60 s) while the host is idle; never removed.
    void (*RegisterIdleProc)(HostIdleProc proc, void* client_data, int period);
};

// "AcroSupport": the application itself.
struct AcroSupportTable {
    HostTableHeader header;
    HostVersion (*GetVersion)();
    std::string (*GetName)();
    std::string (*GetLanguage)();
    // Non-zero: the host is in a state in which commands do nothing now.
    int (*IsBusy)();
    // 0 points, 1 inches, 2 millimetres.
    int (*GetUnitsPreference)();
};

// The toolbar's default position, the host's 64-byte record.
struct HostToolbarPosition {
    std::uint64_t size;         // 64
    std::uint8_t in_document;   // 0: not inside the document window
    std::uint8_t dock_position; // 0
    std::uint8_t reserved1[6];
    const char* floating_window; // "Tessaril"
    std::int32_t stack;          // 1
    std::int32_t offset;         // 0x7FFFFFFF
    std::int32_t order;          // 0x7FFFFFFF
    std::uint8_t frame_and_flags[28];
};
static_assert(sizeof(HostToolbarPosition) == 64);

// A toolbar button picture: `height` rows of `width` pixels, 3 bytes (R, G, B) each.
struct HostBitmap {
    int width;
    int height;
    const std::uint8_t* rgb;
};

// "AcroView": the viewer: the active document, menus and the toolbar.
struct AcroViewTable {
    HostTableHeader header;
    // Path of the document shown, or nothing.
    std::optional<std::string> (*GetActiveDocumentPath)();
    // The permission request on the active document: kPermissionGranted when allowed.
    int (*PermissionRequest)(int object, int operation);

    HostMenuBar* (*GetMenuBar)();
    // The menu named `name` (e.g. "Extensions"), or null; ReleaseMenu when done.
    HostMenu* (*AcquireMenu)(HostMenuBar* bar, const char* name);
    void (*ReleaseMenu)(HostMenu* menu);
    HostMenuItem* (*NewMenuItem)(const char* title, const char* name, HostAtom owner);
    void (*SetMenuItemExecuteProc)(HostMenuItem* item, HostExecuteProc proc, void* client_data);
    // Adds `item` at `position` (kMenuPositionLast: after every item).
    void (*AddMenuItem)(HostMenu* menu, HostMenuItem* item, int position);
    void (*ReleaseMenuItem)(HostMenuItem* item);
    // The item named `name` anywhere in the menu bar (e.g. "Quit"), or null.
    HostMenuItem* (*AcquireMenuItem)(HostMenuBar* bar, const char* name);
    void (*ExecuteMenuItem)(HostMenuItem* item);

    HostToolbar* (*NewToolbar)(const char* name, const char* title);
    void (*SetToolbarPosition)(HostToolbar* toolbar, const HostToolbarPosition* position);
    // Null when the picture is not usable.
    HostToolButton* (*NewToolButton)(HostAtom name, const HostBitmap* bitmap, int flags);
    void (*SetToolButtonExecuteProc)(HostToolButton* button, HostExecuteProc proc,
                                     void* client_data);
    void (*SetToolButtonEnabledProc)(HostToolButton* button, HostEnabledProc proc,
                                     void* client_data);
    void (*SetToolButtonTooltip)(HostToolButton* button, const char* text);
    void (*SetToolButtonLabel)(HostToolButton* button, const char* text, int position);
    // Adds `button` at the end of `toolbar`; false when it cannot.
    bool (*AddToolButton)(HostToolbar* toolbar, HostToolButton* button);
};

// A file dialog: `filter` as "Label (*.x)|*.x||".
struct HostFileDialog {
    std::string title;
    std::string default_extension;
    std::string initial_name;
    std::string filter;
    bool multiple = false;
    std::string folder; // where the dialog opens; the documents folder when empty
};

// "Win": the desktop: messages, questions, folder and file dialogs, the shell, help.
struct WinTable {
    HostTableHeader header;
    void (*Alert)(const std::string& message);
    // OK/Cancel; true for OK.
    bool (*Question)(const std::string& message, bool default_answer);
    std::optional<std::string> (*ChooseFolder)(const std::string& title, const std::string& start);
    std::optional<std::vector<std::string>> (*OpenFileNames)(const HostFileDialog& request);
    std::optional<std::string> (*SaveFileName)(const HostFileDialog& request);
    // Opens the help's contents (empty topic) or a topic page; false when it cannot.
    bool (*ShowHelp)(const std::string& topic);
    bool (*OpenWithShell)(const std::string& path);
    std::string (*ClipboardText)();
    void (*Beep)();
};

// "PDModel": documents, by path, for the commands that look at the one shown.
struct PDModelTable {
    HostTableHeader header;
    // Page count of the PDF at `path`; -1 when it does not open.
    int (*DocumentPageCount)(const std::string& path);
};

// "ASExtra": the file system, the program's exit status and what it was started to do.
struct ASExtraTable {
    HostTableHeader header;
    // Makes `path`'s parent folder with its ancestors; false when it cannot.
    bool (*EnsureParentFolder)(const std::string& path);
    // The status the program exits with once it quits (ApplicationServices::SetExitStatus).
    void (*SetExitStatus)(int status);
    // The files and folders the program was started to secure (`--secure PATH...`), in the
    // order given; empty when it was not. May be null in an older host.
    std::vector<std::string> (*PathsToSecure)();
};

// "Forms" and the remaining tables of the host's list ("Cos", "PDFEditWrite", "PDFEditRead",
// "PDSysFont", "PagePDEContent", "PDSWrite", "PDSRead", "PDMetadata"): the plug-in needs them
// offered but reaches the PDF engine through the host layer it is built with.
struct PlainTable {
    HostTableHeader header;
};

// The set-up record the host hands to the set-up procedure.
using HandshakeProc = int (*)(std::uint32_t handshake_version, struct HandshakeData* data);
struct PlugInSetupData {
    std::uint32_t version; // kPlugInHandshakeVersion
    HostAtom extension_id;
    const CoreTable* core;
    HandshakeProc handshake = nullptr; // written by the set-up procedure
};
using SetupProc = int (*)(std::uint32_t handshake_version, PlugInSetupData* sdk_data);

// Filled by the handshake callback.
struct HandshakeData {
    HostAtom extension_name = 0;
    int (*export_tables)() = nullptr;
    int (*import_and_register)() = nullptr;
    int (*init)() = nullptr;
    int (*unload)() = nullptr;
};

// The entry point a plug-in module exports by this name.
using PlugInMainProc = int (*)(std::uint32_t app_handshake_version,
                               std::uint32_t* handshake_version, SetupProc* setup_procedure,
                               void* platform_data);
inline constexpr const char* kPlugInMainName = "PlugInMain";

} // namespace tessaril
