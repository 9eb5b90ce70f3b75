// SPDX-License-Identifier: AGPL-3.0-or-later
// The General page: the input list, the read-only paths and their Browse buttons, the password
// log, and saving, loading and clearing the settings, each with its exact question or message.

#include "ScriptedUiServices.h"
#include "SheetTestSupport.h"

#include "CPropertyPageGeneral.h"
#include "core/settings/SettingsPersistence.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

namespace tessaril {

namespace {

// Settings filter expected from both the save and the load dialogs.
const char* const kSettingsFilter =
    "Tessaril Settings File (*.tessaril)|*.tessaril; *.tessaril|All Files (*.*)|*.*||";
// Question the page must ask before loading; loadSettings checks the exact text.
const char* const kLoadQuestion = "Do you want to remove current settings and load new settings "
                                  "from a file?\nIf yes, then press OK button to proceed.";

using Strings = std::vector<std::string>;

// Builds the page on scripted UI services and opens it on a record whose output folder and
// password file are known. Members are declared in this order so that ui exists before the page
// that takes it.
struct Fixture {
    test::ScriptedUiServices ui;
    JobSettings settings;
    CPropertyPageGeneral page{ui};

    Fixture() {
        settings.OutputFolder = "/data/out/";
        settings.PasswordFile = "/data/out/Passwords.csv";
        test::OpenPage(page, settings);
    }
    // Looks a control up by object name; the result is null when no child has that name.
    template <class T> T* Find(const char* name) {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    QString Text(const char* name) { return Find<QLineEdit>(name)->text(); }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
};

} // namespace

class GeneralPageTest : public QObject {
    Q_OBJECT
private slots:
    void inputType_data();
    void inputType();
    void pathsAreReadOnly();
    void pathBytesKept();
    void browseOutputFolder_data();
    void browseOutputFolder();
    void browsePasswordFile();
    void openPasswordLog();
    void saveSettings();
    void dialogsOpenWhereTheFilesAre();
    void loadSettings_data();
    void loadSettings();
    void clearSettings();
    void help();
};

// Stored values outside 0..2 are shown as "Individual Files" and written back as 0.
void GeneralPageTest::inputType_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("written"); // after storing what is shown
    QTest::newRow("individual files") << 0 << "Individual Files" << 0;
    QTest::newRow("folder") << 1 << "Folder" << 1;
    QTest::newRow("current document") << 2 << "Current Document" << 2;
    QTest::newRow("unknown 3") << 3 << "Individual Files" << 0;
    QTest::newRow("unknown -1") << -1 << "Individual Files" << 0;
}

void GeneralPageTest::inputType() {
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(int, written);
    Fixture f;
    auto* list = f.Find<QComboBox>("InputType");
    QCOMPARE(list->count(), 3);
    // The fixture has already activated the page, so OnSetActive runs again to show the newly
    // stored value.
    f.settings.InputType = stored;
    f.page.OnSetActive();
    QCOMPARE(list->currentText(), shown);
    f.page.StoreControls();
    QCOMPARE(f.settings.InputType, written);
    // Nothing selected stores Folder.
    list->setCurrentIndex(-1);
    f.page.StoreControls();
    QCOMPARE(f.settings.InputType, 1);
}

void GeneralPageTest::pathsAreReadOnly() {
    Fixture f;
    // Typed keys must leave both read-only path boxes unchanged.
    for (const char* name : {"OutputFolder", "PasswordFile"}) {
        auto* edit = f.Find<QLineEdit>(name);
        const QString before = edit->text();
        QVERIFY(edit->isReadOnly());
        QTest::keyClicks(edit, "typed");
        QCOMPARE(edit->text(), before);
    }
}

void GeneralPageTest::pathBytesKept() {
    // A file name need not be valid UTF-8; showing it does not change what is stored.
    Fixture f;
    f.settings.OutputFolder = "/data/caf\xE9/";
    f.settings.PasswordFile = "/data/caf\xE9/p.csv";
    f.page.OnSetActive();
    f.page.OnOK();
    QCOMPARE(f.settings.OutputFolder, std::string("/data/caf\xE9/"));
    QCOMPARE(f.settings.PasswordFile, std::string("/data/caf\xE9/p.csv"));
    // The browsed folder has no trailing slash and is not UTF-8. It starts from the stored
    // folder's exact bytes and is stored with a slash appended.
    f.ui.app.folders.push_back(std::string("/data/\xFF"));
    f.Click("BrowseOutputFolder");
    QCOMPARE(f.ui.app.folder_requests.at(0).start, std::string("/data/caf\xE9/"));
    f.page.OnOK();
    QCOMPARE(f.settings.OutputFolder, std::string("/data/\xFF/"));
}

// A null string makes the scripted dialog cancel. A chosen folder gains one trailing slash, but
// the root stays "/" rather than "//".
void GeneralPageTest::browseOutputFolder_data() {
    QTest::addColumn<QString>("chosen"); // a null string cancels
    QTest::addColumn<QString>("shown");
    QTest::newRow("cancelled") << QString() << "/data/out/";
    QTest::newRow("chosen") << "/srv/Out"
                            << "/srv/Out/";
    QTest::newRow("root") << "/"
                          << "/";
}

void GeneralPageTest::browseOutputFolder() {
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    Fixture f;
    f.ui.app.folders.push_back(chosen.isNull() ? std::nullopt
                                               : std::optional<std::string>(chosen.toStdString()));
    f.Click("BrowseOutputFolder");
    QCOMPARE(f.ui.app.folder_requests.size(), size_t(1));
    QCOMPARE(f.ui.app.folder_requests[0].title, std::string("Output folder"));
    QCOMPARE(f.ui.app.folder_requests[0].start, std::string("/data/out/"));
    QCOMPARE(f.Text("OutputFolder"), shown);
    // Browsing only changes the shown path; leaving the page writes it to the record.
    QCOMPARE(f.settings.OutputFolder, std::string("/data/out/")); // until the page is left
    QVERIFY(f.page.OnKillActive());
    QCOMPARE(f.settings.OutputFolder, shown.toStdString());
}

void GeneralPageTest::browsePasswordFile() {
    Fixture f;
    // No save answer is queued, so this dialog is cancelled and the shown path stays as it was.
    f.Click("BrowsePasswordFile"); // cancelled
    QCOMPARE(f.Text("PasswordFile"), QStringLiteral("/data/out/Passwords.csv"));
    const FileDialogRequest& request = f.ui.save_requests.at(0);
    QCOMPARE(request.default_extension, std::string());
    QCOMPARE(request.initial_name, std::string("Passwords"));
    QCOMPARE(request.filter, std::string("CSV Password Output File (*.csv)|*.csv; *.csv|XML "
                                         "Password Output File (*.xml)|*.xml; *.xml|All Files "
                                         "(*.*)|*.*||"));
    // The chosen file is shown at once and reaches the record only when OnOK stores the controls.
    f.ui.save_answers.push_back("/data/logs/p.xml");
    f.Click("BrowsePasswordFile");
    QCOMPARE(f.Text("PasswordFile"), QStringLiteral("/data/logs/p.xml"));
    f.page.OnOK();
    QCOMPARE(f.settings.PasswordFile, std::string("/data/logs/p.xml"));
}

// Open Password Log uses the stored path, not the browsed one that is only shown. While the stored
// file is missing it alerts and opens nothing. Once the file exists it opens that path and raises
// no further alert.
void GeneralPageTest::openPasswordLog() {
    test::TempDir dir;
    Fixture f;
    const std::string stored = dir.file("Passwords.csv");
    const std::string browsed = dir.file("other.csv");
    test::WriteFileBytes(browsed, "x");
    f.settings.PasswordFile = stored;
    f.page.OnSetActive();
    // Browsing to an existing log does not count until the page stores it.
    f.ui.save_answers.push_back(browsed);
    f.Click("BrowsePasswordFile");
    f.Click("OpenPasswordLog");
    QCOMPARE(f.ui.app.alerts, Strings{"Password file does not exist yet."});
    QVERIFY(f.ui.shell_opens.empty());

    test::WriteFileBytes(stored, "x");
    f.Click("OpenPasswordLog");
    QCOMPARE(f.ui.shell_opens, Strings{stored});
    QCOMPARE(f.ui.app.alerts.size(), size_t(1));
}

// The first save is cancelled, yet the checkbox has already reached the record. The second save is
// read back and compared in stored form, and the third targets a missing folder.
void GeneralPageTest::saveSettings() {
    test::TempDir dir;
    Fixture f;
    // The page stores its controls before saving.
    f.Find<QCheckBox>("UseSubFolders")->setChecked(true);
    f.Click("SaveSettings"); // cancelled
    QVERIFY(f.settings.UseSubFolders);
    const FileDialogRequest& request = f.ui.save_requests.at(0);
    QCOMPARE(request.default_extension, std::string("tessaril"));
    QCOMPARE(request.initial_name, std::string("Tessaril Settings"));
    QCOMPARE(request.filter, std::string(kSettingsFilter));

    const std::string file = dir.file("job.tessaril");
    f.ui.save_answers.push_back(file);
    f.Click("SaveSettings");
    JobSettings loaded;
    QVERIFY(LoadSettingsFile(loaded, file));
    QCOMPARE(test::StoredForm(loaded), test::StoredForm(f.settings));
    QVERIFY(f.ui.app.alerts.empty());

    f.ui.save_answers.push_back(dir.file("missing/folder/job.tessaril"));
    f.Click("SaveSettings");
    QCOMPARE(f.ui.app.alerts, Strings{"Can't save settings to a file."});
}

// The file dialogs open beside the file they are about, never in the program's working folder:
// the password file's folder, the folder of the settings file last saved or loaded (none yet:
// the desktop opens the documents folder).
void GeneralPageTest::dialogsOpenWhereTheFilesAre() {
    // Request 0 comes from the password browse and request 1 from the first save, before any
    // settings file is known. Request 2 comes from saving to "saved". The load dialog then opens
    // there, and the save after loading, request 3, opens in "loaded".
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("saved"));
    std::filesystem::create_directories(dir.file("loaded"));
    JobSettings other;
    QVERIFY(SaveSettingsFile(other, dir.file("loaded/other.tessaril")));
    Fixture f;
    f.Click("BrowsePasswordFile");
    f.Click("SaveSettings");
    QCOMPARE(f.ui.save_requests.at(0).folder, std::string("/data/out"));
    QCOMPARE(f.ui.save_requests.at(1).folder, std::string());

    f.ui.save_answers.push_back(dir.file("saved/job.tessaril"));
    f.Click("SaveSettings");
    f.ui.app.questions.push_back(true);
    f.ui.open_answers.push_back(Strings{dir.file("loaded/other.tessaril")});
    f.Click("LoadSettings");
    QCOMPARE(f.ui.open_requests.at(0).folder, dir.file("saved"));
    f.Click("SaveSettings");
    QCOMPARE(f.ui.save_requests.at(3).folder, dir.file("loaded"));
    // No secured copy of a batch may replace the settings file the record came from.
    QCOMPARE(f.settings.SourceFile, dir.file("loaded/other.tessaril"));
}

// Each row gives the answer to the question, the file to pick ("" cancels the dialog), whether the
// record is replaced, and the one expected alert. "bad" holds a JSON array, not a settings store.
void GeneralPageTest::loadSettings_data() {
    QTest::addColumn<bool>("proceed");
    QTest::addColumn<QString>("file"); // "" cancels the file dialog
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("alert"); // the one message, or none
    const QString failed = QStringLiteral("Error loading settings from the selected file.");
    QTest::newRow("question cancelled") << false << "good" << false << QString();
    QTest::newRow("dialog cancelled") << true << "" << false << QString();
    QTest::newRow("good file") << true << "good" << true << QString();
    QTest::newRow("not a store") << true << "bad" << false << failed;
    QTest::newRow("missing") << true << "missing" << false << failed;
}

// A snapshot of the stored form before the click shows that a declined question, a cancelled
// dialog or a failed load all leave the record unchanged. A good load also refreshes the shown
// controls.
void GeneralPageTest::loadSettings() {
    QFETCH(bool, proceed);
    QFETCH(QString, file);
    QFETCH(bool, loaded);
    QFETCH(QString, alert);
    const Strings alerts = alert.isEmpty() ? Strings{} : Strings{alert.toStdString()};
    test::TempDir dir;
    JobSettings other;
    other.OutputFolder = "/elsewhere/";
    other.InputType = CurrentDocument;
    other.Method = TextSearch;
    QVERIFY(SaveSettingsFile(other, dir.file("good")));
    test::WriteFileBytes(dir.file("bad"), "[1, 2]");

    Fixture f;
    const std::string before = test::StoredForm(f.settings);
    f.ui.app.questions.push_back(proceed);
    if (!file.isEmpty()) {
        f.ui.open_answers.push_back(Strings{dir.file(file.toStdString())});
    }
    f.Click("LoadSettings");
    QCOMPARE(f.ui.app.asked, Strings{kLoadQuestion});
    QCOMPARE(f.ui.open_requests.size(), size_t(proceed ? 1 : 0));
    if (proceed) {
        QCOMPARE(f.ui.open_requests[0].filter, std::string(kSettingsFilter));
        QCOMPARE(f.ui.open_requests[0].default_extension, std::string());
        QCOMPARE(f.ui.open_requests[0].initial_name, std::string());
    }
    QCOMPARE(f.ui.app.alerts, alerts);
    if (loaded) {
        QCOMPARE(test::StoredForm(f.settings), test::StoredForm(other));
        QCOMPARE(f.Text("OutputFolder"), QStringLiteral("/elsewhere/"));
        QCOMPARE(f.Find<QComboBox>("InputType")->currentText(), QStringLiteral("Current Document"));
    } else {
        QCOMPARE(test::StoredForm(f.settings), before);
    }
}

// HOME and XDG_CONFIG_HOME point into a temporary folder so that the default paths land there. The
// queued answers decline the first clear and accept the second.
void GeneralPageTest::clearSettings() {
    test::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.file(".config")));
    Fixture f;
    f.settings.InputType = CurrentDocument;
    f.settings.Method = TextSearch;
    f.page.OnSetActive();

    f.ui.app.questions = {false, true};
    f.Click("ClearSettings");
    QCOMPARE(f.settings.InputType, int(CurrentDocument));
    f.Click("ClearSettings");
    QCOMPARE(f.ui.app.asked, (Strings{"Do you want to clear the current settings?",
                                      "Do you want to clear the current settings?"}));
    // A fresh record, then the default paths.
    QCOMPARE(f.settings.InputType, int(Folder));
    QCOMPARE(f.settings.Method, int(FilenameTable));
    QCOMPARE(f.settings.OutputFolder, home.file("Documents/Tessaril/"));
    QCOMPARE(f.Text("OutputFolder").toStdString(), home.file("Documents/Tessaril/"));
    QCOMPARE(f.Text("PasswordFile").toStdString(), home.file("Documents/Tessaril/Passwords.csv"));
}

// The Help button asks for an empty topic.
void GeneralPageTest::help() {
    Fixture f;
    f.Click("Help");
    QCOMPARE(f.ui.help_topics, Strings{""});
}

} // namespace tessaril

QTEST_MAIN(tessaril::GeneralPageTest)
#include "CPropertyPageGeneral_test.moc"
