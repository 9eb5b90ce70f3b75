// SPDX-License-Identifier: AGPL-3.0-or-later
// The Generate Passwords page: the type list and its data, the length fields and their arrows,
// and the pattern field that takes only pattern keys.

#include "ScriptedUiServices.h"
#include "SheetTestSupport.h"

#include "CPropertyPagePasswords.h"
#include "CUpDownEdit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace tessaril {

namespace {

// Tests the password generator page through one Fixture per test. The Fixture writes the generator
// type into the settings, opens the page on them, finds the controls by object name and shows the
// page. Each test then types, clicks or sets values, calls OnKillActive, OnSetActive or OnOK as
// the sheet would, and checks what ends up in the settings and what the scripted services recorded
// (beeps, alerts, help topics). The members are built in declaration order, so `ui` exists before
// `page` is constructed with it.
struct Fixture {
    test::ScriptedUiServices ui;
    JobSettings settings;
    CPropertyPagePasswords page{ui};
    QComboBox* type;
    CUpDownEdit* min;
    CUpDownEdit* max;
    QLineEdit* pattern;

    // The default type is CustomPattern, the one type that leaves the pattern field enabled (see
    // the type list rows).
    explicit Fixture(int generator = CustomPattern) {
        settings.Generator.Method = generator;
        test::OpenPage(page, settings);
        type = page.findChild<QComboBox*>("PasswordType");
        min = page.findChild<CUpDownEdit*>("MinLength");
        max = page.findChild<CUpDownEdit*>("MaxLength");
        pattern = page.findChild<QLineEdit*>("Pattern");
        page.show();
    }
    // The up-down control holds a line edit; typed keys go to that inner field, while arrow keys
    // go to the control itself.
    QLineEdit* Field(CUpDownEdit* edit) { return edit->findChild<QLineEdit*>(); }
};

} // namespace

// Each `_data` slot fills a table whose columns the slot of the same name reads with QFETCH, and
// QTest runs that slot once per row.
class PasswordsPageTest : public QObject {
    Q_OBJECT
private slots:
    void typeList_data();
    void typeList();
    void unknownTypeShowsFirstItem();
    void lengths_data();
    void lengths();
    void emptyLengthKeepsUserOnPage();
    void arrowsStayInRange_data();
    void arrowsStayInRange();
    void typedPattern_data();
    void typedPattern();
    void pastedPatternBeepsOnce();
    void storedPatternShownAsUsed();
    void greyedPatternStillStored();
    void help();
    void avoidLookAlikes_data();
    void avoidLookAlikes();
};

void PasswordsPageTest::typeList_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("data");
    QTest::addColumn<bool>("pattern_enabled");
    QTest::newRow("0") << 0 << "Pronounceable FIPS-181 (Low Security)" << 0 << false;
    QTest::newRow("1") << 1 << "Pronounceable case-sensitive (Low Security)" << 1 << false;
    // Rows 2 and 3 store 3 and 2: the list order differs from the stored Method values, so the
    // page has to map by item data, not by index.
    QTest::newRow("2") << 2 << "Letters and Digits (Medium Security)" << 3 << false;
    QTest::newRow("3") << 3 << "Letters, Digits and Symbols (High Security)" << 2 << false;
    QTest::newRow("4") << 4 << "Custom Pattern" << 4 << true;
}

void PasswordsPageTest::typeList() {
    QFETCH(int, row);
    QFETCH(QString, label);
    QFETCH(int, data);
    QFETCH(bool, pattern_enabled);
    Fixture f;
    QCOMPARE(f.type->count(), 5);
    QCOMPARE(f.type->itemText(row), label);
    f.type->setCurrentIndex(row);
    QCOMPARE(f.pattern->isEnabled(), pattern_enabled);
    // OnKillActive returns whether the page may be left, and it is the call that writes the chosen
    // Method back.
    QVERIFY(f.page.OnKillActive());
    QCOMPARE(f.settings.Generator.Method, data);
    // Shown again by its data.
    f.type->setCurrentIndex(row == 0 ? 1 : 0);
    f.page.OnSetActive();
    QCOMPARE(f.type->currentIndex(), row);
    QCOMPARE(f.pattern->isEnabled(), pattern_enabled);
}

void PasswordsPageTest::unknownTypeShowsFirstItem() {
    // No item carries the data 9, so the page falls back to the first item, whose pattern field is
    // disabled.
    Fixture f(9);
    QCOMPARE(f.type->currentIndex(), 0);
    QVERIFY(!f.pattern->isEnabled());
}

void PasswordsPageTest::lengths_data() {
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("stored_min");
    QTest::addColumn<int>("stored_max");
    QTest::newRow("in order") << "8"
                              << "20" << 8 << 20;
    // The page stores the smaller number as MinLength, so 20 and 8 are kept as 8 and 20.
    QTest::newRow("swapped") << "20"
                             << "8" << 8 << 20;
    // The arrows keep to 5..64, but typed values outside that range are stored unchanged.
    QTest::newRow("outside the arrows' range, as typed") << "3"
                                                         << "100" << 3 << 100;
    QTest::newRow("leading zero") << "007"
                                  << "7" << 7 << 7;
}

void PasswordsPageTest::lengths() {
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(int, stored_min);
    QFETCH(int, stored_max);
    Fixture f;
    // Cleared first because opening the page filled the field from the stored settings.
    f.Field(f.min)->clear();
    QTest::keyClicks(f.Field(f.min), min);
    f.Field(f.max)->clear();
    QTest::keyClicks(f.Field(f.max), max);
    QVERIFY(f.page.OnKillActive());
    QCOMPARE(f.settings.Generator.MinLength, stored_min);
    QCOMPARE(f.settings.Generator.MaxLength, stored_max);
}

void PasswordsPageTest::emptyLengthKeepsUserOnPage() {
    Fixture f;
    const std::string before = test::StoredForm(f.settings);
    // The x, the minus sign and the space are refused, so only the 1 is appended to the text the
    // field already held.
    QTest::keyClicks(f.Field(f.max), "x-1 ");
    QCOMPARE(f.Field(f.max)->text(), QStringLiteral("141")); // only digits get in
    f.Field(f.max)->clear();
    // An empty length blocks leaving, raises exactly one alert, and leaves the settings byte for
    // byte as they were before (compared through StoredForm).
    QVERIFY(!f.page.OnKillActive());
    QCOMPARE(f.ui.app.alerts, std::vector<std::string>{"Enter an integer."});
    QCOMPARE(test::StoredForm(f.settings), before);
}

void PasswordsPageTest::arrowsStayInRange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::newRow("up") << "10" << int(Qt::Key_Up) << "11";
    QTest::newRow("down") << "10" << int(Qt::Key_Down) << "9";
    // At a bound the arrow does nothing; a value outside 5..64 or an empty field is moved to the
    // nearest bound, e.g. Up from 3 gives 5 and Down from 100 gives 64.
    QTest::newRow("up at 64") << "64" << int(Qt::Key_Up) << "64";
    QTest::newRow("down at 5") << "5" << int(Qt::Key_Down) << "5";
    QTest::newRow("up from 3") << "3" << int(Qt::Key_Up) << "5";
    QTest::newRow("down from 100") << "100" << int(Qt::Key_Down) << "64";
    QTest::newRow("up from empty") << "" << int(Qt::Key_Up) << "5";
    // Page Up from 60 is clamped at 64.
    QTest::newRow("page up") << "60" << int(Qt::Key_PageUp) << "64";
}

void PasswordsPageTest::arrowsStayInRange() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, after);
    Fixture f;
    f.Field(f.min)->setText(typed);
    // The key goes to the up-down control, not to its inner line edit.
    QTest::keyClick(f.min, Qt::Key(key));
    QCOMPARE(f.min->text(), after);
}

void PasswordsPageTest::typedPattern_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("beeps");
    // Every key stroke is one change: each forbidden character beeps once.
    QTest::newRow("a b 7 x") << "ab7x"
                             << "AAAA" << 3;
    // Per these rows the keys are A, C, L, U, 9, S and N in either case; lower case is raised, and
    // any other character becomes A. In "an7x" only 7 and x are replaced, so there are two beeps.
    QTest::newRow("a n 7 x") << "an7x"
                             << "ANAA" << 2;
    QTest::newRow("keys in lower case") << "aclu9sn"
                                        << "ACLU9SN" << 0;
    QTest::newRow("symbols and spaces") << "U# 9"
                                        << "UAA9" << 2;
}

void PasswordsPageTest::typedPattern() {
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    QFETCH(int, beeps);
    Fixture f;
    f.pattern->clear();
    QTest::keyClicks(f.pattern, typed);
    QCOMPARE(f.pattern->text(), pattern);
    QCOMPARE(f.ui.beeps, beeps);
    // The cursor stays after the last character, even when characters were replaced.
    QCOMPARE(f.pattern->cursorPosition(), int(pattern.size()));
    // OnOK is what copies the field into Generator.Pattern.
    f.page.OnOK();
    QCOMPARE(QString::fromStdString(f.settings.Generator.Pattern), pattern);
}

void PasswordsPageTest::pastedPatternBeepsOnce() {
    Fixture f;
    f.pattern->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("ab7x"));
    // A paste is a single change: three characters are replaced but only one beep sounds.
    f.pattern->paste();
    QCOMPARE(f.pattern->text(), QStringLiteral("AAAA"));
    QCOMPARE(f.ui.beeps, 1);
    // A character beyond Latin is one character, also outside the Basic Multilingual Plane.
    f.pattern->clear();
    // The text between L and 9 is two characters that are no keys, one of them taking a surrogate
    // pair in a QString; each becomes a single A, giving four characters and a second beep
    // overall.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("L\xC3\xA9\xF0\x9F\x98\x80"
                                                            "9"));
    f.pattern->paste();
    QCOMPARE(f.pattern->text(), QStringLiteral("LAA9"));
    QCOMPARE(f.ui.beeps, 2);
}

void PasswordsPageTest::storedPatternShownAsUsed() {
    // A settings file may hold any characters; those that are no keys act as A, and the page
    // shows (and stores) them so, without a beep since nobody typed anything.
    JobSettings settings;
    settings.Generator.Method = CustomPattern;
    // Unlike typed keys, stored lower-case c and s are not raised: they count as no keys and show
    // as A, as does the question mark.
    settings.Generator.Pattern = "cA9s?N";
    test::ScriptedUiServices ui;
    CPropertyPagePasswords page(ui);
    test::OpenPage(page, settings);
    QCOMPARE(page.findChild<QLineEdit*>("Pattern")->text(), QStringLiteral("AA9AAN"));
    QCOMPARE(ui.beeps, 0);
}

void PasswordsPageTest::greyedPatternStillStored() {
    // LettersDigits disables the pattern field; a value set in it anyway is still stored on OK,
    // and the type is not changed.
    Fixture f(LettersDigits);
    QVERIFY(!f.pattern->isEnabled());
    f.pattern->setText(QStringLiteral("UUU99"));
    f.page.OnOK();
    QCOMPARE(f.settings.Generator.Pattern, std::string("UUU99"));
    QCOMPARE(f.settings.Generator.Method, int(LettersDigits));
}

void PasswordsPageTest::help() {
    Fixture f;
    // The button passes its topic to the UI services, which record it.
    f.page.findChild<QPushButton*>("PasswordsHelp")->click();
    QCOMPARE(f.ui.help_topics, std::vector<std::string>{"Passwords.htm"});
}

void PasswordsPageTest::avoidLookAlikes_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("click");
    QTest::newRow("off, left off") << false << false;
    QTest::newRow("off, turned on") << false << true;
    QTest::newRow("on, left on") << true << false;
    // A click always toggles the box, so the stored value is `stored != click`.
    QTest::newRow("on, turned off") << true << true;
}

// The checkbox shows the stored option, whatever the type, and a click is stored on leaving.
void PasswordsPageTest::avoidLookAlikes() {
    QFETCH(bool, stored);
    QFETCH(bool, click);
    // The same checks run for three generator types, since the box does not depend on the type.
    for (int type : {Pronounceable, LettersDigits, CustomPattern}) {
        // Each type gets a fresh page, settings and services, so no state carries over from the
        // previous iteration.
        test::ScriptedUiServices ui;
        JobSettings settings;
        settings.Generator.Method = type;
        settings.Generator.AvoidLookAlikes = stored;
        CPropertyPagePasswords page{ui};
        test::OpenPage(page, settings);
        page.show();
        auto* box = page.findChild<QCheckBox*>("AvoidLookAlikes");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Leave out look-alike characters (0 O o 1 l I |)"));
        QVERIFY(box->isEnabled());
        QCOMPARE(box->isChecked(), stored);
        if (click) {
            // The click point is 4 pixels from the box's left edge at half its height, inside the
            // box.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        }
        QVERIFY(page.OnKillActive());
        QCOMPARE(settings.Generator.AvoidLookAlikes, stored != click);
        QCOMPARE(settings.Generator.Method, type);
    }
}

} // namespace tessaril

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tessaril::PasswordsPageTest)
#include "CPropertyPagePasswords_test.moc"
