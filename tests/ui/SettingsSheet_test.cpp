// SPDX-License-Identifier: AGPL-3.0-or-later
// The settings sheet: its tabs per password method, the method page's buttons, what stays in
// the record after Cancel and OK, and the round trip of every page over stored records.

#include "ScriptedUiServices.h"
#include "SheetTestSupport.h"

#include "CPropPageMethod.h"
#include "CPropPageOutputFilename.h"
#include "CPropertyPageGeneral.h"
#include "CPropertyPagePasswords.h"
#include "CPropertyPageSecurity.h"
#include "core/settings/SettingsPersistence.h"
#include "support/TestSupport.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QtTest>

#include <functional>

namespace tessaril {
// What a page is meant to change in a record when it is opened and OK is pressed.
using Change = std::function<void(JobSettings&)>;
} // namespace tessaril
// Registers Change with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(tessaril::Change)

namespace tessaril {

using test::ChooseTab;
using test::CurrentCaption;
using test::RunSheet;
using test::TabCaptions;

namespace {

// The four tabs that show whatever the method; only the fifth depends on it.
const QStringList kFirstFour{"General", "Security", "Output File Naming", "How To Get Passwords"};

QStringList WithFifth(const QString& fifth) {
    return kFirstFour + QStringList{fifth};
}

// Returns null when no button has that object name, and callers dereference the result directly.
QRadioButton* Radio(QDialog& dialog, const char* name) {
    return dialog.findChild<QRadioButton*>(QString::fromLatin1(name));
}

} // namespace

class SettingsSheetTest : public QObject {
    Q_OBJECT
private slots:
    void tabsFollowMethod_data();
    void tabsFollowMethod();
    void methodClickSwapsFifthTab_data();
    void methodClickSwapsFifthTab();
    void methodFollowsButtonState_data();
    void methodFollowsButtonState();
    void outOfRangeMethodKeptUntilClick();
    void cancelKeepsWhatPagesStored();
    void okStoresTheCurrentPage();
    void unreadableLengthKeepsUserOnPage();
    void loadedSettingsShowOnEveryPage();
    void sheetWithoutRecord();
    void untouchedSheetChangesNothing_data();
    void untouchedSheetChangesNothing();
    void pageRoundTrip_data();
    void pageRoundTrip();
    void screenshots();
};

void SettingsSheetTest::tabsFollowMethod_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("auto-generate") << 0 << WithFifth("Generate Passwords");
    QTest::newRow("filename table") << 1 << WithFifth("Filename-to-Password Table");
    QTest::newRow("text search") << 2 << WithFifth("Passwords By Search");
    QTest::newRow("keyword table") << 3 << WithFifth("Keyword-to-Password Method");
    // An unknown method leaves the place holder, the filename table page.
    QTest::newRow("7") << 7 << WithFifth("Filename-to-Password Table");
    QTest::newRow("-1") << -1 << WithFifth("Filename-to-Password Table");
}

void SettingsSheetTest::tabsFollowMethod() {
    QFETCH(int, method);
    QFETCH(QStringList, tabs);
    test::ScriptedUiServices ui;
    JobSettings settings;
    settings.Method = method;
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    QStringList shown;
    QString title;
    const bool ok = RunSheet(sheet, [&](QDialog& dialog) {
        shown = TabCaptions(dialog);
        title = dialog.windowTitle();
        QCOMPARE(CurrentCaption(dialog), QStringLiteral("General"));
        test::PressOk(dialog);
    });
    QVERIFY(ok);
    QCOMPARE(shown, tabs);
    QCOMPARE(title, QStringLiteral("Tessaril Plug-in Settings"));
    // OK leaves even an out-of-range method untouched.
    QCOMPARE(settings.Method, method);
    // Once RunSheet returns, the sheet must no longer hold its dialog.
    QVERIFY(sheet.sheet == nullptr);
}

void SettingsSheetTest::methodClickSwapsFifthTab_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("fifth");
    QTest::newRow("auto") << "MethodAutoGenerate" << 0 << "Generate Passwords";
    QTest::newRow("filename") << "MethodFilenameTable" << 1 << "Filename-to-Password Table";
    QTest::newRow("search") << "MethodTextSearch" << 2 << "Passwords By Search";
    QTest::newRow("keyword") << "MethodKeywordTable" << 3 << "Keyword-to-Password Method";
}

void SettingsSheetTest::methodClickSwapsFifthTab() {
    QFETCH(QString, button);
    QFETCH(int, method);
    QFETCH(QString, fifth);
    test::ScriptedUiServices ui;
    // A fresh record starts with the filename table method, so every row changes it except the
    // filename one.
    JobSettings settings; // FilenameTable
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    RunSheet(sheet, [&](QDialog& dialog) {
        QVERIFY(ChooseTab(dialog, "How To Get Passwords"));
        QVERIFY(Radio(dialog, "MethodFilenameTable")->isChecked());
        // The button of the current method is shown in bold.
        QVERIFY(Radio(dialog, "MethodFilenameTable")->font().bold());
        const QSize size = dialog.size();
        auto* radio = dialog.findChild<QRadioButton*>(button);
        // A real mouse press and release near the button's left edge, rather than click(), so the
        // path a user takes is exercised.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        // At once: the record and the fifth tab, while the method page stays current.
        QCOMPARE(settings.Method, method);
        QCOMPARE(TabCaptions(dialog), WithFifth(fifth));
        QCOMPARE(CurrentCaption(dialog), QStringLiteral("How To Get Passwords"));
        // The sheet keeps its size, and every caption shows whole.
        QApplication::processEvents();
        QCOMPARE(dialog.size(), size);
        QTabBar* bar = test::Tabs(dialog).tabBar();
        // Index 4 is the fifth tab. Its rectangle must end inside the bar and be wider than its
        // text.
        QVERIFY(bar->tabRect(4).right() < bar->width());
        QVERIFY(bar->tabRect(4).width() > bar->fontMetrics().horizontalAdvance(bar->tabText(4)));
        // The new page opens and leaves like any other.
        QVERIFY(ChooseTab(dialog, fifth));
        QCOMPARE(CurrentCaption(dialog), fifth);
        test::PressOk(dialog);
    });
    QCOMPARE(settings.Method, method);
}

// Four ways for a method button to become checked besides a mouse click: arrow key, space bar, an
// accessibility toggle, and setChecked from code.
void SettingsSheetTest::methodFollowsButtonState_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("fifth");
    QTest::newRow("arrow key") << "arrow"
                               << "MethodTextSearch" << 2 << "Passwords By Search";
    QTest::newRow("space bar") << "space"
                               << "MethodAutoGenerate" << 0 << "Generate Passwords";
    QTest::newRow("screen reader") << "accessible"
                                   << "MethodKeywordTable" << 3 << "Keyword-to-Password Method";
    QTest::newRow("checked") << "checked"
                             << "MethodAutoGenerate" << 0 << "Generate Passwords";
}

// However a method button becomes checked, the record and the fifth tab follow it.
void SettingsSheetTest::methodFollowsButtonState() {
    QFETCH(QString, way);
    QFETCH(QString, button);
    QFETCH(int, method);
    QFETCH(QString, fifth);
    test::ScriptedUiServices ui;
    JobSettings settings; // FilenameTable
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    RunSheet(sheet, [&](QDialog& dialog) {
        QVERIFY(ChooseTab(dialog, "How To Get Passwords"));
        // Keys go to the focused button of the active window.
        QApplication::setActiveWindow(&dialog);
        // Without an active window the key clicks below would reach no focused button.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QRadioButton* target = Radio(dialog, qPrintable(button));
        if (way == "arrow") {
            // From the filename button down to the next one.
            QRadioButton* from = Radio(dialog, "MethodFilenameTable");
            from->setFocus();
            // Down from the filename button must land on the text search button, which is what the
            // row expects.
            QTest::keyClick(from, Qt::Key_Down);
        } else if (way == "space") {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Space);
        } else if (way == "accessible") {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
            QVERIFY(accessible && accessible->actionInterface());
            // The toggle action an assistive tool would invoke.
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            // setChecked emits no click, so this row shows the sheet follows the button's checked
            // state and not only clicks.
            target->setChecked(true);
        }
        QVERIFY(target->isChecked());
        QCOMPARE(settings.Method, method);
        QCOMPARE(TabCaptions(dialog), WithFifth(fifth));
        test::PressOk(dialog);
    });
    QCOMPARE(settings.Method, method);
}

void SettingsSheetTest::outOfRangeMethodKeptUntilClick() {
    test::ScriptedUiServices ui;
    JobSettings settings;
    settings.Method = 7;
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    QVERIFY(RunSheet(sheet, [&](QDialog& dialog) {
        // Visiting and leaving every page must not rewrite the unknown method 7.
        for (const QString& caption : TabCaptions(dialog)) {
            QVERIFY(ChooseTab(dialog, caption));
        }
        ChooseTab(dialog, "How To Get Passwords");
        // For an unknown method the filename button shows checked.
        QVERIFY(Radio(dialog, "MethodFilenameTable")->isChecked());
        QCOMPARE(settings.Method, 7);
        test::PressOk(dialog);
    }));
    QCOMPARE(settings.Method, 7);

    // A click on the button that already shows sets the method.
    RunSheet(sheet, [&](QDialog& dialog) {
        ChooseTab(dialog, "How To Get Passwords");
        // Clicking the already-checked button stores method 1. Cancel afterwards does not undo it,
        // because the method is stored as soon as the button changes.
        Radio(dialog, "MethodFilenameTable")->click();
        test::PressCancel(dialog);
    });
    QCOMPARE(settings.Method, 1);
}

void SettingsSheetTest::cancelKeepsWhatPagesStored() {
    test::ScriptedUiServices ui;
    JobSettings settings;
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    const bool ok = RunSheet(sheet, [&](QDialog& dialog) {
        ChooseTab(dialog, "Output File Naming");
        dialog.findChild<QLineEdit*>("InsertBefore")->setText("left-");
        // Leaving a page is what stores its fields; Cancel does not roll back what was stored.
        ChooseTab(dialog, "How To Get Passwords"); // leaving stores the prefix
        Radio(dialog, "MethodAutoGenerate")->click();
        ChooseTab(dialog, "Output File Naming");
        dialog.findChild<QLineEdit*>("AppendAfter")->setText("-never"); // not left: not stored
        test::PressCancel(dialog);
    });
    QVERIFY(!ok);
    // The method click was stored at once and survives Cancel.
    QCOMPARE(settings.Method, 0);
    QCOMPARE(settings.InsertBefore, std::string("left-"));
    // AppendAfter was edited on the page still showing at Cancel, so it never reached the record.
    QCOMPARE(settings.AppendAfter, std::string());
}

void SettingsSheetTest::okStoresTheCurrentPage() {
    test::ScriptedUiServices ui;
    JobSettings settings;
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    QVERIFY(RunSheet(sheet, [&](QDialog& dialog) {
        ChooseTab(dialog, "Output File Naming");
        // Set without leaving the page, so only OK can store it.
        dialog.findChild<QLineEdit*>("AppendAfter")->setText(" (secured)");
        test::PressOk(dialog);
    }));
    QCOMPARE(settings.AppendAfter, std::string(" (secured)"));
}

void SettingsSheetTest::unreadableLengthKeepsUserOnPage() {
    test::ScriptedUiServices ui;
    JobSettings settings;
    settings.Method = AutoGenerate;
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    bool still_open = false;
    const bool ok = RunSheet(sheet, [&](QDialog& dialog) {
        ChooseTab(dialog, "Generate Passwords");
        auto* min = dialog.findChild<QAbstractSpinBox*>("MinLength");
        // An empty text that the spin box cannot read as an integer.
        min->findChild<QLineEdit*>()->clear();
        // ChooseTab still reports success here, but the sheet refuses the change and stays on the
        // page.
        QVERIFY(ChooseTab(dialog, "Security"));
        QCOMPARE(CurrentCaption(dialog), QStringLiteral("Generate Passwords"));
        test::PressOk(dialog);
        still_open = dialog.isVisible();
        // One alert for the refused tab change and one for the refused OK.
        QCOMPARE(ui.app.alerts,
                 (std::vector<std::string>{"Enter an integer.", "Enter an integer."}));
        // Once the text is readable, OK passes validation and closes the sheet.
        min->findChild<QLineEdit*>()->setText("7");
        test::PressOk(dialog);
    });
    QVERIFY(still_open);
    QVERIFY(ok);
    QCOMPARE(settings.Generator.MinLength, 7);
}

void SettingsSheetTest::loadedSettingsShowOnEveryPage() {
    test::TempDir dir;
    JobSettings stored;
    stored.Method = TextSearch;
    stored.InsertBefore = "loaded-";
    QVERIFY(SaveSettingsFile(stored, dir.file("job.tessaril")));

    test::ScriptedUiServices ui;
    // The queued yes answers the question the sheet asks before loading, and the open answer names
    // the file to load.
    ui.app.questions.push_back(true);
    ui.open_answers.push_back(std::vector<std::string>{dir.file("job.tessaril")});
    JobSettings settings;
    // A typed value that the loaded file must replace.
    settings.InsertBefore = "typed-";
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    const bool ok = RunSheet(sheet, [&](QDialog& dialog) {
        // This page is visited before loading, so the check below shows an already-built page
        // rereading the record.
        ChooseTab(dialog, "Output File Naming");
        ChooseTab(dialog, "General");
        dialog.findChild<QPushButton*>("LoadSettings")->click();
        // Loading TextSearch swaps the fifth tab right away.
        QCOMPARE(TabCaptions(dialog), WithFifth("Passwords By Search"));
        ChooseTab(dialog, "Output File Naming");
        QCOMPARE(dialog.findChild<QLineEdit*>("InsertBefore")->text(), QStringLiteral("loaded-"));
        test::PressCancel(dialog);
    });
    QVERIFY(!ok);
    // Loading writes the record directly, so Cancel keeps the loaded values.
    QCOMPARE(settings.Method, int(TextSearch)); // a loaded file stays after Cancel
    QCOMPARE(settings.InsertBefore, std::string("loaded-"));
}

void SettingsSheetTest::sheetWithoutRecord() {
    // Nothing to show or store: every page opens and leaves, and OK closes the sheet.
    test::ScriptedUiServices ui;
    // No settings pointer is set, so every page runs with no record.
    SettingsSheet sheet(ui);
    QVERIFY(RunSheet(sheet, [&](QDialog& dialog) {
        for (const QString& caption : TabCaptions(dialog)) {
            QVERIFY(ChooseTab(dialog, caption));
        }
        // After the loop the last tab, the placeholder filename table page, is current.
        QCOMPARE(CurrentCaption(dialog), QStringLiteral("Filename-to-Password Table"));
        test::PressOk(dialog);
    }));
    QVERIFY(ui.app.alerts.empty());
}

// The records of the round trips: a fresh one, the example settings file, and one with values
// that no page offers.
JobSettings Record(const QString& name) {
    // Any name other than "demo" or "odd" gives a default record, as "fresh" does.
    JobSettings settings;
    if (name == "demo") {
        const bool loaded =
            LoadSettingsFile(settings, TESSARIL_SOURCE_DIR "/examples/demo.tessaril");
        if (!loaded) {
            // Stops the whole test run, since every demo row would compare against a wrong record.
            qFatal("examples/demo.tessaril does not load");
        }
    } else if (name == "odd") {
        // Values out of range or inconsistent on purpose: unknown input type, method, generator
        // type and encryption method, minimum above maximum, padded strings, and a slash in the
        // suffix.
        settings.InputType = 5;
        settings.Method = 7;
        settings.HasPermissionPassword = true;
        settings.Generator.Method = 9;
        settings.Generator.MinLength = 20;
        settings.Generator.MaxLength = 8;
        settings.Generator.Pattern = "ab7xCLU";
        settings.Security.PermPassword = "  two words ";
        settings.Security.CanPrint = false;
        settings.Security.HiResPrinting = true;
        settings.Security.AllowAll = false;
        settings.Security.CanFillForms = false;
        settings.Security.CanEdit = true;
        settings.Security.CanCopy = false;
        settings.Security.CanExtractPages = false;
        settings.Security.EncryptionMethod = 6;
        settings.InsertBefore = "  pre ";
        settings.AppendAfter = "a/b";
        settings.OutputFolder = "/srv/out";
        settings.PasswordFile = "/srv/out/p.xml";
        settings.UseSubFolders = true;
        settings.DoNotOverwrite = false;
        settings.AppendPasswords = false;
        settings.Security.FileMapping = {{"a.pdf", "x"}};
        settings.Security.SearchRegex = "\\d+";
    }
    return settings;
}

void SettingsSheetTest::untouchedSheetChangesNothing_data() {
    QTest::addColumn<QString>("record");
    QTest::newRow("fresh") << "fresh";
    QTest::newRow("demo") << "demo";
}

void SettingsSheetTest::untouchedSheetChangesNothing() {
    QFETCH(QString, record);
    test::ScriptedUiServices ui;
    JobSettings settings = Record(record);
    // Comparing stored forms covers every field the settings file keeps.
    const std::string before = test::StoredForm(settings);
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    // OK on an untouched sheet must store each page back without any change.
    QVERIFY(RunSheet(sheet, [](QDialog& dialog) { test::PressOk(dialog); }));
    QCOMPARE(test::StoredForm(settings), before);
}

void SettingsSheetTest::pageRoundTrip_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("page");
    QTest::addColumn<Change>("change"); // what the page is meant to change on OK

    const Change none = [](JobSettings&) {};
    // Without a permissions password nothing is restricted; the password and the print
    // resolution stay.
    const Change unrestricted = [](JobSettings& s) {
        auto& p = s.Security;
        p.AllowAll = p.CanPrint = p.CanEdit = p.CanCreateTemplates = p.CanCopy = p.CanEditNotes =
            p.CanFillForms = p.CanAssemble = true;
    };
    for (const char* record : {"fresh", "demo", "odd"}) {
        // These three pages must store back unchanged for all three records, apart from the one
        // odd case below.
        for (const char* page : {"General", "How To Get Passwords", "Output File Naming"}) {
            Change change = none;
            if (QLatin1String(record) == "odd" && QLatin1String(page) == "General") {
                // Input type 5 is unknown, so the page shows its first item and stores
                // IndividualFiles on OK.
                change = [](JobSettings& s) { s.InputType = IndividualFiles; }; // shown first item
            }
            QTest::addRow("%s %s", record, page) << record << page << change;
        }
    }
    QTest::newRow("fresh Generate") << "fresh"
                                    << "Generate Passwords" << none;
    QTest::newRow("demo Generate") << "demo"
                                   << "Generate Passwords" << none;
    QTest::newRow("odd Generate") << "odd"
                                  << "Generate Passwords" << Change([](JobSettings& s) {
                                         s.Generator.Method =
                                             Pronounceable; // unknown type: the first item shows
                                         // The minimum of 20 and maximum of 8 come back in order
                                         // as 8 and 20.
                                         s.Generator.MinLength = 8;
                                         s.Generator.MaxLength = 20;
                                         s.Generator.Pattern =
                                             "AAAACLU"; // each character that is no key acts as A
                                     });
    QTest::newRow("fresh Security") << "fresh"
                                    << "Security" << unrestricted;
    // The example asks for a permissions password and allows all editing item by item; the
    // editing list shows that as forms and signing only, and stores it so.
    QTest::newRow("demo Security")
        << "demo"
        << "Security" << Change([](JobSettings& s) {
               auto& p = s.Security;
               p.CanEdit = p.CanEditNotes = p.CanAssemble = p.CanCreateTemplates = false;
           });
    QTest::newRow("odd Security") << "odd"
                                  << "Security" << Change([](JobSettings& s) {
                                         auto& p = s.Security;
                                         // The permissions password is stored trimmed.
                                         p.PermPassword = "two words";
                                         p.EncryptionMethod =
                                             DefaultEncryption; // unknown: the first item shows
                                         p.CanEdit = p.CanEditNotes = p.CanAssemble =
                                             p.CanCreateTemplates = false;
                                     });
}

void SettingsSheetTest::pageRoundTrip() {
    QFETCH(QString, record);
    QFETCH(QString, page);
    QFETCH(Change, change);
    test::ScriptedUiServices ui;
    JobSettings settings = Record(record);
    JobSettings expected = Record(record);
    // The expected record is the same starting record with only the row's intended change applied.
    change(expected);

    // Each page is built on its own, outside any sheet, so one page's round trip cannot be
    // affected by another's.
    CPropertyPageGeneral general(ui);
    CPropertyPageSecurity security(ui);
    CPropertyPagePasswords passwords(ui);
    CPropPageMethod method(ui);
    CPropPageOutputFilename naming(ui);
    for (CPropertyPage* candidate :
         std::initializer_list<CPropertyPage*>{&general, &security, &passwords, &method, &naming}) {
        // Only the page whose caption matches the row is exercised.
        if (candidate->Caption() != page) {
            continue;
        }
        // Opening the page, then leaving it, stores its fields once. Leaving must be accepted.
        test::OpenPage(*candidate, settings);
        QVERIFY(candidate->OnKillActive());
        // The page is opened a second time from the already-stored record, and then OK stores it
        // again. Both storing paths therefore have to agree, and the stored values must read back
        // as shown.
        test::OpenPage(*candidate, settings);
        candidate->OnOK();
    }
    QCOMPARE(test::StoredForm(settings), test::StoredForm(expected));
    // No beep and no alert, so no value was rejected on the way.
    QCOMPARE(ui.beeps, 0);
    QVERIFY(ui.app.alerts.empty());
}

// One picture per page of this sheet's own, at the default font.
void SettingsSheetTest::screenshots() {
    test::ScriptedUiServices ui;
    JobSettings settings;
    // Auto-generate is set so the Generate Passwords page appears as the fifth tab.
    settings.Method = AutoGenerate;
    settings.HasPermissionPassword = true;
    settings.OutputFolder = "/home/alex/Documents/Tessaril/";
    settings.PasswordFile = "/home/alex/Documents/Tessaril/Passwords.csv";
    settings.Security.PermPassword = "owner secret";
    settings.Generator.Method = CustomPattern;
    settings.InsertBefore = "Secured ";
    SettingsSheet sheet(ui);
    sheet.settings = &settings;
    RunSheet(sheet, [&](QDialog& dialog) {
        const std::pair<const char*, const char*> pages[] = {
            {"General", "sheet-general"},
            {"Security", "sheet-security"},
            {"Output File Naming", "sheet-output-file-naming"},
            {"How To Get Passwords", "sheet-how-to-get-passwords"},
            {"Generate Passwords", "sheet-generate-passwords"},
        };
        for (const auto& [caption, file] : pages) {
            QVERIFY(ChooseTab(dialog, caption));
            // Lets layout settle before the picture is taken and the sizes are measured.
            QApplication::processEvents();
            test::SaveScreenshot(dialog, file);
            // Every label has room for its whole text.
            for (QLabel* label : test::Tabs(dialog).currentWidget()->findChildren<QLabel*>()) {
                // Wrapping labels can fit narrower than their hint, and empty ones have no text to
                // fit, so both are skipped.
                if (!label->wordWrap() && !label->text().isEmpty()) {
                    QVERIFY2(label->width() >= label->sizeHint().width(),
                             qPrintable(label->text()));
                }
            }
            // Every list on the page must be at least as wide as its size hint. The message names
            // the list by its current text.
            for (QComboBox* list : test::Tabs(dialog).currentWidget()->findChildren<QComboBox*>()) {
                QVERIFY2(list->width() >= list->sizeHint().width(),
                         qPrintable(list->currentText()));
            }
        }
        // Cancel closes the sheet after the pictures without the OK path storing the current page.
        test::PressCancel(dialog);
    });
}

} // namespace tessaril

QTEST_MAIN(tessaril::SettingsSheetTest)
#include "SettingsSheet_test.moc"
