// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageByTextSearch.h"

#include "MethodPageTestServices.h"
#include "search/SearchArea.h"
#include "util/FixedPoint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <limits>

// Registers FixedRect with Qt's meta-type system so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(tessaril::FixedRect)

namespace tessaril {

using test::ScriptedServices;
using test::WhenModalShown;

namespace {

constexpr int kMaxInt = std::numeric_limits<int>::max();

// Builds a FixedRect from four values in points, each converted by FloatToFixed. For example,
// Points(72, 72, 144, 216) is the area the page describes as 1.0 to 2.0 inches across and 1.0 to
// 3.0 inches down.
FixedRect Points(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// Holds the scripted services, the page under test and pointers to its named controls. services is
// declared before page because page is constructed from it, and members are built in declaration
// order.
struct OpenPage {
    ScriptedServices services;
    CPropPageByTextSearch page{services};
    QLineEdit* pattern;
    QCheckBox* use_format;
    QLineEdit* format;
    QCheckBox* all_pages;
    QSpinBox* first;
    QSpinBox* last;
    QCheckBox* use_area;
    QPushButton* define_area;
    QLabel* area_text;

    // Sets the unit first so the area description is formatted in it. It then gives the page its
    // settings, shows it, initialises it and activates it in that order. The controls are looked
    // up only after initialisation.
    explicit OpenPage(JobSettings& settings, int units = UnitsInches) {
        services.app.units = units;
        page.SetSettings(&settings);
        page.show();
        page.EnsureInitialised();
        page.OnSetActive();
        pattern = page.findChild<QLineEdit*>(QStringLiteral("Pattern"));
        use_format = page.findChild<QCheckBox*>(QStringLiteral("UseCustomFormat"));
        format = page.findChild<QLineEdit*>(QStringLiteral("Format"));
        all_pages = page.findChild<QCheckBox*>(QStringLiteral("AllPages"));
        first = page.findChild<QSpinBox*>(QStringLiteral("FirstPage"));
        last = page.findChild<QSpinBox*>(QStringLiteral("LastPage"));
        use_area = page.findChild<QCheckBox*>(QStringLiteral("UseArea"));
        define_area = page.findChild<QPushButton*>(QStringLiteral("DefineArea"));
        area_text = page.findChild<QLabel*>(QStringLiteral("AreaDescription"));
    }
    void Click(const char* name) {
        QTest::mouseClick(page.findChild<QAbstractButton*>(QLatin1String(name)), Qt::LeftButton);
    }
};

} // namespace

class CPropPageByTextSearchTest : public QObject {
    Q_OBJECT
private slots:
    // Each row feeds a record into the page and lists what the controls must show. Pages are
    // stored 0-based and shown 1-based, so 4 and 9 show as 5 and 10, and a last page of -1 means
    // all pages. Out-of-range values are clamped: first -3 shows 1, first kMaxInt shows 1 rather
    // than overflowing, and last kMaxInt stays kMaxInt. FixedRect{}, kNoSearchArea and a
    // zero-width area leave the area option off.
    void ShowsTheRecord_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("first_setting");
        QTest::addColumn<int>("last_setting");
        QTest::addColumn<FixedRect>("area");
        QTest::addColumn<QString>("format_shown");
        QTest::addColumn<bool>("all_pages");
        QTest::addColumn<int>("first_shown");
        QTest::addColumn<int>("last_shown");
        QTest::addColumn<bool>("use_area");
        QTest::addColumn<QString>("description");
        const QString not_defined = QStringLiteral(
            "Search area is not defined. Press \"Select Search Area\" button to define.");
        QTest::newRow("fresh record")
            << "" << 0 << 0 << FixedRect{} << "" << false << 1 << 1 << false << not_defined;
        // The spaces and tab around the format are trimmed. At 72 points to the inch, 72 to 216
        // reads as 1.0 to 3.0 inches.
        QTest::newRow("format trimmed, all pages, area in inches")
            << "  \\3\\1 \t" << 2 << -1 << Points(72, 72, 144, 216) << "\\3\\1" << true << 3 << 1
            << true << "Left: 1.0, Right: 2.0, Top: 1.0, Bottom: 3.0 in";
        QTest::newRow("blank format, page range")
            << "   " << 4 << 9 << kNoSearchArea << "" << false << 5 << 10 << false << not_defined;
        QTest::newRow("negative first, empty area") << "" << -3 << 1 << Points(10, 10, 10, 50) << ""
                                                    << false << 1 << 2 << false << not_defined;
        // A 1-point square still counts as an area, though 1/72 inch rounds to 0.0 in the
        // description.
        QTest::newRow("ends of the number range")
            << "" << kMaxInt << kMaxInt << Points(0, 0, 1, 1) << "" << false << 1 << kMaxInt << true
            << "Left: 0.0, Right: 0.0, Top: 0.0, Bottom: 0.0 in";
    }
    void ShowsTheRecord() {
        QFETCH(QString, format);
        QFETCH(int, first_setting);
        QFETCH(int, last_setting);
        QFETCH(FixedRect, area);
        QFETCH(QString, format_shown);
        QFETCH(bool, all_pages);
        QFETCH(int, first_shown);
        QFETCH(int, last_shown);
        QFETCH(bool, use_area);
        QFETCH(QString, description);
        JobSettings settings;
        settings.Security.SearchRegex = "(\\d{3})-(\\d{2})-(\\d{4})";
        settings.Security.SearchRegexFormat = format.toStdString();
        settings.Security.FirstPageToSearch = first_setting;
        settings.Security.LastPageToSearch = last_setting;
        settings.Security.ExtractionArea = area;
        OpenPage p(settings);
        QCOMPARE(p.page.Caption(), QStringLiteral("Passwords By Search"));
        QCOMPARE(p.pattern->text(), QStringLiteral("(\\d{3})-(\\d{2})-(\\d{4})"));
        QCOMPARE(p.format->text(), format_shown);
        // The custom-format box is checked and the format field enabled exactly when a non-blank
        // format was stored.
        QCOMPARE(p.use_format->isChecked(), !format_shown.isEmpty());
        QCOMPARE(p.format->isEnabled(), !format_shown.isEmpty());
        QCOMPARE(p.all_pages->isChecked(), all_pages);
        QCOMPARE(p.first->isEnabled(), !all_pages);
        QCOMPARE(p.last->isEnabled(), !all_pages);
        QCOMPARE(p.first->value(), first_shown);
        QCOMPARE(p.last->value(), last_shown);
        QCOMPARE(p.use_area->isChecked(), use_area);
        QCOMPARE(p.define_area->isEnabled(), use_area);
        QCOMPARE(p.area_text->isVisible(), use_area);
        QCOMPARE(p.area_text->text(), description);
        // WorkingArea holds the stored area only while the area option is on. Otherwise it is the
        // empty FixedRect{}.
        QCOMPARE(p.page.WorkingArea(), use_area ? area : FixedRect{});
    }

    // Each check box switches its dependent controls at once, without leaving the page. Clicking
    // the area box twice shows the switch works both ways.
    void ChecksSwitchTheControls() {
        JobSettings settings;
        OpenPage p(settings);
        QTest::mouseClick(p.use_format, Qt::LeftButton);
        QVERIFY(p.format->isEnabled());
        QTest::mouseClick(p.all_pages, Qt::LeftButton);
        QVERIFY(!p.first->isEnabled() && !p.last->isEnabled());
        QTest::mouseClick(p.use_area, Qt::LeftButton);
        QVERIFY(p.define_area->isEnabled() && p.area_text->isVisible());
        QTest::mouseClick(p.use_area, Qt::LeftButton);
        QVERIFY(!p.define_area->isEnabled() && !p.area_text->isVisible());
    }

    // Each case starts from the same record, makes one edit, and leaves the page. It then compares
    // all five fields against a copy of the record changed by the case's expect function. So every
    // field the edit should not touch must come back unchanged.
    void LeavingStoresTheControls() {
        struct Case {
            const char* name;
            std::function<void(OpenPage&)> edit;
            std::function<void(SecuritySettings&)> expect; // applied to the record before
        } cases[] = {
            {"unchecked format stores none",
             [](OpenPage& p) { QTest::mouseClick(p.use_format, Qt::LeftButton); },
             [](SecuritySettings& s) { s.SearchRegexFormat.clear(); }},
            {"a changed format and pattern",
             [](OpenPage& p) {
                 // The non-ASCII letter checks the text conversion: the record must hold exactly
                 // the bytes given in the matching expectation.
                 p.pattern->setText(QStringLiteral("\\d+ \u00E9"));
                 p.format->setText(QStringLiteral("\\1>"));
             },
             [](SecuritySettings& s) {
                 s.SearchRegex = "\\d+ \xC3\xA9";
                 s.SearchRegexFormat = "\\1>";
             }},
            {"all pages stores 0 and -1",
             [](OpenPage& p) { QTest::mouseClick(p.all_pages, Qt::LeftButton); },
             [](SecuritySettings& s) {
                 // Checking All pages stores first 0 and last -1. A last page of -1 is what
                 // ShowsTheRecord reads back as all pages.
                 s.FirstPageToSearch = 0;
                 s.LastPageToSearch = -1;
             }},
            {"page boxes are 1-based",
             [](OpenPage& p) {
                 p.first->setValue(1);
                 p.last->setValue(12);
             },
             [](SecuritySettings& s) {
                 // The boxes show 1-based pages and the record keeps 0-based ones, so 1 and 12 are
                 // stored as 0 and 11.
                 s.FirstPageToSearch = 0;
                 s.LastPageToSearch = 11;
             }},
            {"unchecked area stores no area",
             [](OpenPage& p) { QTest::mouseClick(p.use_area, Qt::LeftButton); },
             [](SecuritySettings& s) { s.ExtractionArea = kNoSearchArea; }},
        };
        for (const Case& c : cases) {
            JobSettings settings;
            SecuritySettings& s = settings.Security;
            s.SearchRegex = "\\d{4}";
            s.SearchRegexFormat = "\\0";
            s.FirstPageToSearch = 2;
            s.LastPageToSearch = 4;
            s.ExtractionArea = Points(1, 2, 3, 4);
            SecuritySettings expected = s;
            OpenPage p(settings);
            c.edit(p);
            // OnKillActive must return true for every case before the record is compared.
            QVERIFY(p.page.OnKillActive());
            c.expect(expected);
            QVERIFY2(s.SearchRegex == expected.SearchRegex, c.name);
            QVERIFY2(s.SearchRegexFormat == expected.SearchRegexFormat, c.name);
            QVERIFY2(s.FirstPageToSearch == expected.FirstPageToSearch, c.name);
            QVERIFY2(s.LastPageToSearch == expected.LastPageToSearch, c.name);
            QVERIFY2(s.ExtractionArea == expected.ExtractionArea, c.name);
        }
    }

    // Each WhenModalShown handler is registered before the click that opens the library dialog,
    // because the modal dialog runs inside that click.
    void PickFromLibraryReplacesThePattern() {
        JobSettings settings;
        settings.Security.SearchRegex = "old";
        settings.Security.SearchRegexFormat = "\\1";
        OpenPage p(settings);
        // Cancelled: nothing changes.
        WhenModalShown([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Text Pattern Library"));
            dialog.reject();
        });
        p.Click("PickFromLibrary");
        QCOMPARE(p.pattern->text(), QStringLiteral("old"));
        // OK with nothing selected keeps the dialog open; then row 7 is chosen.
        WhenModalShown([](QDialog& dialog) {
            // The first accept finds no row current, so the dialog raises its alert and stays
            // open. Index 6, the seventh row, is then made current and the second accept closes
            // the dialog.
            dialog.accept();
            QVERIFY(dialog.isVisible());
            dialog.findChild<QListWidget*>()->setCurrentRow(6);
            dialog.accept();
        });
        p.Click("PickFromLibrary");
        QCOMPARE(p.pattern->text(), QStringLiteral("(?<=\\b(\\d{4}\\p{Pd}){3})\\d{4}\\b"));
        QCOMPARE(p.services.app.alerts,
                 std::vector<std::string>{"Please select an item from the list."});
        // The format is left as it is; the record changes when the page is left.
        QCOMPARE(p.format->text(), QStringLiteral("\\1"));
        // The pattern box changed but the record did not; only OnKillActive copies the box into
        // SearchRegex.
        QCOMPARE(settings.Security.SearchRegex, std::string("old"));
        p.page.OnKillActive();
        QCOMPARE(settings.Security.SearchRegex, std::string("(?<=\\b(\\d{4}\\p{Pd}){3})\\d{4}\\b"));
    }

    // Runs with millimetres as the application unit, so the dialog opens in mm. After 25.4 and 10
    // are typed and the dialog's own unit is switched to pt, the area taken is 25.4 by 10 points.
    void DefineSearchAreaTakesTheDialogsArea() {
        JobSettings settings;
        OpenPage p(settings, UnitsMillimetres);
        QTest::mouseClick(p.use_area, Qt::LeftButton);
        WhenModalShown([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Specify Search Area"));
            QCOMPARE(dialog.findChild<QComboBox*>()->currentText(), QStringLiteral("mm"));
            dialog.findChild<QLineEdit*>(QStringLiteral("Right"))->setText(QStringLiteral("25.4"));
            dialog.findChild<QLineEdit*>(QStringLiteral("Bottom"))->setText(QStringLiteral("10"));
            // The unit chosen in the dialog does not change the page's description.
            auto* units = dialog.findChild<QComboBox*>();
            units->setCurrentIndex(units->findText(QStringLiteral("pt")));
            dialog.accept();
        });
        p.Click("DefineArea");
        QCOMPARE(p.page.WorkingArea(), Points(0, 0, 25.4, 10));
        // The page describes the area in the application unit, mm. 25.4 pt is 25.4 / 72 × 25.4 ≈
        // 8.96 mm, shown as 9.0, and 10 pt ≈ 3.53 mm, shown as 3.5.
        QCOMPARE(p.area_text->text(),
                 QStringLiteral("Left: 0.0, Right: 9.0, Top: 0.0, Bottom: 3.5 mm"));
        // Cancelled: the working area stays.
        WhenModalShown([](QDialog& dialog) { dialog.reject(); });
        p.Click("DefineArea");
        QCOMPARE(p.page.WorkingArea(), Points(0, 0, 25.4, 10));
        // OnOK stores the working area, which survived the cancelled dialog, into the record.
        p.page.OnOK();
        QCOMPARE(settings.Security.ExtractionArea, Points(0, 0, 25.4, 10));
    }

    // Each help button asks the services for one topic, and the topics are recorded in click
    // order.
    void HelpButtonsOpenTheirTopics() {
        JobSettings settings;
        OpenPage p(settings);
        p.Click("FormatHelp");
        p.Click("LearnMore");
        p.Click("RegexHelp");
        QCOMPARE(p.services.help_topics,
                 (std::vector<std::string>{"UseCustomFormat.htm", "UsingTextPatterns.htm",
                                           "RegularExpressions.htm"}));
    }

    // A filled record makes every optional control and the area description visible. The width is
    // raised to at least 600 and events are processed so the layout settles before sizes are read.
    void TextsFitAndShow() {
        JobSettings settings;
        settings.Security.SearchRegex = "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b";
        settings.Security.SearchRegexFormat = "\\0";
        settings.Security.FirstPageToSearch = 0;
        settings.Security.LastPageToSearch = 2;
        settings.Security.ExtractionArea = Points(72, 72, 144, 216);
        OpenPage p(settings);
        p.page.resize(p.page.sizeHint().expandedTo(QSize(600, 0)));
        QApplication::processEvents();
        QStringList texts;
        for (auto* label : p.page.findChildren<QLabel*>()) {
            texts << label->text();
            // A label that does not wrap is cut off if it is narrower than its size hint. A
            // wrapping label may be narrower and is skipped.
            if (!label->wordWrap() && label->isVisible()) {
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            }
        }
        for (const char* text :
             {"Use regular expressions pattern matching syntax to find and extract text from each "
              "document for use as a password.",
              "Text pattern to search for:", "Keyword examples:", "\\d  - any digit",
              "\\w  - any digit or letter", "\\s  - space or new line character",
              "[A-Z]  - any letter from A to Z", "\\d{5}  - exactly 5 digits",
              "\\w+  - one or more digits or letters", "First page:", "Last page:"}) {
            // Each fixed text is matched exactly against the texts of all labels, whichever label
            // holds it.
            QVERIFY2(texts.contains(QLatin1String(text)), text);
        }
        // Every button, visible or not, must be at least as wide as its size hint.
        for (auto* button : p.page.findChildren<QAbstractButton*>()) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        QCOMPARE(p.use_area->text(), QStringLiteral("Search only inside specifc area"));
        test::SaveScreenshot(p.page, QStringLiteral("page-passwords-by-search"));
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CPropPageByTextSearchTest)
#include "CPropPageByTextSearch_test.moc"
