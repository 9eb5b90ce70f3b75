// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CDlgPageArea.h"

#include "MethodPageTestServices.h"
#include "search/SearchArea.h"
#include "util/FixedPoint.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Lets FixedRect be a column in the data-driven tests.
Q_DECLARE_METATYPE(tessaril::FixedRect)

namespace tessaril {

using test::ScriptedServices;

namespace {

// Arguments are in points, in FixedRect's order: left, top, right, bottom. The text boxes are
// listed left, right, top, bottom, so the rows reorder them. For example, typed 10.26, -5.55, 0,
// 100 becomes Points(10.3, 0, -5.6, 100).
FixedRect Points(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// Each pointer is null when the dialog has no child of that object name; only the first test
// checks this.
struct Boxes {
    QLineEdit* left;
    QLineEdit* right;
    QLineEdit* top;
    QLineEdit* bottom;
    QComboBox* units;
};

Boxes BoxesOf(QDialog& dialog) {
    return {dialog.findChild<QLineEdit*>(QStringLiteral("Left")),
            dialog.findChild<QLineEdit*>(QStringLiteral("Right")),
            dialog.findChild<QLineEdit*>(QStringLiteral("Top")),
            dialog.findChild<QLineEdit*>(QStringLiteral("Bottom")),
            dialog.findChild<QComboBox*>(QStringLiteral("Units"))};
}

// findText gives -1 for an unknown name, and setCurrentIndex(-1) then leaves no unit selected.
void SelectUnit(QComboBox& units, const QString& name) {
    units.setCurrentIndex(units.findText(name));
}

} // namespace

class CDlgPageAreaTest : public QObject {
    Q_OBJECT
private slots:
    void UnitListIsSortedAndCarriesCodes() {
        ScriptedServices services;
        CDlgSpecifyPageArea dialog(services, FixedRect{});
        const Boxes b = BoxesOf(dialog);
        QVERIFY(b.left && b.right && b.top && b.bottom && b.units);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Specify Search Area"));
        const QStringList names = {"cm", "in", "mm", "pt"};
        // The names are sorted alphabetically. Each item's data is its AreaUnit code, so names and
        // codes are checked in step.
        const int codes[] = {AreaUnitCm, AreaUnitIn, AreaUnitMm, AreaUnitPt};
        QCOMPARE(b.units->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(b.units->itemText(i), names[i]);
            QCOMPARE(b.units->itemData(i).toInt(), codes[i]);
        }
        // A title passes if it matches any group box in the dialog.
        for (const char* text : {"Search Text Inside This Area", "How to Use Rulers"}) {
            bool found = false;
            for (auto* box : dialog.findChildren<QGroupBox*>()) {
                found = found || box->title() == QLatin1String(text);
            }
            QVERIFY2(found, text);
        }
        for (const char* text :
             {"Left:", "Right:", "Top:", "Bottom:", "Measurement units:",
              "Open a sample document and press Ctrl+R on the keyboard to "
              "display rulers. Use rulers to measure coordinates on the page:"}) {
            bool found = false;
            for (auto* label : dialog.findChildren<QLabel*>()) {
                found = found || label->text() == QLatin1String(text);
            }
            QVERIFY2(found, text);
        }
    }

    // The area opens in the application's preferred unit, which becomes the current unit.
    void OpensInThePreferredUnit_data() {
        QTest::addColumn<int>("host_units");
        QTest::addColumn<FixedRect>("area");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("shown"); // left, right, top, bottom
        // 72, 72, 144 and 216 pt are left 1 in, top 1 in, right 2 in and bottom 3 in. The inch row
        // therefore shows 1, 2, 1, 3, and 72 pt is 25.4 mm.
        const FixedRect area = Points(72, 72, 144, 216);
        QTest::newRow("inches") << int(UnitsInches) << area << "in"
                                << QStringList{"1", "2", "1", "3"};
        QTest::newRow("millimetres")
            << int(UnitsMillimetres) << area << "mm" << QStringList{"25.4", "50.8", "25.4", "76.2"};
        QTest::newRow("points") << int(UnitsPoints) << Points(10.25, 0, 595.3, 841.9) << "pt"
                                << QStringList{"10.3", "595.3", "0", "841.9"};
        // An unknown preference of 7 opens in inches. 36 pt shows as 0.5, 100 pt as 1.3889 (100 /
        // 72 to four decimals), and 50 pt as 0.6944.
        QTest::newRow("unknown preference is inches")
            << 7 << Points(36, 0, 100, 50) << "in" << QStringList{"0.5", "1.3889", "0", "0.6944"};
        QTest::newRow("no area shows zeros")
            << int(UnitsInches) << FixedRect{} << "in" << QStringList{"0", "0", "0", "0"};
    }
    void OpensInThePreferredUnit() {
        QFETCH(int, host_units);
        QFETCH(FixedRect, area);
        QFETCH(QString, unit);
        QFETCH(QStringList, shown);
        ScriptedServices services;
        services.app.units = host_units;
        CDlgSpecifyPageArea dialog(services, area);
        const Boxes b = BoxesOf(dialog);
        QCOMPARE(b.units->currentText(), unit);
        // The shared current unit is set from the unit the dialog opened with.
        QCOMPARE(CDlgSpecifyPageArea::CurrentUnit(), b.units->currentData().toInt());
        QCOMPARE((QStringList{b.left->text(), b.right->text(), b.top->text(), b.bottom->text()}),
                 shown);
        // Opening only converts the area for display; the stored area is left exactly as given.
        QCOMPARE(dialog.Area(), area);
    }

    // OK reads the boxes in the unit selected then, without converting what was typed.
    void OkStoresPoints_data() {
        QTest::addColumn<int>("host_units");
        QTest::addColumn<QString>("select_unit"); // empty: leave as opened
        QTest::addColumn<QStringList>("typed");   // left, right, top, bottom; empty: as shown
        QTest::addColumn<FixedRect>("stored");
        // 25.4 mm is 72 pt, and 10 mm is 28.35 pt.
        QTest::newRow("25.4 mm is 72.00 pt")
            << int(UnitsMillimetres) << QString() << QStringList{"25.4", "50.8", "0", "10"}
            << Points(72, 0, 144, 28.35);
        // The numbers 1, 2, 1, 3 are now read as centimetres: 1 cm is 28.35 pt, 2 cm is 56.69 pt
        // and 3 cm is 85.04 pt.
        QTest::newRow("inches switched to cm keep the numbers")
            << int(UnitsInches) << "cm" << QStringList{"1", "2", "1", "3"}
            << Points(28.35, 28.35, 56.69, 85.04);
        QTest::newRow("unchanged inches give the points back")
            << int(UnitsInches) << QString() << QStringList() << Points(72, 72, 144, 216);
        // 10.26 is stored as 10.3 and -5.55 as -5.6. Negative values are accepted.
        QTest::newRow("points keep one decimal")
            << int(UnitsPoints) << QString() << QStringList{"10.26", "-5.55", "0", "100"}
            << Points(10.3, 0, -5.6, 100);
        // A left edge of 300 beyond a right edge of 100, and a top above the bottom, are stored as
        // typed.
        QTest::newRow("no order is enforced")
            << int(UnitsPoints) << QString() << QStringList{"300", "100", "50", "10"}
            << Points(300, 50, 100, 10);
    }
    void OkStoresPoints() {
        QFETCH(int, host_units);
        QFETCH(QString, select_unit);
        QFETCH(QStringList, typed);
        QFETCH(FixedRect, stored);
        ScriptedServices services;
        services.app.units = host_units;
        CDlgSpecifyPageArea dialog(services, Points(72, 72, 144, 216));
        const Boxes b = BoxesOf(dialog);
        if (!select_unit.isEmpty()) {
            SelectUnit(*b.units, select_unit);
        }
        if (!typed.isEmpty()) {
            b.left->setText(typed[0]);
            b.right->setText(typed[1]);
            b.top->setText(typed[2]);
            b.bottom->setText(typed[3]);
        }
        dialog.show();
        // The dialog must be shown for accept() to leave its result in place. No alert means every
        // box was read.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(services.app.alerts.empty());
        QCOMPARE(dialog.Area(), stored);
    }

    void NotANumberKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("bottom");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("not finite") << "inf";
        // A comma is not taken as a decimal or thousands separator, so "1,5" is rejected.
        QTest::newRow("thousands separator") << "1,5";
    }
    void NotANumberKeepsTheDialogOpen() {
        QFETCH(QString, bottom);
        ScriptedServices services;
        const FixedRect area = Points(72, 72, 144, 216);
        CDlgSpecifyPageArea dialog(services, area);
        const Boxes b = BoxesOf(dialog);
        b.left->setText(QStringLiteral("5"));
        b.bottom->setText(bottom);
        dialog.show();
        dialog.accept();
        // A box that is not a number raises the alert and keeps the dialog open; the area stays as
        // it was.
        QVERIFY(dialog.isVisible());
        QCOMPARE(services.app.alerts, std::vector<std::string>{"Please enter a number."});
        QCOMPARE(dialog.Area(), area);
        // Mended, OK goes through.
        b.bottom->setText(QStringLiteral("4"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The result shows the boxes read in inches: left 5 is 360 pt and bottom 4 is 288 pt,
        // while top 1 and right 2 keep 72 and 144 pt.
        QCOMPARE(dialog.Area(), Points(360, 72, 144, 288));
    }

    // One unit for all instances: a change in one dialog is the unit another reads at OK, and
    // every opening starts from the preferred unit again.
    void TheUnitIsSharedByAllInstances() {
        ScriptedServices services;
        services.app.units = UnitsInches;
        CDlgSpecifyPageArea first(services, Points(72, 72, 144, 216));
        CDlgSpecifyPageArea second(services, Points(72, 72, 144, 216));
        QCOMPARE(CDlgSpecifyPageArea::CurrentUnit(), int(AreaUnitIn));
        // Choosing a unit in one dialog sets the single current unit read by every instance.
        SelectUnit(*BoxesOf(first).units, QStringLiteral("cm"));
        QCOMPARE(CDlgSpecifyPageArea::CurrentUnit(), int(AreaUnitCm));
        // The second dialog still shows "in", but reads its boxes (1, 2, 1, 3) in centimetres.
        QCOMPARE(BoxesOf(second).units->currentText(), QStringLiteral("in"));
        second.show();
        second.accept();
        // The second dialog's list still says "in", but OK converts by the shared current unit,
        // centimetres.
        QCOMPARE(second.Area(), Points(28.35, 28.35, 56.69, 85.04));

        services.app.units = UnitsPoints;
        // Opening a new dialog resets the shared unit to the current preference, points.
        CDlgSpecifyPageArea third(services, FixedRect{});
        QCOMPARE(CDlgSpecifyPageArea::CurrentUnit(), int(AreaUnitPt));
    }

    void Screenshot() {
        ScriptedServices services;
        services.app.units = UnitsMillimetres;
        CDlgSpecifyPageArea dialog(services, Points(72, 72, 144, 216));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (auto* label : dialog.findChildren<QLabel*>()) {
            // A non-wrapping label that is narrower than its size hint would clip its text in the
            // millimetre layout.
            if (!label->wordWrap() && !label->text().isEmpty()) {
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            }
        }
        test::SaveScreenshot(dialog, QStringLiteral("dialog-search-area"));
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CDlgPageAreaTest)
#include "CDlgPageArea_test.moc"
