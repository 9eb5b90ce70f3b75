// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/CCustomMonitor.h"

#include "CDlgProgressMonitor.h"
#include "DesktopTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace tessaril {

// Tests CCustomMonitor, which owns a CDlgProgressMonitor once Create() is called. Before that, its
// calls change nothing.
class CCustomMonitorTest : public QObject {
    Q_OBJECT
private slots:
    void CreatedHiddenWithTheCountForZero() {
        CCustomMonitor monitor;
        QVERIFY(!monitor.IsCancelled()); // no window yet: not cancelled, nothing happens
        // A heading set before Create() does not survive: the new window shows the count text
        // instead.
        monitor.SetHeading("ignored");
        monitor.Create();
        CDlgProgressMonitor* dialog = monitor.Dialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Securing Documents"));
        // With no total set, the count runs out of 100.
        QCOMPARE(dialog->HeadingText(),
                 QStringLiteral("Number of documents processed: 0 out of 100"));
        QCOMPARE(dialog->StatusText(), QString());
        // This is the bar's value for position 0, one ahead as in the next test.
        QCOMPARE(dialog->Bar()->value(), 1);
        QCOMPARE(dialog->CancelButton()->text(), QStringLiteral("Cancel"));
    }

    // The runner's heading stands until the first position replaces it with the count; with a
    // total of 3 the bar runs 0..3 and shows 1, 2, 3 for positions 0, 1, 2.
    void HeadingReplacedAndBarOneAhead() {
        CCustomMonitor monitor;
        monitor.Create();
        monitor.Show();
        monitor.SetHeading("Securing documents...");
        monitor.SetTotal(3);
        CDlgProgressMonitor* dialog = monitor.Dialog();
        QCOMPARE(dialog->HeadingText(), QStringLiteral("Securing documents..."));
        QCOMPARE(dialog->Bar()->minimum(), 0);
        QCOMPARE(dialog->Bar()->maximum(), 3);
        for (int done = 0; done < 3; ++done) {
            monitor.SetPosition(done);
            // For example, at done = 2 the bar shows 3, which is its maximum.
            QCOMPARE(dialog->Bar()->value(), done + 1);
            QCOMPARE(dialog->HeadingText(),
                     QStringLiteral("Number of documents processed: %1 out of 3").arg(done));
            monitor.SetStatusLine("Securing and saving a.pdf...");
            QCOMPARE(dialog->StatusText(), QStringLiteral("Securing and saving a.pdf..."));
            QVERIFY(!monitor.IsCancelled());
        }
        // The screenshot shows the last state: 2 out of 3, the bar full, and the status line.
        test::SaveScreenshot(*dialog, QStringLiteral("progress-dialog"));
    }

    // Cancel and the close box hide the window, which the next poll reports; Esc does nothing.
    void CancelCloseBoxAndEsc() {
        const struct {
            const char* how;
        } cases[] = {{"cancel"}, {"close"}, {"esc"}};
        for (const auto& c : cases) {
            CCustomMonitor monitor;
            monitor.Create();
            monitor.Show();
            CDlgProgressMonitor* dialog = monitor.Dialog();
            // The window must be exposed before the click, close and key events can reach it.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QString how = QString::fromLatin1(c.how);
            if (how == QLatin1String("cancel")) {
                QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
            } else if (how == QLatin1String("close")) {
                dialog->close();
            } else {
                // Esc goes both to the dialog and to its Cancel button. Neither path may cancel.
                QTest::keyClick(dialog, Qt::Key_Escape);
                QTest::keyClick(dialog->CancelButton(), Qt::Key_Escape);
            }
            // Only the "cancel" and "close" cases read as cancelled.
            QCOMPARE(monitor.IsCancelled(), how != QLatin1String("esc"));
            QVERIFY(monitor.Dialog()); // the window object stays until the monitor goes
        }
    }

    void CreateTwiceLeavesOneWindow() {
        CCustomMonitor monitor;
        monitor.Create();
        // A QPointer becomes null when its object is deleted, so it shows whether the second
        // Create() destroyed the first window.
        QPointer<CDlgProgressMonitor> first = monitor.Dialog();
        monitor.Create();
        QVERIFY(first.isNull());
        QVERIFY(monitor.Dialog());
        // Counting all top-level windows of this class catches a first window left alive under
        // another pointer.
        const QWidgetList tops = QApplication::topLevelWidgets();
        const auto windows = std::count_if(tops.begin(), tops.end(), [](QWidget* w) {
            return qobject_cast<CDlgProgressMonitor*>(w) != nullptr;
        });
        QCOMPARE(static_cast<int>(windows), 1);
    }

    // A window destroyed behind the monitor's back reads as cancelled; the other calls do nothing.
    void WindowGoneCountsAsCancelled() {
        CCustomMonitor monitor;
        monitor.Create();
        monitor.Show();
        // The monitor is not told of this deletion. It has to find out for itself in the calls
        // that follow.
        delete monitor.Dialog();
        monitor.SetPosition(1);
        monitor.SetStatusLine("x");
        monitor.Hide();
        // No Cancel was pressed, so the missing window alone makes IsCancelled() true.
        QVERIFY(monitor.IsCancelled());
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CCustomMonitorTest)
#include "CCustomMonitor_test.moc"
