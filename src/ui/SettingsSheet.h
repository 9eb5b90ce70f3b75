#pragma once
// The tabbed settings sheet "Tessaril Plug-in Settings" shown before every interactive batch.
// Its pages edit the JobSettings record in place.

#include "core/JobSettings.h"
#include "ui/UiServices.h"

#include <memory>

class QDialog;

namespace tessaril {

class SettingsSheet {
public:
    // The sheet uses `services` for every dialog, message and help call.
    explicit SettingsSheet(UiServices& services);
    ~SettingsSheet();
    SettingsSheet(const SettingsSheet&) = delete;
    SettingsSheet& operator=(const SettingsSheet&) = delete;

    // The record the sheet edits; set by the command right after building the sheet.
    JobSettings* settings = nullptr;
    // The sheet's dialog while it is shown (objectName "SettingsSheet"), else null.
    QDialog* sheet = nullptr;

    UiServices& Services() const { return m_services; }

private:
    UiServices& m_services;
};

// Shows the sheet modally (QDialog::exec) over `sheet.settings`; true when closed with OK.
bool ShowSettingsSheet(SettingsSheet& sheet);

// Makes the fifth tab the page of the current password method. Nothing when no sheet is shown.
void SwitchMethodPage(SettingsSheet& sheet);

} // namespace tessaril
