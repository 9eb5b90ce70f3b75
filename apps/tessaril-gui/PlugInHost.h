// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The host side of the plug-in interface: the registry of named, versioned function tables, the
// tables themselves (thin records of entry points into the host's services), and loading a
// plug-in module: entry point, set-up, handshake, import-and-register, init, and unload.

#include "host/PlugInInterface.h"
#include "ui/UiServices.h"

#include <QAction>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QToolBar;

namespace tessaril {

class DesktopApplication;
class MainWindow;

// Which tables the host offers, at which version. Tests leave tables out or offer older ones.
struct TableOffer {
    std::uint32_t version = 0;
    bool answers_version = true; // false: GetTableVersion answers kNoTableVersion
};

class PlugInHost : public QObject {
    Q_OBJECT
public:
    // One host per process. `app` is the desktop application (idle procedures, start-up, the
    // command guard); `ui` answers messages, questions and dialogs (tests script it). All
    // borrowed for the host's lifetime.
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

    // For the tables' entry points.
    static PlugInHost* Current();
    MainWindow& Window() const { return m_window; }
    DesktopApplication& App() const { return m_app; }
    UiServices& Ui() const { return m_ui; }
    const void* GetTable(const char* name, std::uint32_t version);
    std::uint32_t GetTableVersion(const void* table) const;
    HostAtom Atom(const char* text);
    const char* AtomText(HostAtom atom) const;
    void RegisterNotification(int notification, HostNotifyProc proc, void* client_data);
    // Connects `action` to run `proc` as a plug-in command.
    void SetExecuteProc(QAction* action, HostExecuteProc proc, void* client_data);
    void SetEnabledProc(QAction* action, HostEnabledProc proc, void* client_data);
    QAction* NewAction(const QString& title, const QString& name);

private:
    struct Loaded {
        std::string path;
        HandshakeData handshake;
        bool unloaded = false;
    };
    struct EnabledTest {
        QAction* action;
        HostEnabledProc proc;
        void* client_data;
    };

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
    std::vector<std::function<void()>> m_pending_notifications; // of the plug-in being loaded
    std::vector<QPointer<QAction>> m_actions;                   // made for plug-ins
    std::string m_last_error;
};

} // namespace tessaril
