// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The tabbed settings sheet "Tessaril Plug-in Settings" shown before every interactive batch.
// Its pages edit the JobSettings record in place: a page copies the record into its controls
// whenever it becomes current and back whenever it is left and when the sheet is closed with OK.
// There is no private copy and no undo: what a page stored, a method chosen, a settings file
// loaded or a record cleared stays in the record when the sheet is then cancelled.
//
// The tabs are always General, Security, Output File Naming, How To Get Passwords and, fifth,
// the page of the current password method.

#include "core/settings/JobSettings.h"
#include "host/UiServices.h"

#include <memory>
#include <vector>

class QDialog;
class QTabWidget;

namespace tessaril {

class CPropertyPage;
class CPropertyPageGeneral;
class CPropertyPageSecurity;
class CPropertyPagePasswords;
class CPropPageByTextSearch;
class CPropPageMethod;
class CPropPageFilenameToPassword;
class CPropPageOutputFilename;
class CPropPageKeywordToPassword;

class SettingsSheet {
public:
    // The sheet uses `services` for every dialog, message and help call. Needs a QApplication.
    explicit SettingsSheet(UiServices& services);
    ~SettingsSheet();
    SettingsSheet(const SettingsSheet&) = delete;
    SettingsSheet& operator=(const SettingsSheet&) = delete;

    // The record the sheet edits; set by the command right after building the sheet.
    JobSettings* settings = nullptr;
    // The sheet's dialog while it is shown (objectName "SettingsSheet"), else null.
    QDialog* sheet = nullptr;

    UiServices& Services() const { return m_services; }

    // The eight pages; the sheet owns them, whether shown in a tab or not.
    CPropertyPageGeneral& GeneralPage() const { return *m_general; }
    CPropertyPageSecurity& SecurityPage() const { return *m_security; }
    CPropertyPagePasswords& PasswordsPage() const { return *m_passwords; }
    CPropPageByTextSearch& SearchPage() const { return *m_search; }
    CPropPageMethod& MethodPage() const { return *m_method; }
    CPropPageFilenameToPassword& FilenameTablePage() const { return *m_filename_table; }
    CPropPageOutputFilename& OutputNamingPage() const { return *m_output_naming; }
    CPropPageKeywordToPassword& KeywordTablePage() const { return *m_keyword_table; }

    // The pages in the sheet's tabs, in tab order; empty while no sheet is shown.
    std::vector<CPropertyPage*> TabPages() const;

private:
    friend bool ShowSettingsSheet(SettingsSheet& sheet);
    friend void SwitchMethodPage(SettingsSheet& sheet);
    class Dialog;

    UiServices& m_services;
    std::unique_ptr<CPropertyPageGeneral> m_general;
    std::unique_ptr<CPropertyPageSecurity> m_security;
    std::unique_ptr<CPropertyPagePasswords> m_passwords;
    std::unique_ptr<CPropPageByTextSearch> m_search;
    std::unique_ptr<CPropPageMethod> m_method;
    std::unique_ptr<CPropPageFilenameToPassword> m_filename_table;
    std::unique_ptr<CPropPageOutputFilename> m_output_naming;
    std::unique_ptr<CPropPageKeywordToPassword> m_keyword_table;
    Dialog* m_dialog = nullptr;
};

// Shows the sheet modally (QDialog::exec) over `sheet.settings` with the General page current;
// true when closed with OK.
bool ShowSettingsSheet(SettingsSheet& sheet);

// Makes the fifth tab the page of the current password method: Generate Passwords for
// AutoGenerate, Filename-to-Password Table, Passwords By Search or Keyword-to-Password Method.
// Any other method leaves the tabs as they are. Nothing when no settings or no sheet is shown.
void SwitchMethodPage(SettingsSheet& sheet);

} // namespace tessaril
