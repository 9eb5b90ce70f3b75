// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's entry point and the steps through which the host loads it: set-up (fetching the
// host's function tables), handshake, import-and-register, init and unload.

#include "PlugIn.h"

#include "core/job/UnattendedRun.h"
#include "core/settings/SettingsPersistence.h"
#include "ui/CCustomMonitor.h"

#include <algorithm>
#include <array>

namespace tessaril::plugin {

namespace {

constexpr std::uint32_t kAcroSupportDirect = 0x00060000;

// Tried newest first when the host cannot say which version of a table it has.
constexpr std::array<std::uint32_t, 7> kFallbackVersions = {
    0x00050001, 0x00050000, 0x00040005, 0x00040000, 0x00020003, 0x00020002, 0x00020001};

std::unique_ptr<PlugInState>& StatePointer() {
    static std::unique_ptr<PlugInState> state;
    return state;
}

// Fetches table `name` at `required` or through the fallback list; false when the host has none.
template <typename T>
bool GetRequestedTable(const char* name, std::uint32_t required, Imported<T>& out) {
    HostCore& core = *Tables().core.table;
    if (Tables().acro_support.version >= kAcroSupportDirect) {
        if (void* table = core.GetTable(name, required)) {
            const std::uint32_t version = core.GetTableVersion(table);
            if (version != kNoTableVersion) {
                out.table = static_cast<T*>(table);
                out.version = version;
                return version != 0;
            }
        }
    }
    for (const std::uint32_t version : kFallbackVersions) {
        if (version < required) {
            break;
        }
        if (void* table = core.GetTable(name, version)) {
            out.table = static_cast<T*>(table);
            out.version = version;
            return true;
        }
    }
    out.table = nullptr;
    out.version = 0;
    return false;
}

int ExportTables() {
    return 1;
}

int ImportAndRegister() {
    Tables().core.table->RegisterStartupFinished(OnStartupFinished);
    return 1;
}

int Init() {
    BuildMenus();
    SettingsFileProblems problems;
    // A missing file keeps the initial values.
    State().settings_loaded = LoadProgramSettings(State().settings, &problems);
    State().keyword_table_warning = problems.keyword_table;
    BuildToolbar();
    return 1;
}

int Unload() {
    if (StatePointer()) {
        SaveProgramSettings(State().settings); // not reported when it fails
        // Windows of the plug-in go while the host's application object still exists.
        StatePointer().reset();
    }
    return 1;
}

int Handshake(std::uint32_t handshake_version, HandshakeData* data) {
    if (handshake_version != kPlugInHandshakeVersion || !data) {
        return 0;
    }
    data->extension_name = Tables().core.table->AtomFromString(kExtensionName);
    data->export_tables = ExportTables;
    data->import_and_register = ImportAndRegister;
    data->init = Init;
    data->unload = Unload;
    return 1;
}

int Setup(std::uint32_t handshake_version, PlugInSetupData* sdk_data) {
    if (handshake_version != kPlugInHandshakeVersion || !sdk_data ||
        sdk_data->version != kPlugInHandshakeVersion || !sdk_data->core) {
        return 0;
    }
    HostTables& tables = Tables();
    tables = HostTables{};
    StatePointer().reset();
    tables.core = {sdk_data->core, 0x00020000};

    if (void* support = tables.core.table->GetTable("AcroSupport", kAcroSupportDirect)) {
        tables.acro_support = {static_cast<ApplicationServices*>(support), kAcroSupportDirect};
        tables.acro_support.version = tables.core.table->GetTableVersion(support);
    }
    if (!GetRequestedTable("AcroSupport", 0x00080000, tables.acro_support)) {
        return 0;
    }
    const bool all = GetRequestedTable("Core", 0x00050000, tables.core) &&
                     GetRequestedTable("AcroView", 0x00060000, tables.acro_view) &&
                     GetRequestedTable("Win", 0x00050000, tables.win);
    if (!all) {
        return 0;
    }
    StatePointer() = std::make_unique<PlugInState>(*tables.acro_support.table, *tables.win.table);
    sdk_data->handshake = Handshake;
    return 1;
}

} // namespace

HostTables& Tables() {
    static HostTables tables;
    return tables;
}

PlugInState::PlugInState(ApplicationServices& app_services, UiServices& ui_services)
    : app(app_services), ui(ui_services) {}
PlugInState::~PlugInState() = default;

PlugInState& State() {
    return *StatePointer();
}

void OnStartupFinished() {
    PlugInState& state = State();
    if (state.unattended) {
        return;
    }
    state.unattended_monitor = std::make_unique<CCustomMonitor>();
    state.unattended = std::make_unique<UnattendedRun>(state.app, *state.unattended_monitor,
                                                       UnattendedEnvironment::FromProcess());
    const bool unattended = state.unattended->OnStartup();
    if (!state.keyword_table_warning.empty()) {
        // Said once per start: a person sees it, work that nobody watches notes it.
        const std::string warning = ProgramSettingsPath() + ": " + state.keyword_table_warning;
        if (unattended) {
            state.app.Note(warning);
        } else {
            state.app.Warn(warning);
        }
    }
    if (!unattended) {
        state.unattended.reset();
        state.unattended_monitor.reset();
        // Started from a file manager to secure what was picked there.
        if (const std::vector<std::string> paths = state.app.PathsToSecure(); !paths.empty()) {
            SecurePaths(paths);
        }
        return;
    }
    state.unattended_monitor->Create();
}

} // namespace tessaril::plugin

extern "C" __attribute__((visibility("default"))) int
PlugInMain(std::uint32_t app_handshake_version, std::uint32_t* handshake_version,
           tessaril::SetupProc* setup_procedure, void* /*platform_data*/) {
    *handshake_version = std::min(app_handshake_version, tessaril::kPlugInHandshakeVersion);
    *setup_procedure = tessaril::plugin::Setup;
    return 1;
}
