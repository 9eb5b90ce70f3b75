// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The interface between the desktop program and the plug-in module it loads: the exported entry
// point, the set-up record, the handshake and the host's named, versioned tables.
//
// The tables are plain C++ interfaces (abstract classes), not C structs. Only our own host loads
// the plug-in, and both are built from this source tree by the same compiler (the plug-in with
// hidden visibility and -Bsymbolic, so that its copies of the layers stay its own): there is no
// foreign ABI to keep, and the services speak std::string, std::optional and std::function
// anyway. A table is therefore the host's own service object: the plug-in calls the host's
// ApplicationServices and UiServices directly, with no record of function pointers, no second
// request type and no forwarding class in between. A new host service is one virtual function in
// its interface (the table entry) and its implementation in the host (the one place).
//
// What keeps this safe across the module boundary:
// - No C++ exception crosses it: an entry point that fails returns null, false or 0.
// - No dynamic_cast or typeid across it: each module has type information of its own.
// - An object is destroyed by the module that made it; the host never frees a plug-in object
//   other than a std::function it was handed.
//
// A table is fetched through "Core" by name and version; versions are 32-bit numbers, major in
// the upper 16 bits. The tables, and the interface each one is:
//   "Core"         HostCore: tables, atoms and the start-up notification
//   "AcroSupport"  ApplicationServices (host/ApplicationServices.h): the application itself
//   "AcroView"     HostViewer: the active document's permissions, menus and the toolbar
//   "Win"          UiServices (host/UiServices.h): file dialogs, help, the shell, the clipboard

#include "host/ApplicationServices.h"
#include "host/UiServices.h"

#include <cstdint>
#include <functional>

namespace tessaril {

inline constexpr std::uint32_t kPlugInHandshakeVersion = 0x00020000;
// What GetTableVersion answers for a table that carries no version.
inline constexpr std::uint32_t kNoTableVersion = 0xFFFFFFFF;
// PermissionRequest: the object "document" and the operation "change security".
inline constexpr int kPermissionObjectDocument = 1;
inline constexpr int kPermissionChangeSecurity = 9;
inline constexpr int kPermissionGranted = 0;

using HostAtom = std::uint32_t;

// "Core": tables by name and version, atoms, the start-up notification.
class HostCore {
public:
    virtual ~HostCore() = default;
    // The table `name` when the host offers it at `version` or newer; else null. Its type is the
    // interface listed above for that name.
    virtual void* GetTable(const char* name, std::uint32_t version) = 0;
    // The version the host offers `table` at; kNoTableVersion when it does not say.
    virtual std::uint32_t GetTableVersion(const void* table) = 0;
    virtual HostAtom AtomFromString(const char* text) = 0;
    // The text of `atom`, or null.
    virtual const char* AtomToString(HostAtom atom) const = 0;
    // `proc` is called once when the host has finished starting, provided the plug-in that
    // registered it was loaded: a refused plug-in hears nothing.
    virtual void RegisterStartupFinished(std::function<void()> proc) = 0;
};

// A host toolbar, opaque to the plug-in.
struct HostToolbar;

// A toolbar button picture: `height` rows of `width` pixels, 3 bytes (R, G, B) each. The colour
// of the top-left pixel is the background.
struct HostBitmap {
    int width;
    int height;
    const std::uint8_t* rgb;
};

// One toolbar button.
struct HostToolButton {
    const char* name; // the button's object name
    HostBitmap bitmap;
    const char* tooltip;
    const char* label;
    std::function<void()> execute;
    std::function<bool()> enabled; // asked whether the button is enabled; empty: always
};

// "AcroView": the viewer: the permissions of the active document, menus and the toolbar.
class HostViewer {
public:
    virtual ~HostViewer() = default;
    // The permission request on the active document: kPermissionGranted when allowed.
    virtual int PermissionRequest(int object, int operation) = 0;
    // Appends the item `title`, named `name`, that runs `execute` as a plug-in command, after
    // every item of the host menu named `menu` (e.g. "Extensions"); false when there is no
    // such menu.
    virtual bool AddMenuItem(const char* menu, const char* title, const char* name,
                             std::function<void()> execute) = 0;
    // A new toolbar docked at the top of the viewer; null when it cannot be made.
    virtual HostToolbar* NewToolbar(const char* name, const char* title) = 0;
    // Appends `button` to `toolbar`; false when its picture is not usable.
    virtual bool AddToolButton(HostToolbar* toolbar, const HostToolButton& button) = 0;
};

// The set-up record the host hands to the set-up procedure.
using HandshakeProc = int (*)(std::uint32_t handshake_version, struct HandshakeData* data);
struct PlugInSetupData {
    std::uint32_t version; // kPlugInHandshakeVersion
    HostAtom extension_id;
    HostCore* core;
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
