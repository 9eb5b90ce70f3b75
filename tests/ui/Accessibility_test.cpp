// SPDX-License-Identifier: AGPL-3.0-or-later
// What a screen reader reads on the settings pages and dialogs: every field by its own label
// (not by the title of the group around it), help buttons by what they help with, and the number
// fields by their numbers.

#include "ScriptedUiServices.h"
#include "SheetTestSupport.h"

#include "CDlgPageArea.h"
#include "CDlgSelectFromLibrary.h"
#include "CPropPageByTextSearch.h"
#include "CPropPageFilenameToPassword.h"
#include "CPropPageKeywordToPassword.h"
#include "CPropPageOutputFilename.h"
#include "CPropertyPageGeneral.h"
#include "CPropertyPagePasswords.h"
#include "CPropertyPageSecurity.h"
#include "CUpDownEdit.h"
#include "util/FixedRect.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

namespace tessaril {

namespace {

// The name a screen reader gives `field`. A drop-down list names itself by its chosen item on
// Linux and gets its label as a relation, which the reader speaks first.
QString SpokenName(QWidget* field) {
    // queryAccessibleInterface gives null for a widget with no accessible interface; the empty
    // name returned then counts as a failure in fieldsAreNamedByTheirLabels.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    if (!accessible) {
        return {};
    }
    // For a drop-down list the result is the Name of the first widget in its Label relations, or
    // empty when it has none. Its own Name would be the chosen item, which would match no expected
    // label.
    if (qobject_cast<QComboBox*>(field)) {
        const auto labels = accessible->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
    }
    // Every other widget, buttons included, is read by its own accessible Name.
    return accessible->text(QAccessible::Name);
}

// The fields of `window` that a user types into or chooses from (not the edit inside a number
// field).
QList<QWidget*> Fields(QWidget& window) {
    // Fields are collected from all descendants of `window`, not only its direct children.
    QList<QWidget*> fields;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // A QLineEdit whose parent is a spin box or a combo box is the editor inside that field.
        // It is skipped here so that only the outer field has to carry a name.
        const bool inner_edit = qobject_cast<QLineEdit*>(widget) &&
                                (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
                                 qobject_cast<QComboBox*>(widget->parentWidget()));
        if (inner_edit) {
            continue;
        }
        // Only these five kinds count as fields. Buttons, labels and group boxes are left out,
        // though a button can still be checked by name in the pairs of a data row.
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
            qobject_cast<QListWidget*>(widget)) {
            fields << widget;
        }
    }
    return fields;
}

// Members are destroyed in reverse order, so `widget` goes before the `ui` and `settings` it was
// built with.
struct Window {
    test::ScriptedUiServices ui;
    JobSettings settings;
    std::unique_ptr<QWidget> widget;
};

using MakeWindow = std::function<void(Window&)>;

// Returns a maker that builds a Page on the window's scripted services and opens it on the
// window's settings. The Window then owns the page.
template <class Page> MakeWindow PageWindow() {
    return [](Window& w) {
        auto page = std::make_unique<Page>(w.ui);
        test::OpenPage(*page, w.settings);
        w.widget = std::move(page);
    };
}

} // namespace

} // namespace tessaril

// Lets QTest::addColumn and QFETCH carry the maker functions in data rows.
Q_DECLARE_METATYPE(tessaril::MakeWindow)

namespace tessaril {

// Each row builds one settings page or dialog and checks the names a screen reader would give its
// fields.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    // Rows pair a maker with expected names. Buttons such as BrowseOutputFolder appear here
    // because Fields() does not cover them.
    void fieldsAreNamedByTheirLabels_data() {
        QTest::addColumn<MakeWindow>("make");
        QTest::addColumn<QStringList>("named"); // object name, then the name read, in pairs
        QTest::newRow("General")
            << PageWindow<CPropertyPageGeneral>()
            << QStringList{"OutputFolder",       "Save secured documents into this output folder:",
                           "PasswordFile",       "Save document passwords into this text file:",
                           "InputType",          "Prompt for input:",
                           "BrowseOutputFolder", "Browse for the output folder",
                           "BrowsePasswordFile", "Browse for the password file"};
        QTest::newRow("Security") << PageWindow<CPropertyPageSecurity>()
                                  << QStringList{"PermPassword",     "Change permissions password:",
                                                 "Printing",         "Printing:",
                                                 "DocumentEditing",  "Document Editing:",
                                                 "EncryptionMethod", "Encryption Method:",
                                                 "SecurityHelp",     "Help on security settings"};
        QTest::newRow("Generate Passwords")
            << PageWindow<CPropertyPagePasswords>()
            << QStringList{"PasswordType",  "Password Type:",
                           "MinLength",     "Min:",
                           "MaxLength",     "Max:",
                           "Pattern",       "Password Pattern:",
                           "PasswordsHelp", "Help on password patterns"};
        QTest::newRow("Output File Naming")
            << PageWindow<CPropPageOutputFilename>()
            << QStringList{"InsertBefore", "Insert before:", "AppendAfter", "Append after:"};
        QTest::newRow("Passwords By Search")
            << PageWindow<CPropPageByTextSearch>()
            << QStringList{"Pattern",    "Text pattern to search for:",
                           "Format",     "Custom format",
                           "FirstPage",  "First page:",
                           "LastPage",   "Last page:",
                           "FormatHelp", "Help on custom formats"};
        QTest::newRow("Filename-to-Password Table")
            << PageWindow<CPropPageFilenameToPassword>()
            << QStringList{"FilenameTable", "Filenames and passwords"};
        QTest::newRow("Keyword-to-Password Method")
            << PageWindow<CPropPageKeywordToPassword>()
            << QStringList{"KeywordTable", "Keywords and passwords",
                           "CsvPath",      "Keyword-to-password table file",
                           "Browse",       "Browse for the keyword-to-password table file"};
        // The dialogs are not settings pages, so they are built directly, without test::OpenPage.
        // The search-area dialog opens on an empty area.
        QTest::newRow("Specify Search Area") << MakeWindow([](Window& w) {
            w.widget = std::make_unique<CDlgSpecifyPageArea>(w.ui, FixedRect{});
        }) << QStringList{"Left", "Left:",  "Right",   "Right:", "Top",
                          "Top:", "Bottom", "Bottom:", "Units",  "Measurement units:"};
        QTest::newRow("Text Pattern Library") << MakeWindow([](Window& w) {
            w.widget = std::make_unique<CDlgSelectFromLibrary>(w.ui);
        }) << QStringList{"LibraryList", "Text patterns"};
    }

    // The check has two passes. The listed objects must have exactly their expected names. Then
    // every field found by Fields() must have a name that is not empty and that is not any group's
    // title.
    void fieldsAreNamedByTheirLabels() {
        QFETCH(MakeWindow, make);
        QFETCH(QStringList, named);
        Window w;
        make(w);
        QWidget& window = *w.widget;
        // The names are taken in pairs; with an odd count, the last name would go unchecked.
        for (int i = 0; i + 1 < named.size(); i += 2) {
            auto* widget = window.findChild<QWidget*>(named[i]);
            // This stops the row with the object name when the window lacks that object, before
            // SpokenName is called with null.
            QVERIFY2(widget, qPrintable(named[i]));
            QCOMPARE(SpokenName(widget), named[i + 1]);
        }
        // No field is left to the group's title, or to nothing at all.
        QStringList titles;
        // Titles of every group box in the window. A field read by one of these is named by its
        // group rather than by its own label.
        for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
            titles << group->title();
        }
        for (QWidget* field : Fields(window)) {
            const QString name = SpokenName(field);
            QVERIFY2(!name.isEmpty() && !titles.contains(name),
                     qPrintable(field->objectName() + QStringLiteral(": ") + name));
        }
    }

    // The number fields say their numbers: the length fields (which may be empty) and the page
    // numbers of the search.
    void numberFieldsReportTheirValue() {
        test::ScriptedUiServices ui;
        JobSettings settings;
        // 12 and 20 are the lengths the page shows when it opens. The range checked below is 5 to
        // 64.
        settings.Generator.MinLength = 12;
        settings.Generator.MaxLength = 20;
        CPropertyPagePasswords page(ui);
        test::OpenPage(page, settings);
        auto* min = page.findChild<CUpDownEdit*>(QStringLiteral("MinLength"));
        // This fails unless the up-down field exposes a value interface, which makes the reader
        // speak a number.
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(min)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue(), QVariant(12));
        QCOMPARE(value->minimumValue(), QVariant(5));
        QCOMPARE(value->maximumValue(), QVariant(64));
        QCOMPARE(QAccessible::queryAccessibleInterface(min)->text(QAccessible::Value),
                 QStringLiteral("12"));
        // Emptying the inner edit leaves no number. The current value is then an invalid QVariant,
        // not 0.
        min->findChild<QLineEdit*>()->clear();
        QVERIFY(!value->currentValue().isValid());
        // A screen reader sets a number within the arrows' range.
        value->setCurrentValue(QVariant(70));
        // 70 is above the maximum of 64, so the field holds 64.
        QCOMPARE(min->Value(), std::optional<int>(64));

        // The same settings object, changed after the first page was opened, now gives the search
        // page its first and last pages.
        CPropPageByTextSearch search(ui);
        settings.Security.FirstPageToSearch = 2;
        settings.Security.LastPageToSearch = 4;
        test::OpenPage(search, settings);
        auto* last = search.findChild<QSpinBox*>(QStringLiteral("LastPage"));
        // The stored last page of 4 is spoken as 5.
        QCOMPARE(QAccessible::queryAccessibleInterface(last)->valueInterface()->currentValue(),
                 QVariant(5));
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::AccessibilityTest)
#include "Accessibility_test.moc"
