// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PlugInHost.h"

#include "DesktopApplication.h"
#include "MainWindow.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostFolders.h"

#include <QAction>
#include <QBitmap>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <dlfcn.h>
#include <fmt/format.h>

namespace tessaril {

namespace {

// The tables the host has, by name.
constexpr const char* kTableNames[] = {"Core", "AcroSupport", "AcroView", "Win"};

// Undoes the cast in NewToolbar. The opaque HostToolbar handles that plug-ins hold are QToolBar
// pointers, so this is only valid for handles that NewToolbar returned.
QToolBar* AsToolbar(HostToolbar* toolbar) {
    return reinterpret_cast<QToolBar*>(toolbar);
}

// Finds the folder of the running program from the /proc/self/exe link. readlink does not
// terminate the text, so only the n bytes it reports are converted, and one byte of the buffer is
// always left over.
std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // A failed read (-1) or an empty link gives an empty folder rather than a guess.
    if (n <= 0) {
        return {};
    }
    return QFileInfo(QString::fromUtf8(buf, static_cast<int>(n))).absolutePath().toStdString();
}

} // namespace

// The host starts by offering every table it has. It re-greys or re-enables plug-in items whenever
// the application starts or ends a plug-in call.
PlugInHost::PlugInHost(MainWindow& window, DesktopApplication& app, UiServices& ui)
    : m_window(window), m_app(app), m_ui(ui), m_offer(FullOffer()) {
    // Reserving index 0 keeps real atoms distinct from the 0 that AtomFromString gives for null
    // and AtomToString refuses. The first interned text becomes atom 1.
    m_atoms.emplace_back(); // atom 0 stands for nothing
    connect(&m_app, &DesktopApplication::PlugInCallChanged, this, &PlugInHost::UpdateToolButtons);
}

// The unloaded flag in UnloadAll makes this harmless after an explicit UnloadAll: no plug-in's
// unload step runs twice.
PlugInHost::~PlugInHost() {
    UnloadAll();
}

// Each name in kTableNames gets the same version and answers GetTableVersion. Tests narrow this
// through SetOffer.
std::map<std::string, TableOffer> PlugInHost::FullOffer() {
    std::map<std::string, TableOffer> offer;
    for (const char* name : kTableNames) {
        offer[name] = {0x000A0000, true};
    }
    return offer;
}

// Resolves names without looking at the offer, so GetTableVersion can map a pointer back to its
// name. The static_casts are needed because this class derives from both HostCore and HostViewer.
// Each base subobject can sit at a different address from `this`, and a plugin calling through the
// wrong one would break.
void* PlugInHost::Table(const std::string& name) {
    // Each as the interface the plug-in reads it as.
    if (name == "Core") {
        return static_cast<HostCore*>(this);
    }
    if (name == "AcroSupport") {
        return static_cast<ApplicationServices*>(&m_app);
    }
    if (name == "AcroView") {
        return static_cast<HostViewer*>(this);
    }
    if (name == "Win") {
        return &m_ui;
    }
    return nullptr;
}

// Every named request is logged, including refused ones, before the offer is checked. A name
// missing from the offer, or an offered version lower than the one asked for, gives null. For
// example, with an offer of 0x000A0000, a request for 0x00050000 is served and logged as
// "Core@0x00050000", while a request for 0x000B0000 gets null.
void* PlugInHost::GetTable(const char* name, std::uint32_t version) {
    if (!name) {
        return nullptr;
    }
    m_requests.push_back(fmt::format("{}@0x{:08X}", name, version));
    const auto offered = m_offer.find(name);
    if (offered == m_offer.end() || offered->second.version < version) {
        return nullptr;
    }
    // The map's own key is passed on, so Table compares against the exact offered name.
    return Table(offered->first);
}

// Linear search over the offer, comparing each offered table's pointer. A table the host has but
// does not currently offer is therefore unknown here, as is any pointer that is not a table.
std::uint32_t PlugInHost::GetTableVersion(const void* table) {
    if (!table) {
        return kNoTableVersion;
    }
    for (const auto& [name, offer] : m_offer) {
        if (Table(name) == table) {
            return offer.answers_version ? offer.version : kNoTableVersion;
        }
    }
    return kNoTableVersion;
}

// Interns texts by linear search from index 1, so equal texts always get the same atom. For
// example, "a" gives 1, "b" gives 2, and "a" again gives 1. Null gives 0 and is never stored.
HostAtom PlugInHost::AtomFromString(const char* text) {
    if (!text) {
        return 0;
    }
    for (size_t i = 1; i < m_atoms.size(); ++i) {
        if (m_atoms[i] == text) {
            return static_cast<HostAtom>(i);
        }
    }
    m_atoms.emplace_back(text);
    return static_cast<HostAtom>(m_atoms.size() - 1);
}

// Null for atom 0 and for any atom not yet handed out.
const char* PlugInHost::AtomToString(HostAtom atom) const {
    return atom > 0 && atom < m_atoms.size() ? m_atoms[atom].c_str() : nullptr;
}

void PlugInHost::RegisterStartupFinished(std::function<void()> proc) {
    // Kept aside until the plug-in has been loaded: a refused plug-in hears nothing.
    if (proc) {
        // Empty functions are dropped. Load clears this list before each module and forwards it
        // only after init succeeds.
        m_pending_startup.push_back(std::move(proc));
    }
}

// Answers -1 when no document is active or the object is not the document. Every operation other
// than changing security is granted without asking. Only a change-security request opens the
// active document and asks it.
int PlugInHost::PermissionRequest(int object, int operation) {
    const auto path = m_app.ActiveDocumentPath();
    if (!path || object != kPermissionObjectDocument) {
        return -1;
    }
    if (operation != kPermissionChangeSecurity) {
        return kPermissionGranted;
    }
    bool granted = false;
    // granted stays false unless the call completes, so an error reported through CatchHostError
    // counts as a refusal.
    CatchHostError([&] { granted = HostDocument::Open(*path)->PermissionRequestChangeSecurity(); });
    return granted ? kPermissionGranted : -1;
}

// The window is the parent and owner, while m_actions keeps QPointers that turn null if the action
// is deleted; hence the null checks elsewhere. With a null `execute` the action does nothing when
// triggered. Otherwise the command runs through the application's plug-in call guard, and the
// buttons are re-tested afterwards because the command may have changed their state.
QAction* PlugInHost::NewAction(const QString& title, const QString& name,
                               std::function<void()> execute) {
    auto* action = new QAction(title, &m_window);
    action->setObjectName(name);
    m_actions.push_back(action);
    if (execute) {
        connect(action, &QAction::triggered, this, [this, execute = std::move(execute)] {
            m_app.RunPlugInCall(execute);
            UpdateToolButtons();
        });
    }
    return action;
}

// Nothing is added, and false is returned, for a menu the window does not know or a null title or
// name.
bool PlugInHost::AddMenuItem(const char* menu, const char* title, const char* name,
                             std::function<void()> execute) {
    QMenu* host_menu = menu ? m_window.FindMenu(QString::fromUtf8(menu)) : nullptr;
    if (!host_menu || !title || !name) {
        return false;
    }
    host_menu->addAction(
        NewAction(QString::fromUtf8(title), QString::fromUtf8(name), std::move(execute)));
    return true;
}

// New toolbars go to the top area with text beside 20-pixel icons. The QToolBar is returned as an
// opaque handle that AsToolbar turns back.
HostToolbar* PlugInHost::NewToolbar(const char* name, const char* title) {
    if (!name || !title) {
        return nullptr;
    }
    auto* toolbar = new QToolBar(QString::fromUtf8(title), &m_window);
    toolbar->setObjectName(QString::fromUtf8(name));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(20, 20));
    m_window.addToolBar(Qt::TopToolBarArea, toolbar);
    return reinterpret_cast<HostToolbar*>(toolbar);
}

// The bitmap must be packed RGB with no row padding, 3 bytes a pixel. For example, a 20×20 button
// is 60 bytes a row and 1200 bytes in all. The QImage only refers to the plug-in's bytes, so
// copy() gives the pixmap data of its own.
bool PlugInHost::AddToolButton(HostToolbar* toolbar, const HostToolButton& button) {
    const HostBitmap& bitmap = button.bitmap;
    if (!toolbar || !button.name || bitmap.width <= 0 || bitmap.height <= 0 || !bitmap.rgb) {
        return false;
    }
    const QImage image(bitmap.rgb, bitmap.width, bitmap.height, bitmap.width * 3,
                       QImage::Format_RGB888);
    // As with toolbar bitmaps elsewhere, the colour of the top-left pixel is the background.
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    // Every pixel of the top-left pixel's colour becomes transparent.
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, 0)));
    // The title is left empty here; the label, if any, sets the text below.
    QAction* action = NewAction(QString(), QString::fromUtf8(button.name), button.execute);
    action->setIcon(QIcon(pixmap));
    if (button.tooltip) {
        action->setToolTip(QString::fromUtf8(button.tooltip));
    }
    if (button.label) {
        // The tooltip is read before setText so an explicitly given one can be put back.
        const QString tooltip = action->toolTip();
        action->setText(QString::fromUtf8(button.label));
        // Shown as given: Qt would drop a trailing "..." from a button's text.
        action->setIconText(QString::fromUtf8(button.label));
        if (!tooltip.isEmpty()) {
            action->setToolTip(tooltip); // setText would reset an implicit one
        }
    }
    // Only buttons with a test are re-tested. The rest simply follow idle/busy in
    // UpdateToolButtons.
    if (button.enabled) {
        m_enabled_tests.push_back({action, button.enabled});
    }
    AsToolbar(toolbar)->addAction(action);
    // Gives the new button its current state at once rather than at the next update.
    UpdateToolButtons();
    return true;
}

// First every live plug-in action follows the busy state; then, only when idle, each button's own
// test overrides that. Running the tests after the blanket enable is what lets a test keep a
// button greyed.
void PlugInHost::UpdateToolButtons() {
    const bool idle = !m_app.InPlugInCall();
    for (QAction* action : m_actions) {
        if (action) {
            action->setEnabled(idle);
        }
    }
    if (!idle) {
        return;
    }
    for (const EnabledTest& test : m_enabled_tests) {
        test.action->setEnabled(test.enabled());
    }
}

// Stores the reason and returns false, so each failing step can simply return Fail(...).
bool PlugInHost::Fail(const std::string& reason) {
    m_last_error = reason;
    return false;
}

// The steps run in a fixed order and the first refusal ends the load. LastError is cleared first,
// so it describes only this module. RTLD_NOW makes unresolved symbols fail at dlopen rather than
// at a later call. RTLD_LOCAL keeps the module's symbols out of later modules' lookups.
bool PlugInHost::Load(const std::string& path) {
    m_last_error.clear();
    m_pending_startup.clear();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        return Fail(fmt::format("{}: the module does not load: {}", path, why ? why : ""));
    }
    auto main = reinterpret_cast<PlugInMainProc>(dlsym(module, kPlugInMainName));
    if (!main) {
        return Fail(fmt::format("{}: no {} entry point", path, kPlugInMainName));
    }
    // The entry point receives the host's handshake version and returns the version the plug-in
    // speaks. That returned version is the one passed on to set-up and the handshake.
    std::uint32_t handshake_version = 0;
    SetupProc setup = nullptr;
    if (main(m_handshake_version, &handshake_version, &setup, nullptr) == 0 || !setup) {
        return Fail(fmt::format("{}: {} refused", path, kPlugInMainName));
    }
    // The module's path is handed over as an atom, interned here if new.
    PlugInSetupData data{m_handshake_version, AtomFromString(path.c_str()), this};
    if (setup(handshake_version, &data) == 0 || !data.handshake) {
        return Fail(fmt::format("{}: the set-up step refused", path));
    }
    // The handshake fills loaded.handshake with the plug-in's step functions.
    Loaded loaded{path, {}, false};
    if (data.handshake(handshake_version, &loaded.handshake) == 0) {
        return Fail(fmt::format("{}: the handshake refused", path));
    }
    const HandshakeData& h = loaded.handshake;
    // Exporting tables is optional; import-and-register and init must both exist and succeed.
    if (h.export_tables && h.export_tables() == 0) {
        return Fail(fmt::format("{}: exporting tables failed", path));
    }
    if (!h.import_and_register || h.import_and_register() == 0) {
        return Fail(fmt::format("{}: import and register refused", path));
    }
    if (!h.init || h.init() == 0) {
        return Fail(fmt::format("{}: init refused", path));
    }
    // Only a module that passed init is recorded and has its start-up procedures forwarded to the
    // application.
    m_loaded.push_back(loaded);
    for (auto& notify : m_pending_startup) {
        m_app.RegisterStartupFinished(std::move(notify));
    }
    m_pending_startup.clear();
    UpdateToolButtons();
    return true;
}

// Only regular files named *.so are tried, in name order so loading is repeatable. A refused
// module is reported on stderr and the rest still load. The count is of successful loads only.
int PlugInHost::LoadFolder(const std::string& folder) {
    int count = 0;
    const QDir dir(QString::fromStdString(folder));
    for (const QFileInfo& file :
         dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
        if (Load(file.absoluteFilePath().toStdString())) {
            ++count;
        } else {
            std::fprintf(stderr, "tessaril-gui: %s\n", m_last_error.c_str());
        }
    }
    return count;
}

// The flag makes each plug-in's unload step run at most once across repeated calls. m_loaded is
// kept, so LoadedCount still counts unloaded plug-ins.
void PlugInHost::UnloadAll() {
    for (Loaded& loaded : m_loaded) {
        if (!loaded.unloaded && loaded.handshake.unload) {
            loaded.unloaded = true;
            loaded.handshake.unload();
        }
    }
    // Nothing of an unloaded plug-in may be called any more.
    m_enabled_tests.clear();
    for (QAction* action : m_actions) {
        if (action) {
            // Removes every triggered connection, including the one NewAction made, so a click can
            // no longer reach plug-in code.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            action->setEnabled(false);
        }
    }
    m_actions.clear(); // and they stay greyed
}

// A non-empty TESSARIL_PLUGIN_DIR wins outright. Otherwise the build-tree folder is tried before
// the installed one, and the first that is a folder is returned as an absolute path. Empty when
// neither exists.
std::string PlugInHost::PlugInFolder() {
    if (const char* env = std::getenv("TESSARIL_PLUGIN_DIR"); env && *env) {
        return env;
    }
    const std::string self = ProgramFolder();
    for (const std::string& candidate :
         {self + "/../plug_ins", self + "/../lib/tessaril/plug_ins"}) {
        if (QFileInfo(QString::fromStdString(candidate)).isDir()) {
            return QDir(QString::fromStdString(candidate)).absolutePath().toStdString();
        }
    }
    return {};
}

} // namespace tessaril
