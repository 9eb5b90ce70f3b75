// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Test helpers for the method pages' tests: the scripted desktop services, modal-dialog driving,
// and screenshots (saved when TESSARIL_SCREENSHOT_DIR is set).

#include "ScriptedUiServices.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::test {

// The method pages' tests measure in inches unless they say otherwise.
class ScriptedServices : public ScriptedUiServices {
public:
    ScriptedServices() { app.units = UnitsInches; }
};

// Runs `action` on the next modal dialog once it is shown (the caller then opens it with exec()).
// The action must close the dialog, or the test would wait for ever; a dialog still open after
// five seconds is rejected.
inline void WhenModalShown(std::function<void(QDialog&)> action) {
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action = std::move(action)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (elapsed->elapsed() > 5000) {
                timer->stop();
                timer->deleteLater();
                delete elapsed;
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        action(*dialog);
        if (dialog->isVisible()) {
            QTimer::singleShot(5000, dialog, [dialog] { dialog->reject(); });
        }
    });
    timer->start(10);
}

// Saves a picture of `widget` as <name>.png into $TESSARIL_SCREENSHOT_DIR, when set.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("TESSARIL_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    QApplication::processEvents();
    QVERIFY2(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")),
             qPrintable(name));
}

} // namespace tessaril::test
