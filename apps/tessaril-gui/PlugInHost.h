// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The host side of the plug-in interface: the registry of named, versioned tables (the host's
// own service objects: the application, the desktop services, this host as "Core" and as the
// viewer), and loading a plug-in module: entry point, set-up, handshake, import-and-register,
// init, and unload.

#include "host/PlugInInterface.h"

#include <QAction>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaril {

class DesktopApplication;
class MainWindow;

// Which tables the host offers, at which version. Tests leave tables out or offer older ones.
struct TableOffer {
    std::uint32_t version = 0;
    bool answers_version = true; // false: GetTableVersion answers kNoTableVersion
};

class PlugInHost : public QObject, private HostCore, private HostViewer {
    Q_OBJECT
public:
    // One host at a time. `app` is the desktop application (idle procedures, start-up, the
    // command guard) and the "AcroSupport" table; `ui` answers file dialogs, help and the shell
    // (tests script it) as the "Win" table. All borrowed for the host's lifetime.
    PlugInHost(MainWindow& window, DesktopApplication& app, UiServices& ui);
    ~PlugInHost() override;

    // The offer of every table this host has, at the versions it has them.
    static std::map<std::string, TableOffer> FullOffer();
    // Replaces what the host offers; before loading.
    void SetOffer(std::map<std::string, TableOffer> offer) { m_offer = std::move(offer); }
    // The handshake version the host speaks (kPlugInHandshakeVersion unless a test changes it).
    void SetHandshakeVersion(std::uint32_t version) { m_handshake_version = version; }
    // Every table request the plug-in made, as "Name@0x00050000", in order.
    const std::vector<std::string>& Requests() const { return m_requests; }

    // Loads the module at `path` and takes it through the start-up steps. False, with a reason
    // in LastError(), when the module does not load or refuses a step (it is then not used).
    bool Load(const std::string& path);
    // Loads every "*.so" module of `folder`; the number loaded.
    int LoadFolder(const std::string& folder);
    // Calls each loaded plug-in's unload step (once).
    void UnloadAll();
    const std::string& LastError() const { return m_last_error; }
    int LoadedCount() const { return static_cast<int>(m_loaded.size()); }

    // Asks each toolbar button's enabled test again. While a plug-in call runs (a command, the
    // unattended run) every menu item and button of the plug-ins is greyed: the host would not
    // run them then.
    void UpdateToolButtons();

    // The plug-in folder: $TESSARIL_PLUGIN_DIR when set, else plug_ins of the build tree beside
    // the program, else <prefix>/lib/tessaril/plug_ins of the installed program.
    static std::string PlugInFolder();

private:
    struct Loaded {
        std::string path;
        HandshakeData handshake;
        bool unloaded = false;
    };
    struct EnabledTest {
        QAction* action;
        std::function<bool()> enabled;
    };

    // "Core"
    void* GetTable(const char* name, std::uint32_t version) override;
    std::uint32_t GetTableVersion(const void* table) override;
    HostAtom AtomFromString(const char* text) override;
    const char* AtomToString(HostAtom atom) const override;
    void RegisterStartupFinished(std::function<void()> proc) override;
    // "AcroView"
    int PermissionRequest(int object, int operation) override;
    bool AddMenuItem(const char* menu, const char* title, const char* name,
                     std::function<void()> execute) override;
    HostToolbar* NewToolbar(const char* name, const char* title) override;
    bool AddToolButton(HostToolbar* toolbar, const HostToolButton& button) override;

    // The table of that name, whether offered or not; null for a name the host does not know.
    void* Table(const std::string& name);
    // A new action of the plug-in, owned by the window, that runs `execute` as a plug-in call.
    QAction* NewAction(const QString& title, const QString& name, std::function<void()> execute);
    bool Fail(const std::string& reason);

    MainWindow& m_window;
    DesktopApplication& m_app;
    UiServices& m_ui;
    std::map<std::string, TableOffer> m_offer;
    std::vector<std::string> m_requests;
    std::uint32_t m_handshake_version = kPlugInHandshakeVersion;
    std::vector<std::string> m_atoms;
    std::vector<Loaded> m_loaded;
    std::vector<EnabledTest> m_enabled_tests;
    std::vector<std::function<void()>> m_pending_startup; // of the plug-in being loaded
    std::vector<QPointer<QAction>> m_actions;             // made for plug-ins
    std::string m_last_error;
};

} // namespace tessaril
