// SPDX-License-Identifier: AGPL-3.0-or-later
// The Security page: what the restrict check box enables, how the printing and editing lists
// map onto the permission flags, the permissions password, and the encryption list by host
// version.

#include "ScriptedUiServices.h"
#include "SheetTestSupport.h"

#include "CPropertyPageSecurity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace tessaril {

namespace {

// Tests the security page by setting up the settings and the host's major version in a Fixture,
// opening the page on them, then driving its check boxes, lists and password field. Open is a
// separate call so tests can change the settings between construction and opening. Items, Flags
// and SetFlags turn list contents and the ten permission flags into strings, so a whole state can
// be written and compared in one table cell. Leaving via OnKillActive or OnOK writes the controls
// back, and the tests compare the resulting flags and passwords.
struct Fixture {
    test::ScriptedUiServices ui;
    JobSettings settings;
    CPropertyPageSecurity page{ui};

    // The defaults open the page ticked, on host version 10, where the encryption list is enabled.
    explicit Fixture(bool restrict = true, int host_major = 10) {
        settings.HasPermissionPassword = restrict;
        ui.app.version.major = host_major;
    }
    // Not run by the constructor, so changes made to `settings` before this call are what the page
    // shows.
    void Open() { test::OpenPage(page, settings); }
    template <class T> T* Find(const char* name) {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    QComboBox* List(const char* name) { return Find<QComboBox>(name); }
};

// Each item reads as "text=data", with the data converted to int; an item without data gives 0.
QStringList Items(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << QStringLiteral("%1=%2").arg(list->itemText(i)).arg(list->itemData(i).toInt());
    }
    return items;
}

// The permission flags the page may set, as a string "AllowAll CanPrint HiRes CanEdit
// CanEditNotes CanFillForms CanAssemble CanCreateTemplates CanCopy CanExtractPages" of 0 and 1.
QString Flags(const SecuritySettings& s) {
    QString flags;
    for (bool flag :
         {s.AllowAll, s.CanPrint, s.HiResPrinting, s.CanEdit, s.CanEditNotes, s.CanFillForms,
          s.CanAssemble, s.CanCreateTemplates, s.CanCopy, s.CanExtractPages}) {
        flags += flag ? QLatin1Char('1') : QLatin1Char('0');
    }
    return flags;
}

// Needs at least ten characters, in the order Flags writes them; any character other than '1'
// clears the flag.
void SetFlags(SecuritySettings& s, const QString& flags) {
    bool* fields[] = {&s.AllowAll,     &s.CanPrint,       &s.HiResPrinting, &s.CanEdit,
                      &s.CanEditNotes, &s.CanFillForms,   &s.CanAssemble,   &s.CanCreateTemplates,
                      &s.CanCopy,      &s.CanExtractPages};
    for (int i = 0; i < 10; ++i) {
        *fields[i] = flags.at(i) == QLatin1Char('1');
    }
}

} // namespace

class SecurityPageTest : public QObject {
    Q_OBJECT
private slots:
    void lists();
    void enableRule();
    void showsFlags_data();
    void showsFlags();
    void storesFlags_data();
    void storesFlags();
    void permissionsPassword_data();
    void permissionsPassword();
    void passwordIsMasked();
    void encryptionByHostVersion_data();
    void encryptionByHostVersion();
    void help();
};

void SecurityPageTest::lists() {
    Fixture f;
    f.Open();
    // The item data follow list order: 0, 1, 2 for both lists.
    QCOMPARE(Items(f.List("Printing")),
             (QStringList{"None=0", "Low Resolution (150 dpi)=1", "High Resolution=2"}));
    QCOMPARE(Items(f.List("DocumentEditing")),
             (QStringList{"All=0", "None=1", "Filling Forms and Signing Only=2"}));
    QCOMPARE(Items(f.List("EncryptionMethod")),
             (QStringList{"Default (determined by the Tessaril desktop program)=0",
                          "128 bit RC4 (compatible with Adobe Acrobat 5 and up)=1",
                          "128 bit AES (compatible with Adobe Acrobat 7 and up)=2",
                          "256 bit AES (compatible with Adobe Acrobat 9 and up)=3"}));
    // The list says what the default is and what the 128-bit choices cost.
    QCOMPARE(f.List("EncryptionMethod")->toolTip(),
             QStringLiteral("Default: Tessaril chooses 256-bit AES, which every current PDF reader "
                            "opens with the password as typed.\nWith 128-bit RC4 or AES, a "
                            "password with characters outside ASCII (such as ü, ø or €) opens in "
                            "Acrobat and MuPDF but not in viewers built on poppler such as Evince "
                            "and Okular."));
}

void SecurityPageTest::enableRule() {
    // Starts unticked, so the first pass checks the initial state without a click.
    Fixture f(false);
    f.Open();
    auto* restrict = f.Find<QCheckBox>("HasPermissionPassword");
    const std::vector<QWidget*> governed{f.List("Printing"), f.List("DocumentEditing"),
                                         f.Find<QCheckBox>("CanCopy"),
                                         f.Find<QLineEdit>("PermPassword")};
    // The sequence off, on, off checks both directions of the enable rule.
    for (const bool ticked : {false, true, false}) {
        if (restrict->isChecked() != ticked) {
            restrict->click();
        }
        for (QWidget* control : governed) {
            QCOMPARE(control->isEnabled(), ticked);
        }
        // The open password and the encryption do not depend on it.
        QVERIFY(f.Find<QCheckBox>("HasOpenPassword")->isEnabled());
        QVERIFY(f.List("EncryptionMethod")->isEnabled());
    }
}

void SecurityPageTest::showsFlags_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("printing");
    QTest::addColumn<QString>("editing");
    QTest::addColumn<bool>("copy");
    //                          AllowAll..CanExtractPages
    QTest::newRow("fresh") << "0111111111"
                           << "High Resolution"
                           << "Filling Forms and Signing Only" << true;
    // Without CanPrint the printing list shows None, whatever HiResPrinting holds.
    QTest::newRow("no print, hi-res set") << "0010000000"
                                          << "None"
                                          << "None" << false;
    QTest::newRow("low resolution") << "0100000010"
                                    << "Low Resolution (150 dpi)"
                                    << "None" << true;
    // AllowAll selects All for editing only; printing and copying still follow their own flags.
    QTest::newRow("allow all wins") << "1000000000"
                                    << "None"
                                    << "All" << false;
}

void SecurityPageTest::showsFlags() {
    QFETCH(QString, flags);
    QFETCH(QString, printing);
    QFETCH(QString, editing);
    QFETCH(bool, copy);
    Fixture f;
    SetFlags(f.settings.Security, flags);
    f.Open();
    QCOMPARE(f.List("Printing")->currentText(), printing);
    QCOMPARE(f.List("DocumentEditing")->currentText(), editing);
    QCOMPARE(f.Find<QCheckBox>("CanCopy")->isChecked(), copy);
}

void SecurityPageTest::storesFlags_data() {
    QTest::addColumn<bool>("restrict");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("printing"); // index chosen, -1 for none selected
    QTest::addColumn<int>("editing");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("after");
    //                                   AllowAll..CanExtractPages
    QTest::newRow("low res, none, no copy")
        << true << "1111111111" << 1 << 1 << false << "0100000001";
    // High resolution sets both print flags; forms only sets CanFillForms alone among the editing
    // flags.
    QTest::newRow("high res, forms only, copy")
        << true << "0000000000" << 2 << 2 << true << "0110010010";
    // Printing None clears CanPrint but leaves HiResPrinting as it was.
    QTest::newRow("print none keeps hi-res")
        << true << "0111111110" << 0 << 1 << true << "0010000010";
    // Editing All sets AllowAll and leaves the other editing flags unchanged.
    QTest::newRow("editing all changes only AllowAll")
        << true << "0110101000" << 2 << 0 << false << "1110101000";
    // With no selection (index -1) printing and editing are stored as None; HiResPrinting and
    // extraction stay.
    QTest::newRow("nothing selected: no printing, no editing")
        << true << "1111111111" << -1 << -1 << true << "0010000011";
    // Without the permissions password every permission opens up; the print resolution and the
    // page extraction stay.
    QTest::newRow("unticked opens everything")
        << false << "0000000000" << 0 << 1 << false << "1101111110";
    QTest::newRow("unticked keeps hi-res and extraction")
        << false << "0010000001" << 0 << 1 << false << "1111111111";
}

void SecurityPageTest::storesFlags() {
    QFETCH(bool, restrict);
    QFETCH(QString, before);
    QFETCH(int, printing);
    QFETCH(int, editing);
    QFETCH(bool, copy);
    QFETCH(QString, after);
    Fixture f(restrict);
    SetFlags(f.settings.Security, before);
    // A known password checks that storing the flags leaves the password alone.
    f.settings.Security.PermPassword = "kept";
    f.Open();
    // An index of -1 leaves the list with no selection.
    f.List("Printing")->setCurrentIndex(printing);
    f.List("DocumentEditing")->setCurrentIndex(editing);
    f.Find<QCheckBox>("CanCopy")->setChecked(copy);
    QVERIFY(f.page.OnKillActive());
    QCOMPARE(Flags(f.settings.Security), after);
    QCOMPARE(f.settings.Security.PermPassword, std::string("kept"));
}

void SecurityPageTest::permissionsPassword_data() {
    QTest::addColumn<bool>("restrict");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Leading and trailing blanks, including the tab, are trimmed before storing.
    QTest::newRow("trimmed") << true << "  two words\t"
                             << "two words";
    QTest::newRow("blanks only") << true << "   "
                                 << "";
    // The row's tick is applied after typing, so "new" is typed while the field is enabled and
    // dropped when the box is unticked on OK.
    QTest::newRow("unticked keeps the stored one") << false << "new"
                                                   << "old";
}

void SecurityPageTest::permissionsPassword() {
    QFETCH(bool, restrict);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // Always opened ticked so the field is enabled while the text is set.
    Fixture f(true);
    f.settings.Security.PermPassword = "old";
    f.Open();
    auto* edit = f.Find<QLineEdit>("PermPassword");
    edit->setText(typed);
    f.Find<QCheckBox>("HasPermissionPassword")->setChecked(restrict);
    f.page.OnOK();
    QCOMPARE(QString::fromStdString(f.settings.Security.PermPassword), stored);
    QCOMPARE(f.settings.HasPermissionPassword, restrict);
    // When ticked, OK also puts the trimmed text back into the field.
    if (restrict) {
        QCOMPARE(edit->text(), stored);
    }
}

void SecurityPageTest::passwordIsMasked() {
    Fixture f;
    f.settings.Security.PermPassword = "secret";
    f.Open();
    auto* edit = f.Find<QLineEdit>("PermPassword");
    auto* show = f.Find<QCheckBox>("ShowPermPassword");
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Masked, the field must not show the characters of the password.
    QVERIFY(!edit->displayText().contains(QStringLiteral("secret")));
    show->click();
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit->displayText(), QStringLiteral("secret"));
    show->click();
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // The toggle follows the password's enable rule.
    f.Find<QCheckBox>("HasPermissionPassword")->click();
    QVERIFY(!show->isEnabled());
}

void SecurityPageTest::encryptionByHostVersion_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("8") << 8 << false;
    // The encryption list is enabled from host version 9 on.
    QTest::newRow("9") << 9 << true;
    QTest::newRow("10") << 10 << true;
}

void SecurityPageTest::encryptionByHostVersion() {
    QFETCH(int, major);
    QFETCH(bool, enabled);
    Fixture f(true, major);
    f.settings.Security.EncryptionMethod = AesWith256BitKey;
    f.settings.HasOpenPassword = false;
    f.Open();
    auto* list = f.List("EncryptionMethod");
    QCOMPARE(list->isEnabled(), enabled);
    // Disabled or not, the list still shows the stored choice.
    QCOMPARE(list->currentText(),
             QStringLiteral("256 bit AES (compatible with Adobe Acrobat 9 and up)"));
    // Overwritten before leaving, so the check below proves OnKillActive writes the list's choice
    // back even when the list is disabled.
    f.settings.Security.EncryptionMethod = DefaultEncryption;
    f.page.OnKillActive();
    QCOMPARE(f.settings.Security.EncryptionMethod, int(AesWith256BitKey));
    QVERIFY(!f.settings.HasOpenPassword);
}

void SecurityPageTest::help() {
    Fixture f;
    f.Open();
    f.Find<QPushButton>("SecurityHelp")->click();
    QCOMPARE(f.ui.help_topics, std::vector<std::string>{"Security.htm"});
}

} // namespace tessaril

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed for
// the Q_OBJECT class in this file.
QTEST_MAIN(tessaril::SecurityPageTest)
#include "CPropertyPageSecurity_test.moc"
