// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "General" page: where the secured copies and the password log go, the output options, how
// the commands ask for their input, and saving, loading and clearing the settings.

#include "CPropertyPage.h"

#include <string>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace tessaril {

class SettingsSheet;

class CPropertyPageGeneral : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropertyPageGeneral(UiServices& services, QWidget* parent = nullptr);

    // The sheet whose fifth tab follows the method; null until the sheet sets it.
    void SetSheet(SettingsSheet* sheet) { m_sheet = sheet; }

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    // Record to controls (nothing with the record while none is set), then the fifth tab.
    void LoadControls();
    // Controls to record (nothing while none is set).
    void StoreControls();

    // The buttons' actions; the buttons call them, tests may too.
    void OnBrowseOutputFolder();
    void OnBrowsePasswordFile();
    void OnOpenPasswordLog();
    void OnSaveSettings();
    void OnLoadSettings();
    void OnClearSettings();
    void OnHelp();

private:
    // The constructor's steps, in the order the widgets are made.
    QGroupBox* BuildOutputGroup();
    // Rows 0-3 of the output grid: the two paths with their Browse buttons.
    void AddPathRows(QGroupBox* output, QGridLayout& grid);
    // Rows 4-6: the output options and "Open Password Log...".
    void AddOptionRows(QGroupBox* output, QGridLayout& grid);
    QHBoxLayout* BuildInputRow(QGroupBox* output);
    QHBoxLayout* BuildSettingsButtons();
    void ConnectSignals();
    void ArrangeTabOrder();

    // Sets the paths the page holds and shows them.
    void SetOutputFolder(std::string folder);
    void SetPasswordFile(std::string file);

    SettingsSheet* m_sheet = nullptr;
    // The two paths as bytes: the edits only show them (a file name need not be valid UTF-8,
    // and showing it must not change what is stored).
    std::string m_output_folder_path;
    std::string m_password_file_path;
    QLineEdit* m_output_folder;
    QPushButton* m_browse_folder;
    QLineEdit* m_password_file;
    QPushButton* m_browse_file;
    QCheckBox* m_do_not_overwrite;
    QCheckBox* m_append_passwords;
    QPushButton* m_open_log;
    QCheckBox* m_sub_folders;
    QComboBox* m_input_type;
    QPushButton* m_save;
    QPushButton* m_load;
    QPushButton* m_clear;
    QPushButton* m_help;
};

} // namespace tessaril
