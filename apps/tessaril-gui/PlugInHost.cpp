// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PlugInHost.h"

#include "DesktopApplication.h"
#include "MainWindow.h"
#include "core/JobSettings.h"
#include "host/HostDocument.h"
#include "host/HostError.h"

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

PlugInHost* g_host = nullptr;

PlugInHost& Host() {
    return *g_host;
}

QAction* AsAction(HostMenuItem* item) {
    return reinterpret_cast<QAction*>(item);
}
QAction* AsAction(HostToolButton* button) {
    return reinterpret_cast<QAction*>(button);
}
QMenu* AsMenu(HostMenu* menu) {
    return reinterpret_cast<QMenu*>(menu);
}
QToolBar* AsToolbar(HostToolbar* toolbar) {
    return reinterpret_cast<QToolBar*>(toolbar);
}

// "Core"
const void* CoreGetTable(const char* name, std::uint32_t version) {
    return Host().GetTable(name, version);
}
std::uint32_t CoreGetTableVersion(const void* table) {
    return Host().GetTableVersion(table);
}
HostAtom CoreAtomFromString(const char* text) {
    return Host().Atom(text);
}
const char* CoreAtomToString(HostAtom atom) {
    return Host().AtomText(atom);
}
void CoreRegisterNotification(int notification, HostNotifyProc proc, void* client_data) {
    Host().RegisterNotification(notification, proc, client_data);
}
void CoreRegisterIdleProc(HostIdleProc proc, void* client_data, int) {
    Host().App().RegisterIdleProc([proc, client_data] { proc(client_data); });
}

// "AcroSupport"
HostVersion SupportGetVersion() {
    return Host().App().Version();
}
std::string SupportGetName() {
    return Host().App().Name();
}
std::string SupportGetLanguage() {
    return Host().App().Language();
}
int SupportIsBusy() {
    return Host().Ui().App().IsBusy() ? 1 : 0;
}
int SupportGetUnitsPreference() {
    return Host().App().UnitsPreference();
}

// "AcroView"
std::optional<std::string> ViewGetActiveDocumentPath() {
    return Host().Ui().App().ActiveDocumentPath();
}

int ViewPermissionRequest(int object, int operation) {
    const auto path = Host().Ui().App().ActiveDocumentPath();
    if (!path || object != kPermissionObjectDocument) {
        return -1;
    }
    if (operation != kPermissionChangeSecurity) {
        return kPermissionGranted;
    }
    bool granted = false;
    CatchHostError([&] { granted = HostDocument::Open(*path)->PermissionRequestChangeSecurity(); });
    return granted ? kPermissionGranted : -1;
}

HostMenuBar* ViewGetMenuBar() {
    return reinterpret_cast<HostMenuBar*>(Host().Window().menuBar());
}

HostMenu* ViewAcquireMenu(HostMenuBar* bar, const char* name) {
    if (!bar || !name) {
        return nullptr;
    }
    return reinterpret_cast<HostMenu*>(Host().Window().FindMenu(QString::fromUtf8(name)));
}

void ViewReleaseMenu(HostMenu*) {}

HostMenuItem* ViewNewMenuItem(const char* title, const char* name, HostAtom) {
    return reinterpret_cast<HostMenuItem*>(
        Host().NewAction(QString::fromUtf8(title), QString::fromUtf8(name)));
}

void ViewSetMenuItemExecuteProc(HostMenuItem* item, HostExecuteProc proc, void* client_data) {
    if (item) {
        Host().SetExecuteProc(AsAction(item), proc, client_data);
    }
}

void ViewAddMenuItem(HostMenu* menu, HostMenuItem* item, int position) {
    if (!menu || !item) {
        return;
    }
    const QList<QAction*> actions = AsMenu(menu)->actions();
    if (position >= 0 && position < actions.size()) {
        AsMenu(menu)->insertAction(actions[position], AsAction(item));
    } else {
        AsMenu(menu)->addAction(AsAction(item));
    }
}

void ViewReleaseMenuItem(HostMenuItem*) {}

HostMenuItem* ViewAcquireMenuItem(HostMenuBar* bar, const char* name) {
    if (!bar || !name) {
        return nullptr;
    }
    return reinterpret_cast<HostMenuItem*>(Host().Window().FindMenuItem(QString::fromUtf8(name)));
}

void ViewExecuteMenuItem(HostMenuItem* item) {
    if (item) {
        AsAction(item)->trigger();
    }
}

HostToolbar* ViewNewToolbar(const char* name, const char* title) {
    auto* toolbar = new QToolBar(QString::fromUtf8(title), &Host().Window());
    toolbar->setObjectName(QString::fromUtf8(name));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(20, 20));
    Host().Window().addToolBar(Qt::TopToolBarArea, toolbar);
    return reinterpret_cast<HostToolbar*>(toolbar);
}

void ViewSetToolbarPosition(HostToolbar* toolbar, const HostToolbarPosition* position) {
    // Docked at the top, in the order added: the record asks for the default place.
    if (toolbar && position && position->size == sizeof(HostToolbarPosition) &&
        position->in_document == 0) {
        Host().Window().addToolBar(Qt::TopToolBarArea, AsToolbar(toolbar));
    }
}

HostToolButton* ViewNewToolButton(HostAtom name, const HostBitmap* bitmap, int) {
    const char* text = Host().AtomText(name);
    if (!text || !bitmap || bitmap->width <= 0 || bitmap->height <= 0 || !bitmap->rgb) {
        return nullptr;
    }
    const QImage image(bitmap->rgb, bitmap->width, bitmap->height, bitmap->width * 3,
                       QImage::Format_RGB888);
    // As with toolbar bitmaps elsewhere, the colour of the top-left pixel is the background.
    QPixmap pixmap = QPixmap::fromImage(image.copy());
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, 0)));
    QAction* action = Host().NewAction(QString(), QString::fromUtf8(text));
    action->setIcon(QIcon(pixmap));
    return reinterpret_cast<HostToolButton*>(action);
}

void ViewSetToolButtonExecuteProc(HostToolButton* button, HostExecuteProc proc, void* client_data) {
    if (button) {
        Host().SetExecuteProc(AsAction(button), proc, client_data);
    }
}

void ViewSetToolButtonEnabledProc(HostToolButton* button, HostEnabledProc proc, void* client_data) {
    if (button) {
        Host().SetEnabledProc(AsAction(button), proc, client_data);
    }
}

void ViewSetToolButtonTooltip(HostToolButton* button, const char* text) {
    if (button && text) {
        AsAction(button)->setToolTip(QString::fromUtf8(text));
    }
}

void ViewSetToolButtonLabel(HostToolButton* button, const char* text, int) {
    if (button && text) {
        const QString tooltip = AsAction(button)->toolTip();
        AsAction(button)->setText(QString::fromUtf8(text));
        // Shown as given: Qt would drop a trailing "..." from a button's text.
        AsAction(button)->setIconText(QString::fromUtf8(text));
        if (!tooltip.isEmpty()) {
            AsAction(button)->setToolTip(tooltip); // setText would reset an implicit one
        }
    }
}

bool ViewAddToolButton(HostToolbar* toolbar, HostToolButton* button) {
    if (!toolbar || !button || AsToolbar(toolbar)->actions().contains(AsAction(button))) {
        return false;
    }
    AsToolbar(toolbar)->addAction(AsAction(button));
    Host().UpdateToolButtons();
    return true;
}

// "Win"
FileDialogRequest ToRequest(const HostFileDialog& d) {
    return {d.title, d.default_extension, d.initial_name, d.filter, d.multiple, d.folder};
}
void WinAlert(const std::string& message) {
    Host().Ui().App().Alert(message);
}
bool WinQuestion(const std::string& message, bool default_answer) {
    return Host().Ui().App().Question(message, default_answer);
}
std::optional<std::string> WinChooseFolder(const std::string& title, const std::string& start) {
    return Host().Ui().App().ChooseFolder(title, start);
}
std::optional<std::vector<std::string>> WinOpenFileNames(const HostFileDialog& request) {
    return Host().Ui().OpenFileNames(ToRequest(request));
}
std::optional<std::string> WinSaveFileName(const HostFileDialog& request) {
    return Host().Ui().SaveFileName(ToRequest(request));
}
bool WinShowHelp(const std::string& topic) {
    return Host().Ui().ShowHelp(topic);
}
bool WinOpenWithShell(const std::string& path) {
    return Host().Ui().OpenWithShell(path);
}
std::string WinClipboardText() {
    return Host().Ui().ClipboardText();
}
void WinBeep() {
    Host().Ui().Beep();
}

// "PDModel"
int ModelDocumentPageCount(const std::string& path) {
    int count = -1;
    CatchHostError([&] { count = HostDocument::Open(path)->PageCount(); });
    return count;
}

// "ASExtra"
bool ExtraEnsureParentFolder(const std::string& path) {
    return tessaril::EnsureParentFolder(path);
}

void ExtraSetExitStatus(int status) {
    Host().App().SetExitStatus(status);
}

std::vector<std::string> ExtraPathsToSecure() {
    return Host().App().PathsToSecure();
}

const CoreTable kCore{{"Core", 0},         CoreGetTable,     CoreGetTableVersion,
                      CoreAtomFromString,  CoreAtomToString, CoreRegisterNotification,
                      CoreRegisterIdleProc};
const AcroSupportTable kAcroSupport{{"AcroSupport", 0}, SupportGetVersion,
                                    SupportGetName,     SupportGetLanguage,
                                    SupportIsBusy,      SupportGetUnitsPreference};
const AcroViewTable kAcroView{{"AcroView", 0},
                              ViewGetActiveDocumentPath,
                              ViewPermissionRequest,
                              ViewGetMenuBar,
                              ViewAcquireMenu,
                              ViewReleaseMenu,
                              ViewNewMenuItem,
                              ViewSetMenuItemExecuteProc,
                              ViewAddMenuItem,
                              ViewReleaseMenuItem,
                              ViewAcquireMenuItem,
                              ViewExecuteMenuItem,
                              ViewNewToolbar,
                              ViewSetToolbarPosition,
                              ViewNewToolButton,
                              ViewSetToolButtonExecuteProc,
                              ViewSetToolButtonEnabledProc,
                              ViewSetToolButtonTooltip,
                              ViewSetToolButtonLabel,
                              ViewAddToolButton};
const WinTable kWin{{"Win", 0},       WinAlert,        WinQuestion, WinChooseFolder,
                    WinOpenFileNames, WinSaveFileName, WinShowHelp, WinOpenWithShell,
                    WinClipboardText, WinBeep};
const PDModelTable kPDModel{{"PDModel", 0}, ModelDocumentPageCount};
const ASExtraTable kASExtra{
    {"ASExtra", 0}, ExtraEnsureParentFolder, ExtraSetExitStatus, ExtraPathsToSecure};
const PlainTable kCos{{"Cos", 0}};
const PlainTable kPDFEditWrite{{"PDFEditWrite", 0}};
const PlainTable kPDFEditRead{{"PDFEditRead", 0}};
const PlainTable kPDSysFont{{"PDSysFont", 0}};
const PlainTable kPagePDEContent{{"PagePDEContent", 0}};
const PlainTable kPDSWrite{{"PDSWrite", 0}};
const PlainTable kPDSRead{{"PDSRead", 0}};
const PlainTable kPDMetadata{{"PDMetadata", 0}};
const PlainTable kForms{{"Forms", 0}};

const HostTableHeader* const kTables[] = {
    &kCore.header,      &kAcroSupport.header,    &kAcroView.header,
    &kWin.header,       &kPDModel.header,        &kASExtra.header,
    &kCos.header,       &kPDFEditWrite.header,   &kPDFEditRead.header,
    &kPDSysFont.header, &kPagePDEContent.header, &kPDSWrite.header,
    &kPDSRead.header,   &kPDMetadata.header,     &kForms.header,
};

std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    return QFileInfo(QString::fromUtf8(buf, static_cast<int>(n))).absolutePath().toStdString();
}

} // namespace

PlugInHost::PlugInHost(MainWindow& window, DesktopApplication& app, UiServices& ui)
    : m_window(window), m_app(app), m_ui(ui), m_offer(FullOffer()) {
    g_host = this;
    m_atoms.emplace_back(); // atom 0 stands for nothing
    connect(&m_app, &DesktopApplication::PlugInCallChanged, this, &PlugInHost::UpdateToolButtons);
}

PlugInHost::~PlugInHost() {
    UnloadAll();
    if (g_host == this) {
        g_host = nullptr;
    }
}

PlugInHost* PlugInHost::Current() {
    return g_host;
}

std::map<std::string, TableOffer> PlugInHost::FullOffer() {
    std::map<std::string, TableOffer> offer;
    for (const HostTableHeader* table : kTables) {
        offer[table->name] = {0x000A0000, true};
    }
    return offer;
}

const void* PlugInHost::GetTable(const char* name, std::uint32_t version) {
    if (!name) {
        return nullptr;
    }
    m_requests.push_back(fmt::format("{}@0x{:08X}", name, version));
    const auto offered = m_offer.find(name);
    if (offered == m_offer.end() || offered->second.version < version) {
        return nullptr;
    }
    for (const HostTableHeader* table : kTables) {
        if (offered->first == table->name) {
            return table;
        }
    }
    return nullptr;
}

std::uint32_t PlugInHost::GetTableVersion(const void* table) const {
    if (!table) {
        return kNoTableVersion;
    }
    const auto* header = static_cast<const HostTableHeader*>(table);
    const auto offered = m_offer.find(header->name);
    if (offered == m_offer.end() || !offered->second.answers_version) {
        return kNoTableVersion;
    }
    return offered->second.version;
}

HostAtom PlugInHost::Atom(const char* text) {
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

const char* PlugInHost::AtomText(HostAtom atom) const {
    return atom > 0 && atom < m_atoms.size() ? m_atoms[atom].c_str() : nullptr;
}

void PlugInHost::RegisterNotification(int notification, HostNotifyProc proc, void* client_data) {
    // Kept aside until the plug-in has been loaded: a refused plug-in hears nothing.
    if (notification == kNotifyStartupFinished && proc) {
        m_pending_notifications.push_back([proc, client_data] { proc(client_data); });
    }
}

QAction* PlugInHost::NewAction(const QString& title, const QString& name) {
    auto* action = new QAction(title, &m_window);
    action->setObjectName(name);
    m_actions.push_back(action);
    return action;
}

void PlugInHost::SetExecuteProc(QAction* action, HostExecuteProc proc, void* client_data) {
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    if (!proc) {
        return;
    }
    connect(action, &QAction::triggered, this, [this, proc, client_data] {
        m_app.RunPlugInCall([proc, client_data] { proc(client_data); });
        UpdateToolButtons();
    });
}

void PlugInHost::SetEnabledProc(QAction* action, HostEnabledProc proc, void* client_data) {
    std::erase_if(m_enabled_tests, [action](const EnabledTest& t) { return t.action == action; });
    if (proc) {
        m_enabled_tests.push_back({action, proc, client_data});
    }
    UpdateToolButtons();
}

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
        test.action->setEnabled(test.proc(test.client_data));
    }
}

bool PlugInHost::Fail(const std::string& reason) {
    m_last_error = reason;
    return false;
}

bool PlugInHost::Load(const std::string& path) {
    m_last_error.clear();
    m_pending_notifications.clear();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        return Fail(fmt::format("{}: the module does not load: {}", path, why ? why : ""));
    }
    auto main = reinterpret_cast<PlugInMainProc>(dlsym(module, kPlugInMainName));
    if (!main) {
        return Fail(fmt::format("{}: no {} entry point", path, kPlugInMainName));
    }
    std::uint32_t handshake_version = 0;
    SetupProc setup = nullptr;
    if (main(m_handshake_version, &handshake_version, &setup, nullptr) == 0 || !setup) {
        return Fail(fmt::format("{}: {} refused", path, kPlugInMainName));
    }
    PlugInSetupData data{m_handshake_version, Atom(path.c_str()), &kCore};
    if (setup(handshake_version, &data) == 0 || !data.handshake) {
        return Fail(fmt::format("{}: the set-up step refused", path));
    }
    Loaded loaded{path, {}, false};
    if (data.handshake(handshake_version, &loaded.handshake) == 0) {
        return Fail(fmt::format("{}: the handshake refused", path));
    }
    const HandshakeData& h = loaded.handshake;
    if (h.export_tables && h.export_tables() == 0) {
        return Fail(fmt::format("{}: exporting tables failed", path));
    }
    if (!h.import_and_register || h.import_and_register() == 0) {
        return Fail(fmt::format("{}: import and register refused", path));
    }
    if (!h.init || h.init() == 0) {
        return Fail(fmt::format("{}: init refused", path));
    }
    m_loaded.push_back(loaded);
    for (auto& notify : m_pending_notifications) {
        m_app.RegisterStartupFinished(std::move(notify));
    }
    m_pending_notifications.clear();
    UpdateToolButtons();
    return true;
}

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
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            action->setEnabled(false);
        }
    }
    m_actions.clear(); // and they stay greyed
}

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
