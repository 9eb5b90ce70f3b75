// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CDlgSelectFromLibrary.h"

#include "MethodPageTestServices.h"
#include "search/TextPatternLibrary.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace tessaril {

using test::ScriptedServices;

class CDlgSelectFromLibraryTest : public QObject {
    Q_OBJECT
private slots:
    // Pins the list to the library as given: fifteen rows, with row i showing the description of
    // library entry i. Sorting is off, so the dialog cannot reorder them.
    void ListsTheLibraryInItsOrder() {
        ScriptedServices services;
        CDlgSelectFromLibrary dialog(services);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("LibraryList"));
        QVERIFY(list);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Text Pattern Library"));
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->isSortingEnabled(), false);
        const auto library = TextPatternLibrary();
        QCOMPARE(list->count(), 15);
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->item(i)->text().toStdString(),
                     std::string(library[static_cast<std::size_t>(i)].description));
        }
        // Checks one row's literal text too, so a changed first library entry cannot pass just
        // because the list and the library changed together.
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("Last 4 digits of the Social Security Number (SSN): 123-45-6789"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Every description shows in full.
        for (int i = 0; i < list->count(); ++i) {
            // An item whose rectangle ends past the viewport's right edge would be clipped. The
            // item's text goes into the failure message to name the row.
            QVERIFY2(list->visualItemRect(list->item(i)).right() <= list->viewport()->width(),
                     qPrintable(list->item(i)->text()));
        }
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        test::SaveScreenshot(dialog, QStringLiteral("dialog-text-pattern-library"));
    }

    // accept() must refuse when no row is current. It raises the alert through the scripted
    // services, leaves the dialog shown with its result Rejected, and chooses no pattern.
    void OkWithoutSelectionSaysSoAndStaysOpen() {
        ScriptedServices services;
        CDlgSelectFromLibrary dialog(services);
        dialog.show();
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(services.app.alerts,
                 std::vector<std::string>{"Please select an item from the list."});
        QCOMPARE(dialog.ChosenPattern(), std::string());
    }

    // Rows 0, 1, 6 and 10 of the library, alternating OK and double-click, each paired with the
    // exact pattern that choosing that row must yield.
    void ChoosingARowGivesItsPattern_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("double_click");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("SSN, OK") << 0 << false
                                 << QStringLiteral("(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b");
        QTest::newRow("masked SSN, double-click")
            << 1 << true << QStringLiteral("(?<=^|\\s)[*]{3}\\p{Pd}[*]{2}\\p{Pd}\\K\\d{4}\\b");
        QTest::newRow("card number, OK")
            << 6 << false << QStringLiteral("(?<=\\b(\\d{4}\\p{Pd}){3})\\d{4}\\b");
        QTest::newRow("16 digits, double-click")
            << 10 << true << QStringLiteral("(?<=\\b\\d{12})\\d{4}\\b");
    }
    void ChoosingARowGivesItsPattern() {
        QFETCH(int, row);
        QFETCH(bool, double_click);
        QFETCH(QString, pattern);
        ScriptedServices services;
        CDlgSelectFromLibrary dialog(services);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("LibraryList"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        list->setCurrentRow(row);
        if (double_click) {
            // The single click before the double-click gives the list the press and release that
            // come before a real double-click. The double-click alone, with no accept() call, must
            // close the dialog as Accepted.
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            dialog.accept();
        }
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(QString::fromStdString(dialog.ChosenPattern()), pattern);
        // The chosen description is the row's shown text, not a separate label.
        QCOMPARE(dialog.ChosenDescription(), list->item(row)->text().toStdString());
        QVERIFY(services.app.alerts.empty());
    }

    // Rejecting after a row was made current must still leave both chosen values empty.
    void CancelChoosesNothing() {
        ScriptedServices services;
        CDlgSelectFromLibrary dialog(services);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("LibraryList"));
        dialog.show();
        list->setCurrentRow(3);
        dialog.reject();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.ChosenPattern(), std::string());
        QCOMPARE(dialog.ChosenDescription(), std::string());
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CDlgSelectFromLibraryTest)
#include "CDlgSelectFromLibrary_test.moc"
