// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Helpers for the Qt tests of the settings sheet: running the modal sheet with scripted steps,
// choosing tabs as a user would, opening a page on its own, and the screenshots that
// TESSARIL_SCREENSHOT_DIR asks for.

#include "CPropertyPage.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostStore.h"
#include "ui/SettingsSheet.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

namespace tessaril::test {

// Shows `sheet` with ShowSettingsSheet and runs `steps` on the dialog once it is up (found, as
// the desktop program finds it, as the active modal widget named "SettingsSheet"). Steps end the
// sheet with PressOk or PressCancel; a sheet still open after them is cancelled. Returns what
// ShowSettingsSheet returned.
inline bool RunSheet(SettingsSheet& sheet, const std::function<void(QDialog&)>& steps) {
    QTimer::singleShot(0, [&steps] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("SettingsSheet")) {
            qFatal("the settings sheet is not the active modal widget");
        }
        steps(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    return ShowSettingsSheet(sheet);
}

inline QTabWidget& Tabs(QDialog& dialog) {
    return *dialog.findChild<QTabWidget*>(QStringLiteral("SettingsTabs"));
}

inline QStringList TabCaptions(QDialog& dialog) {
    QStringList captions;
    QTabWidget& tabs = Tabs(dialog);
    for (int i = 0; i < tabs.count(); ++i) {
        captions << tabs.tabText(i);
    }
    return captions;
}

// Chooses the tab with that caption as a click on it would; false when there is none.
inline bool ChooseTab(QDialog& dialog, const QString& caption) {
    QTabWidget& tabs = Tabs(dialog);
    for (int i = 0; i < tabs.count(); ++i) {
        if (tabs.tabText(i) == caption) {
            tabs.setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

inline QString CurrentCaption(QDialog& dialog) {
    QTabWidget& tabs = Tabs(dialog);
    return tabs.tabText(tabs.currentIndex());
}

inline void PressButton(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}
inline void PressOk(QDialog& dialog) {
    PressButton(dialog, QDialogButtonBox::Ok);
}
inline void PressCancel(QDialog& dialog) {
    PressButton(dialog, QDialogButtonBox::Cancel);
}

// Opens `page` on its own over `settings` as the sheet would when it becomes current.
inline void OpenPage(CPropertyPage& page, JobSettings& settings) {
    page.SetSettings(&settings);
    page.EnsureInitialised();
    page.OnSetActive();
}

// Saves a PNG of `widget` as <TESSARIL_SCREENSHOT_DIR>/<name>.png when that variable is set.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const char* dir = std::getenv("TESSARIL_SCREENSHOT_DIR");
    if (!dir || !*dir) {
        return;
    }
    widget.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The record as its settings file would hold it: every stored value, in the key tree's order.
inline std::string StoredForm(const JobSettings& settings) {
    HostStore store;
    SaveSettings(settings, store);
    return store.ToJson();
}

} // namespace tessaril::test
