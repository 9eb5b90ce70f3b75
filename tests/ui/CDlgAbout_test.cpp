// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/CDlgAbout.h"

#include "BuildInfo.h"
#include "DesktopTestSupport.h"
#include "core/logs/ProcessingLog.h"
#include "support/TestSupport.h"
#include "util/BuildVersion.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

namespace tessaril {

class CDlgAboutTest : public QObject {
    Q_OBJECT
private slots:
    void Texts() {
        CDlgAbout dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Tessaril Plug-in"));
        QStringList texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            texts << label->text();
        }
        QVERIFY(texts.contains(QStringLiteral(
            "Automatically secure batches of PDF documents with random generated passwords.")));
        // It names the program it runs in, not another viewer.
        QVERIFY(
            texts.contains(QStringLiteral("Tessaril Plug-in for the Tessaril desktop program")));
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Tessaril Plug-in"));
        // The version line comes from this build, not from the template's "Version 1.7".
        const QString expected = QStringLiteral("Version %1.%2, Build date: %3, 64-bit")
                                     .arg(TESSARIL_VERSION_MAJOR)
                                     .arg(TESSARIL_VERSION_MINOR)
                                     .arg(QString::fromStdString(BuildDate()));
        QCOMPARE(dialog.VersionLine(), expected);
        QVERIFY(!texts.contains(QStringLiteral("Version 1.7")));
        // The licence, and where the source is, for everyone who is given the program.
        QVERIFY(texts.contains(QString::fromStdString(LicenceText())));
        QVERIFY(
            QString::fromStdString(LicenceText())
                .contains(QStringLiteral("GNU Affero General Public License, version 3 or later")));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        test::SaveScreenshot(dialog, QStringLiteral("about-dialog"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    // `tessaril --version` prints the same version line, then the licence.
    void CommandLineAgrees() {
        CDlgAbout dialog;
        const auto result = test::RunProcess({test::BuiltProgram("tessaril"), "--version"});
        QCOMPARE(result.status, 0);
        QCOMPARE(QString::fromStdString(result.out).trimmed(),
                 QStringLiteral("tessaril %1 (%2)\n%3")
                     .arg(QStringLiteral(TESSARIL_VERSION), dialog.VersionLine(),
                          QString::fromStdString(LicenceText())));
    }
};

} // namespace tessaril

QTEST_MAIN(tessaril::CDlgAboutTest)
#include "CDlgAbout_test.moc"
