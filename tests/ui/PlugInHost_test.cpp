// SPDX-License-Identifier: AGPL-3.0-or-later
// The desktop program's plug-in host with the real plug-in module: loading and its refusals,
// the menu items and toolbar, and the commands end to end with scripted answers.

#include "DesktopTestSupport.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostFolders.h"
#include "support/EnvGuard.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <stdlib.h>

namespace tessaril {

using test::Desktop;
using test::TempDir;

namespace {

// Records of the CSV password log: output path and open password.
std::vector<std::pair<std::string, std::string>> LoggedPasswords(const std::string& log) {
    std::vector<std::pair<std::string, std::string>> records;
    const std::string text = test::ReadFileBytes(log);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 2;
        // time stamp,path,"open","permissions" (generated passwords hold no quote or comma)
        const size_t first = line.find(',');
        const size_t open = line.find(",\"", first + 1);
        const size_t close = line.find('"', open + 2);
        records.emplace_back(line.substr(first + 1, open - first - 1),
                             line.substr(open + 2, close - open - 2));
    }
    return records;
}

// Every output of the log opens with its logged password in MuPDF and not without it.
void CheckOutputsOpenWithLoggedPasswords(const std::string& log, size_t expected) {
    const auto records = LoggedPasswords(log);
    QCOMPARE(records.size(), expected);
    for (const auto& [path, password] : records) {
        QVERIFY2(!password.empty(), path.c_str());
        QVERIFY2(test::MuPdfText(path, password).has_value(), path.c_str());
        QVERIFY2(!test::MuPdfText(path, "").has_value(), path.c_str());
    }
}

} // namespace

class PlugInHostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> m_dir;

    // Program settings for a test: generated open passwords (AES-128) into out/.
    void WriteProgramSettings(int input_type) {
        JobSettings settings;
        settings.Method = AutoGenerate;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        settings.Security.EncryptionMethod = AesWith128BitKey;
        settings.OutputFolder = m_dir->file("out/");
        settings.PasswordFile = m_dir->file("out/Passwords.csv");
        settings.InputType = input_type;
        QVERIFY(EnsureParentFolder(ProgramSettingsPath()));
        QVERIFY(SaveSettingsFile(settings, ProgramSettingsPath()));
    }

    std::vector<std::string> MakePdfs(const std::string& folder, int count) {
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(folder + "/doc" + std::to_string(i) + ".pdf");
            test::WriteTextPdf(paths.back(), {"Document " + std::to_string(i)});
        }
        return paths;
    }

private slots:
    void init() {
        m_dir = std::make_unique<TempDir>();
        setenv("XDG_CONFIG_HOME", m_dir->file("config").c_str(), 1);
        unsetenv("TESSARIL_CONFIG_FILE");
    }
    void cleanup() { m_dir.reset(); }

    void MenusAndToolbar() {
        Desktop desktop;
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        QCOMPARE(desktop.app.StartupHandlerCount(), 1);
        const struct {
            const char* menu;
            const char* title;
            const char* name;
        } items[] = {
            {"Extensions", "&Secure Files...", "QLMK:Tessaril"},
            {"UsingExtensions", "Tessaril...", "QLMK:TessarilHelp"},
            {"AboutExtensions", "Tessaril...", "QLMK:AboutTessaril"},
        };
        for (const auto& item : items) {
            QMenu* menu = desktop.window.FindMenu(QString::fromLatin1(item.menu));
            QVERIFY(menu);
            QAction* last = menu->actions().back(); // added after every existing item
            QCOMPARE(last->text(), QString::fromLatin1(item.title));
            QCOMPARE(last->objectName(), QString::fromLatin1(item.name));
        }

        auto* toolbar = desktop.window.findChild<QToolBar*>(QStringLiteral("QLMK:TessarilToolbar"));
        QVERIFY(toolbar);
        QCOMPARE(toolbar->windowTitle(), QStringLiteral("Tessaril"));
        const struct {
            const char* name;
            const char* tooltip;
            const char* label;
        } buttons[] = {
            {"QLMK:TessarilTool", "Secure documents with generated passwords...",
             "Secure Files..."},
            {"QLMK:TessarilCurrent", "Secure currently open document with auto-generated password",
             "Secure Current File"},
            {"QLMK:TessarilHelpButton", "Open User Manual...", "User Manual..."},
        };
        const QList<QAction*> actions = toolbar->actions();
        QCOMPARE(actions.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(actions[i]->objectName(), QString::fromLatin1(buttons[i].name));
            QCOMPARE(actions[i]->toolTip(), QString::fromLatin1(buttons[i].tooltip));
            QCOMPARE(actions[i]->text(), QString::fromLatin1(buttons[i].label));
            QCOMPARE(actions[i]->iconText(), QString::fromLatin1(buttons[i].label));
            QCOMPARE(actions[i]->icon().availableSizes().value(0), QSize(20, 20));
        }
        // "Secure Current File" is greyed while no document is open.
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(!actions[1]->isEnabled());
        QVERIFY(actions[2]->isEnabled());
        const std::string pdf = m_dir->file("shown.pdf");
        test::WriteTextPdf(pdf, {"Shown"});
        QVERIFY(desktop.window.OpenDocument(pdf));
        QVERIFY(actions[1]->isEnabled());
        desktop.window.CloseDocument();
        QVERIFY(!actions[1]->isEnabled());

        // Help and About run their commands.
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilHelpButton")));
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilHelp")));
        QCOMPARE(desktop.ui.help_topics, (std::vector<std::string>{"", ""}));
        test::WhenModalShows(QStringLiteral("CDlgAbout"),
                             [](QWidget* about) { static_cast<QDialog*>(about)->accept(); });
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:AboutTessaril")));
    }

    // Started with paths to secure but settings that fail their check: the settings sheet opens
    // first, as from the menu; a sheet cancelled, or closed with the settings still failing,
    // secures nothing and the program quits saying so.
    void SecurePathsOpensTheSheetWhenSettingsFail_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("sheet cancelled") << false;
        QTest::newRow("sheet closed, settings still failing") << true;
    }
    void SecurePathsOpensTheSheetWhenSettingsFail() {
        QFETCH(bool, accept);
        JobSettings settings;
        settings.HasOpenPassword = false;
        settings.HasPermissionPassword = false;
        settings.OutputFolder = m_dir->file("out/");
        settings.PasswordFile = m_dir->file("out/Passwords.csv");
        QVERIFY(EnsureParentFolder(ProgramSettingsPath()));
        QVERIFY(SaveSettingsFile(settings, ProgramSettingsPath()));
        const auto pdfs = MakePdfs(m_dir->file("in"), 1);
        Desktop desktop;
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        desktop.app.SetPathsToSecure(pdfs);
        bool sheet_shown = false;
        test::WhenModalShows(QStringLiteral("SettingsSheet"), [&](QWidget* sheet) {
            sheet_shown = true;
            auto* dialog = static_cast<QDialog*>(sheet);
            if (accept) {
                dialog->QDialog::accept(); // stores nothing: the settings stay as they were
            } else {
                dialog->reject();
            }
        });
        desktop.app.NotifyStartupFinished();
        QVERIFY(sheet_shown);
        QCOMPARE(desktop.app.alerts.size(), accept ? size_t{2} : size_t{1});
        QVERIFY(desktop.app.questions.empty()); // no summary: nothing ran
        QCOMPARE(desktop.app.ExitStatus(), 1);
        QVERIFY(!test::FileExists(m_dir->file("out/doc0.pdf")));
    }

    // Started with paths to secure on a fresh installation (no settings saved yet, so the
    // initial values, which name no password source): the sheet comes first, with no message
    // before it, and what is chosen there secures the paths.
    void SecurePathsOnAFreshInstallation() {
        const test::EnvGuard home("HOME", m_dir->file("home"));
        const auto pdfs = MakePdfs(m_dir->file("in"), 2);
        Desktop desktop;
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        desktop.app.SetPathsToSecure(pdfs);
        desktop.app.answers = {false};
        std::optional<size_t> alerts_before_sheet;
        test::WhenModalShows(QStringLiteral("SettingsSheet"), [&](QWidget* sheet) {
            alerts_before_sheet = desktop.app.alerts.size();
            auto* tabs = sheet->findChild<QTabWidget*>(QStringLiteral("SettingsTabs"));
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabText(i) == QStringLiteral("How To Get Passwords")) {
                    tabs->setCurrentIndex(i);
                }
            }
            sheet->findChild<QRadioButton*>(QStringLiteral("MethodAutoGenerate"))->click();
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        desktop.app.NotifyStartupFinished();
        QCOMPARE(alerts_before_sheet, std::optional<size_t>(0));
        for (const std::string& alert : desktop.app.alerts) {
            QVERIFY2(alert.find("filename-to-password") == std::string::npos, alert.c_str());
        }
        QCOMPARE(desktop.app.questions,
                 (std::vector<std::string>{
                     "Total number of input files: 2\nTotal number of files secured: 2\n"
                     "Total number of files failed: 0\nDo you want to see processing details?"}));
        QCOMPARE(desktop.app.ExitStatus(), 0);
        CheckOutputsOpenWithLoggedPasswords(m_dir->file("home/Documents/Tessaril/Passwords.csv"),
                                            2);
    }

    // A program settings file whose keyword table was stored under another key string: the
    // other settings are in force from the start, a person is told why the table is missing,
    // and the exit saves the table back as it was stored.
    void KeywordTableUnderAnotherKeyStringAtStart() {
        WriteProgramSettings(Folder);
        JobSettings stored;
        QVERIFY(LoadSettingsFile(stored, ProgramSettingsPath()));
        stored.KeywordToPassword.Keywords = {{u"E00042", u"6142Tmob"}};
        {
            const test::EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", "site key");
            QVERIFY(SaveSettingsFile(stored, ProgramSettingsPath()));
        }
        const test::EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", std::nullopt);
        {
            const auto pdfs = MakePdfs(m_dir->file("in"), 1);
            Desktop desktop;
            QVERIFY(desktop.Load());
            desktop.app.NotifyStartupFinished();
            QCOMPARE(desktop.app.alerts,
                     (std::vector<std::string>{
                         ProgramSettingsPath() +
                         ": The keyword-to-password table is left out and every other setting "
                         "is loaded (the keyword-to-password table was stored under the key "
                         "string of TESSARIL_KEYWORD_TABLE_KEY, which is not set; set "
                         "TESSARIL_KEYWORD_TABLE_KEY to the key string it was stored with)."}));
            // The stored settings are the ones in force: the folder of the menu command.
            desktop.app.folder = m_dir->file("in");
            desktop.app.answers = {false};
            test::AcceptSettingsSheet(true);
            QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
            CheckOutputsOpenWithLoggedPasswords(m_dir->file("out/Passwords.csv"), 1);
            desktop.host.UnloadAll();
        }
        JobSettings saved;
        {
            const test::EnvGuard right_key("TESSARIL_KEYWORD_TABLE_KEY", "site key");
            QVERIFY(LoadSettingsFile(saved, ProgramSettingsPath()));
        }
        QCOMPARE(saved.KeywordToPassword.Keywords, stored.KeywordToPassword.Keywords);
        QCOMPARE(saved.LastInputFolder, m_dir->file("in"));
        QVERIFY(!test::FileExists(ProgramSettingsPath() + ".1"));
    }

    // A secured copy opened in the viewer with its password (to check it) is not secured again:
    // Secure Current File says why and writes nothing.
    void SecureCurrentFileOnADocumentOpenedWithItsPassword() {
        WriteProgramSettings(CurrentDocument);
        const std::string copy = m_dir->file("copy.pdf");
        test::FixtureOptions options;
        options.user_password = "open pw";
        options.owner_password = "owner pw";
        test::WriteTextPdf(copy, {"Secured"}, options);
        for (const char* password : {"open pw", "owner pw"}) {
            Desktop desktop;
            QVERIFY(desktop.Load());
            test::WhenModalShows(QStringLiteral("PasswordDialog"), [password](QWidget* dialog) {
                QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("Password")),
                                 QString::fromUtf8(password));
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            QVERIFY(desktop.window.OpenDocument(copy));
            QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilCurrent")));
            QCOMPARE(desktop.app.alerts,
                     (std::vector<std::string>{"The security settings do not allow password "
                                               "protecting the current document."}));
            QVERIFY(desktop.app.questions.empty());
            QVERIFY(!test::FileExists(m_dir->file("out/copy.pdf")));
        }
    }

    // While a command runs, every menu item and button of the plug-in is greyed (the host would
    // not run it then); afterwards they are as before.
    void CommandsGreyedWhileACommandRuns() {
        WriteProgramSettings(Folder);
        const std::string pdf = m_dir->file("shown.pdf");
        test::WriteTextPdf(pdf, {"Shown"});
        Desktop desktop;
        QVERIFY(desktop.Load());
        QVERIFY(desktop.window.OpenDocument(pdf));
        const QStringList names{"QLMK:Tessaril",        "QLMK:TessarilTool",
                                "QLMK:TessarilCurrent", "QLMK:TessarilHelpButton",
                                "QLMK:TessarilHelp",    "QLMK:AboutTessaril"};
        const auto enabled = [&] {
            QStringList on;
            for (const QString& name : names) {
                auto* action = desktop.window.findChild<QAction*>(name);
                if (action && action->isEnabled()) {
                    on << name;
                }
            }
            return on;
        };
        QCOMPARE(enabled(), names);
        QStringList during{"not shown"};
        test::WhenModalShows(QStringLiteral("SettingsSheet"), [&](QWidget* sheet) {
            during = enabled();
            // A document opened meanwhile does not bring "Secure Current File" back.
            desktop.window.OpenDocument(pdf);
            during += enabled();
            static_cast<QDialog*>(sheet)->reject();
        });
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilTool")));
        QCOMPARE(during, QStringList());
        QCOMPARE(enabled(), names);
        desktop.window.CloseDocument();
        desktop.window.CloseDocument();
        QCOMPARE(enabled().contains(QStringLiteral("QLMK:TessarilCurrent")), false);
        // Unloaded, the plug-in's items stay greyed.
        desktop.host.UnloadAll();
        QVERIFY(desktop.window.OpenDocument(pdf));
        QCOMPARE(enabled(), QStringList());
    }

    void MissingHostMenuIsSkipped() {
        Desktop desktop;
        delete desktop.window.FindMenu(QStringLiteral("UsingExtensions"));
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        QVERIFY(!desktop.window.findChild<QAction*>(QStringLiteral("QLMK:TessarilHelp")));
        QVERIFY(desktop.window.FindMenuItem(QStringLiteral("QLMK:Tessaril")));
        QVERIFY(desktop.window.FindMenuItem(QStringLiteral("QLMK:AboutTessaril")));
        QVERIFY(desktop.window.findChild<QToolBar*>(QStringLiteral("QLMK:TessarilToolbar")));
    }

    // The host does not get the plug-in when the handshake or a table does not fit.
    void Refusals() {
        const struct {
            const char* what;
            std::uint32_t handshake;
            const char* table;     // left out, or offered at `version`
            std::uint32_t version; // 0: left out
            const char* error;
        } cases[] = {
            {"old handshake", 0x00010000, nullptr, 0, "set-up step refused"},
            {"no Win", kPlugInHandshakeVersion, "Win", 0, "set-up step refused"},
            {"no AcroView", kPlugInHandshakeVersion, "AcroView", 0, "set-up step refused"},
            {"old AcroView", kPlugInHandshakeVersion, "AcroView", 0x00050000,
             "set-up step refused"},
            {"old AcroSupport", kPlugInHandshakeVersion, "AcroSupport", 0x00070000,
             "set-up step refused"},
        };
        for (const auto& c : cases) {
            Desktop desktop;
            desktop.host.SetHandshakeVersion(c.handshake);
            auto offer = PlugInHost::FullOffer();
            if (c.table && c.version == 0) {
                offer.erase(c.table);
            } else if (c.table) {
                offer[c.table].version = c.version;
            }
            desktop.host.SetOffer(offer);
            QVERIFY2(!desktop.Load(), c.what);
            QVERIFY2(desktop.host.LastError().find(c.error) != std::string::npos,
                     desktop.host.LastError().c_str());
            QVERIFY2(!desktop.window.FindMenuItem(QStringLiteral("QLMK:Tessaril")), c.what);
            QCOMPARE(desktop.app.StartupHandlerCount(), 0); // a refused plug-in hears nothing
        }
    }

    // The plug-in asks only for the tables it uses.
    void AsksOnlyForTheTablesItUses() {
        Desktop desktop;
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        for (const std::string& request : desktop.host.Requests()) {
            const std::string name = request.substr(0, request.find('@'));
            QVERIFY2(PlugInHost::FullOffer().count(name) == 1, request.c_str());
        }
    }

    // A host that cannot say which version of "Win" it has: the plug-in walks its list of
    // versions and takes the first the host gives; with "Core" unversioned as well.
    void FallbackForTablesWithoutVersion() {
        Desktop desktop;
        auto offer = PlugInHost::FullOffer();
        offer["Win"] = {0x00050001, false};
        offer["Core"] = {0x00050000, false};
        desktop.host.SetOffer(offer);
        QVERIFY2(desktop.Load(), desktop.host.LastError().c_str());
        const auto& requests = desktop.host.Requests();
        const auto at = [&](const std::string& request) {
            return std::find(requests.begin(), requests.end(), request) - requests.begin();
        };
        QVERIFY(at("Win@0x00050000") < at("Win@0x00050001"));
        QVERIFY(at("Win@0x00050001") < static_cast<long>(requests.size()));
        // Core 5.0 without a version: 5.1 is asked for and not there, then 5.0 again.
        const auto last = [&](const std::string& request) {
            return requests.rend() - std::find(requests.rbegin(), requests.rend(), request) - 1;
        };
        QVERIFY(at("Core@0x00050001") < static_cast<long>(requests.size()));
        QVERIFY(at("Core@0x00050001") < last("Core@0x00050000"));
        QVERIFY(desktop.window.FindMenuItem(QStringLiteral("QLMK:Tessaril")));
    }

    void SecureFilesFromAFolder() {
        const struct {
            int input_type;
        } cases[] = {{Folder}, {3}}; // an unknown input type works as a folder
        for (const auto& c : cases) {
            init();
            WriteProgramSettings(c.input_type);
            const auto pdfs = MakePdfs(m_dir->file("in"), 3);
            Desktop desktop;
            QVERIFY(desktop.Load());
            desktop.app.folder = m_dir->file("in");
            desktop.app.answers = {false};
            // The General page would store a listed input type on OK; keep the unknown one.
            test::AcceptSettingsSheet(c.input_type != Folder);
            QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
            QCOMPARE(desktop.app.folder_titles, (std::vector<std::string>{"Select input folder:"}));
            QCOMPARE(
                desktop.app.questions,
                (std::vector<std::string>{
                    "Total number of input files: 3\nTotal number of files secured: 3\n"
                    "Total number of files failed: 0\nDo you want to see processing details?"}));
            QVERIFY(desktop.ui.opened.empty()); // answered Cancel
            QVERIFY(test::FileExists(m_dir->file("out/TessarilProcessingLog.txt")));
            CheckOutputsOpenWithLoggedPasswords(m_dir->file("out/Passwords.csv"), 3);
            // The chosen folder is kept in the settings, which are saved at unload.
            desktop.host.UnloadAll();
            JobSettings saved;
            QVERIFY(LoadSettingsFile(saved, ProgramSettingsPath()));
            QCOMPARE(saved.LastInputFolder, m_dir->file("in"));
            cleanup();
        }
    }

    // A folder without PDF files still runs the job: its log says why nothing was secured.
    void SecureAnEmptyFolder() {
        WriteProgramSettings(Folder);
        std::filesystem::create_directories(m_dir->file("empty"));
        Desktop desktop;
        QVERIFY(desktop.Load());
        desktop.app.folder = m_dir->file("empty");
        test::AcceptSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
        QCOMPARE(desktop.app.questions,
                 (std::vector<std::string>{
                     "Total number of input files: 0\nTotal number of files secured: 0\n"
                     "Total number of files failed: 0\nDo you want to see processing details?"}));
        const std::string log = test::ReadFileBytes(m_dir->file("out/TessarilProcessingLog.txt"));
        QVERIFY2(log.find("No input PDF files selected.") != std::string::npos, log.c_str());
    }

    void SecureIndividualFiles() {
        WriteProgramSettings(IndividualFiles);
        const auto pdfs = MakePdfs(m_dir->file("in"), 2);
        // An existing processing log is left alone: the job's log gets the next number.
        std::filesystem::create_directories(m_dir->file("out"));
        test::WriteFileBytes(m_dir->file("out/TessarilProcessingLog.txt"), "earlier");
        Desktop desktop;
        QVERIFY(desktop.Load());
        desktop.ui.files = pdfs;
        desktop.app.answers = {true};
        test::AcceptSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilTool")));
        QCOMPARE(desktop.ui.file_requests.size(), size_t{1});
        const FileDialogRequest& request = desktop.ui.file_requests[0];
        QCOMPARE(request.filter, std::string("Adobe Acrobat Files (*.pdf)|*.pdf||"));
        QVERIFY(request.multiple);
        QCOMPARE(request.default_extension, std::string("*.pdf"));
        QCOMPARE(desktop.app.questions.size(), size_t{1});
        QCOMPARE(desktop.app.questions[0].substr(0, 31),
                 std::string("Total number of input files: 2\n"));
        // OK opens the processing log.
        QCOMPARE(desktop.ui.opened,
                 (std::vector<std::string>{m_dir->file("out/TessarilProcessingLog (1).txt")}));
        QCOMPARE(test::ReadFileBytes(m_dir->file("out/TessarilProcessingLog.txt")),
                 std::string("earlier"));
        CheckOutputsOpenWithLoggedPasswords(m_dir->file("out/Passwords.csv"), 2);
    }

    // Cancelling the sheet or the folder dialog ends the command without a batch.
    void CancelledCommandsRunNothing() {
        WriteProgramSettings(Folder);
        Desktop desktop;
        QVERIFY(desktop.Load());
        test::RejectSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
        QVERIFY(desktop.app.folder_titles.empty());
        desktop.app.folder.reset();
        test::AcceptSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
        QCOMPARE(desktop.app.folder_titles.size(), size_t{1});
        QVERIFY(desktop.app.questions.empty());
        QVERIFY(!test::FileExists(m_dir->file("out/TessarilProcessingLog.txt")));
    }

    void SecureCurrentFile() {
        WriteProgramSettings(Folder);
        const std::string plain = m_dir->file("plain.pdf");
        test::WriteTextPdf(plain, {"Plain"});
        const std::string locked = m_dir->file("locked.pdf");
        test::FixtureOptions options;
        options.owner_password = "owner";
        test::WriteTextPdf(locked, {"Locked"}, options);

        Desktop desktop;
        QVERIFY(desktop.Load());
        // No document: the button is greyed; the command itself still answers.
        auto* current = desktop.window.findChild<QAction*>(QStringLiteral("QLMK:TessarilCurrent"));
        QVERIFY(!current->isEnabled());
        current->setEnabled(true);
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilCurrent")));
        QCOMPARE(desktop.app.alerts,
                 (std::vector<std::string>{"Please open a PDF document to secure."}));
        // A document whose security may not be changed.
        QVERIFY(desktop.window.OpenDocument(locked));
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilCurrent")));
        QCOMPARE(desktop.app.alerts.back(),
                 std::string("The security settings do not allow password protecting the "
                             "current document."));
        // The document shown.
        QVERIFY(desktop.window.OpenDocument(plain));
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilCurrent")));
        QCOMPARE(desktop.app.alerts.back(),
                 std::string("The current document has been secured. Close and reopen this "
                             "document to see updated security properties."));
        QCOMPARE(desktop.app.alerts.size(), size_t{3});
        CheckOutputsOpenWithLoggedPasswords(m_dir->file("out/Passwords.csv"), 1);
        QCOMPARE(LoggedPasswords(m_dir->file("out/Passwords.csv"))[0].first,
                 m_dir->file("out/plain.pdf"));
        QVERIFY(desktop.ui.opened.empty());
    }

    // Invalid settings: Secure Current File turns to the sheet with the current document as
    // input (which stays in the settings); still invalid after OK, the check speaks again and
    // nothing is secured.
    void SecureCurrentFileWithInvalidSettings() {
        WriteProgramSettings(Folder);
        JobSettings settings;
        QVERIFY(LoadSettingsFile(settings, ProgramSettingsPath()));
        settings.HasOpenPassword = false; // no password at all: not valid
        QVERIFY(SaveSettingsFile(settings, ProgramSettingsPath()));
        const std::string plain = m_dir->file("plain.pdf");
        test::WriteTextPdf(plain, {"Plain"});
        Desktop desktop;
        QVERIFY(desktop.Load());
        QVERIFY(desktop.window.OpenDocument(plain));
        bool sheet_shown = false;
        test::WhenModalShows(QStringLiteral("SettingsSheet"), [&](QWidget* sheet) {
            sheet_shown = true;
            static_cast<QDialog*>(sheet)->accept();
        });
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:TessarilCurrent")));
        QVERIFY(sheet_shown);
        QCOMPARE(desktop.app.alerts.size(), size_t{2});
        QCOMPARE(desktop.app.alerts[0], desktop.app.alerts[1]);
        QVERIFY(desktop.app.questions.empty());
        QVERIFY(!test::FileExists(m_dir->file("out/Passwords.csv")));
        desktop.host.UnloadAll();
        JobSettings saved;
        QVERIFY(LoadSettingsFile(saved, ProgramSettingsPath()));
        QCOMPARE(saved.InputType, static_cast<int>(CurrentDocument));
    }

    // With the current document as input: none open offers the file dialog; one that refuses
    // security changes gets the message; one that allows them is secured.
    void CurrentDocumentInput() {
        WriteProgramSettings(CurrentDocument);
        const std::string locked = m_dir->file("locked.pdf");
        test::FixtureOptions options;
        options.owner_password = "owner";
        test::WriteTextPdf(locked, {"Locked"}, options);
        const std::string plain = m_dir->file("plain.pdf");
        test::WriteTextPdf(plain, {"Plain"});
        Desktop desktop;
        QVERIFY(desktop.Load());
        test::AcceptSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
        QCOMPARE(desktop.ui.file_requests.size(), size_t{1});
        QVERIFY(desktop.app.questions.empty()); // the dialog was cancelled

        QVERIFY(desktop.window.OpenDocument(locked));
        test::AcceptSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
        QCOMPARE(desktop.app.alerts,
                 (std::vector<std::string>{"The security settings do not allow password "
                                           "protecting the current document."}));
        QVERIFY(desktop.app.questions.empty());

        QVERIFY(desktop.window.OpenDocument(plain));
        test::AcceptSettingsSheet();
        QVERIFY(desktop.Trigger(QStringLiteral("QLMK:Tessaril")));
        QCOMPARE(desktop.app.questions.size(), size_t{1});
        QCOMPARE(desktop.app.questions[0].substr(0, 31),
                 std::string("Total number of input files: 1\n"));
        QCOMPARE(desktop.ui.file_requests.size(), size_t{1});
        CheckOutputsOpenWithLoggedPasswords(m_dir->file("out/Passwords.csv"), 1);
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::PlugInHostTest)
#include "PlugInHost_test.moc"
