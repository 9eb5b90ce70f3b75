// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropertyPageGeneral.h"

#include "core/settings/SettingsPersistence.h"
#include "ui/SettingsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>
#include <utility>

namespace tessaril {

namespace {

// Filter text for both the Save and Load settings dialogs, written as label|pattern pairs and
// ended by "||", so the two dialogs offer the same file type.
const char* const kSettingsFilter =
    "Tessaril Settings File (*.tessaril)|*.tessaril; *.tessaril|All Files (*.*)|*.*||";
// Filter for the password output file: CSV and XML, plus any file, in the same label|pattern form.
const char* const kPasswordFileFilter =
    "CSV Password Output File (*.csv)|*.csv; *.csv|XML Password Output File (*.xml)|*.xml; "
    "*.xml|All Files (*.*)|*.*||";

// Turns a UTF-8 std::string held in the settings into text for the widgets.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The folder that holds `path`; empty for a path without one.
std::string FolderOf(const std::string& path) {
    // For example, "/data/pw/list.csv" gives "/data/pw", while a bare "list.csv" gives an empty
    // string.
    return std::filesystem::path(path).parent_path().string();
}

// Buttons made here are not auto-default, so a button that takes focus inside a dialog does not
// become the one that Enter presses.
QPushButton* NewButton(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

// Check boxes get an object name, as buttons do, so each control can be found by name.
QCheckBox* NewCheck(const char* text, const char* name, QWidget* parent) {
    auto* check = new QCheckBox(QString::fromUtf8(text), parent);
    check->setObjectName(QString::fromUtf8(name));
    return check;
}

// A path shown for reading only: the Browse buttons alone change it.
QLineEdit* NewPathField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    // The width is measured in 48 'x' widths of the field's own font, so it scales with the font
    // rather than with a fixed pixel count.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    return edit;
}

} // namespace

// The Build methods create every member widget. ConnectSignals and ArrangeTabOrder dereference
// those members, so they must run after the widgets are built.
CPropertyPageGeneral::CPropertyPageGeneral(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("General"), services, parent) {
    setObjectName(QStringLiteral("GeneralPage"));
    auto* page = new QVBoxLayout(this);
    page->addWidget(NewInformationBox(QStringLiteral(
        "Add individually generated passwords to the multiple PDF documents at once. All "
        "generated passwords are saved into output text file for the further processing. Make "
        "sure that password file is properly secured or disposed after use.")));
    page->addWidget(BuildOutputGroup());
    page->addLayout(BuildSettingsButtons());
    page->addStretch(1);

    ConnectSignals();
    ArrangeTabOrder();
}

// Grid rows 0–3 hold the two labelled path rows, rows 4–6 the options and row 7 the input row
// across both columns. Column 0 stretches, so the path fields widen while the buttons in column 1
// keep their size.
QGroupBox* CPropertyPageGeneral::BuildOutputGroup() {
    auto* output = new QGroupBox(QStringLiteral("Output Settings"), this);
    auto* grid = new QGridLayout(output);
    AddPathRows(output, *grid);
    AddOptionRows(output, *grid);
    grid->addLayout(BuildInputRow(output), 7, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    return output;
}

// Each label spans both columns above its field. The field sits in column 0 and its Browse button
// in column 1 beside it.
void CPropertyPageGeneral::AddPathRows(QGroupBox* output, QGridLayout& grid) {
    // Each field is named by the label above it (screen readers read the buddy's text).
    auto* folder_label =
        new QLabel(QStringLiteral("Save secured documents into this output folder:"), output);
    grid.addWidget(folder_label, 0, 0, 1, 2);
    m_output_folder = NewPathField("OutputFolder", output);
    folder_label->setBuddy(m_output_folder);
    m_browse_folder = NewButton("Browse...", "BrowseOutputFolder", output);
    m_browse_folder->setAccessibleName(QStringLiteral("Browse for the output folder"));
    grid.addWidget(m_output_folder, 1, 0);
    grid.addWidget(m_browse_folder, 1, 1);
    auto* file_label =
        new QLabel(QStringLiteral("Save document passwords into this text file:"), output);
    grid.addWidget(file_label, 2, 0, 1, 2);
    m_password_file = NewPathField("PasswordFile", output);
    file_label->setBuddy(m_password_file);
    m_browse_file = NewButton("Browse...", "BrowsePasswordFile", output);
    m_browse_file->setAccessibleName(QStringLiteral("Browse for the password file"));
    grid.addWidget(m_password_file, 3, 0);
    grid.addWidget(m_browse_file, 3, 1);
}

// Row 5 pairs the append option with the button that opens the log it appends to; the other two
// options span the full width.
void CPropertyPageGeneral::AddOptionRows(QGroupBox* output, QGridLayout& grid) {
    m_do_not_overwrite = NewCheck("Do not overwrite existing PDF files", "DoNotOverwrite", output);
    grid.addWidget(m_do_not_overwrite, 4, 0, 1, 2);
    m_append_passwords = NewCheck("Append passwords to the existing password log (if present)",
                                  "AppendPasswords", output);
    m_open_log = NewButton("Open Password Log...", "OpenPasswordLog", output);
    grid.addWidget(m_append_passwords, 5, 0);
    grid.addWidget(m_open_log, 5, 1);
    m_sub_folders = NewCheck("Process sub-folders", "UseSubFolders", output);
    grid.addWidget(m_sub_folders, 6, 0, 1, 2);
}

// The row is returned as a bare layout for BuildOutputGroup to place in grid row 7. The combo box
// stays empty until OnInitDialog adds items.
QHBoxLayout* CPropertyPageGeneral::BuildInputRow(QGroupBox* output) {
    auto* input_row = new QHBoxLayout;
    auto* input_label = new QLabel(QStringLiteral("Prompt for input:"), output);
    m_input_type = new QComboBox(output);
    m_input_type->setObjectName(QStringLiteral("InputType"));
    // Items arrive when the page opens, after the list was first laid out.
    m_input_type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    input_label->setBuddy(m_input_type);
    input_row->addWidget(input_label);
    input_row->addWidget(m_input_type);
    input_row->addStretch(1);
    return input_row;
}

// The stretch before Help pushes it to the right edge, apart from the three settings buttons on
// the left.
QHBoxLayout* CPropertyPageGeneral::BuildSettingsButtons() {
    auto* buttons = new QHBoxLayout;
    m_save = NewButton("Save Settings...", "SaveSettings", this);
    m_load = NewButton("Load Settings...", "LoadSettings", this);
    m_clear = NewButton("Clear Settings", "ClearSettings", this);
    m_help = NewButton("Help...", "Help", this);
    buttons->addWidget(m_save);
    buttons->addWidget(m_load);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_help);
    return buttons;
}

// Each lambda uses this page as its context object, so the connection is dropped when the page is
// destroyed.
void CPropertyPageGeneral::ConnectSignals() {
    connect(m_browse_folder, &QPushButton::clicked, this, [this] { OnBrowseOutputFolder(); });
    connect(m_browse_file, &QPushButton::clicked, this, [this] { OnBrowsePasswordFile(); });
    connect(m_open_log, &QPushButton::clicked, this, [this] { OnOpenPasswordLog(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveSettings(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadSettings(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClearSettings(); });
    connect(m_help, &QPushButton::clicked, this, [this] { OnHelp(); });
}

// Each call puts its second widget right after its first, so the chain runs without gaps from the
// first path field to Help.
void CPropertyPageGeneral::ArrangeTabOrder() {
    // Top to bottom, left to right; the read-only paths take no focus stop of their own beyond
    // their place beside their Browse buttons.
    setTabOrder(m_output_folder, m_browse_folder);
    setTabOrder(m_browse_folder, m_password_file);
    setTabOrder(m_password_file, m_browse_file);
    setTabOrder(m_browse_file, m_do_not_overwrite);
    setTabOrder(m_do_not_overwrite, m_append_passwords);
    setTabOrder(m_append_passwords, m_open_log);
    setTabOrder(m_open_log, m_sub_folders);
    setTabOrder(m_sub_folders, m_input_type);
    setTabOrder(m_input_type, m_save);
    setTabOrder(m_save, m_load);
    setTabOrder(m_load, m_clear);
    setTabOrder(m_clear, m_help);
}

// Items are added before LoadControls, so SelectByData can find the stored InputType among them.
void CPropertyPageGeneral::OnInitDialog() {
    AddItem(*m_input_type, QStringLiteral("Individual Files"), IndividualFiles);
    AddItem(*m_input_type, QStringLiteral("Folder"), Folder);
    AddItem(*m_input_type, QStringLiteral("Current Document"), CurrentDocument);
    LoadControls();
}

// The controls are refreshed from the settings every time the page is shown, not only at the first
// opening.
void CPropertyPageGeneral::OnSetActive() {
    LoadControls();
}

// Leaving the page is never refused: the controls are copied into the settings, and nothing on
// this page is validated.
bool CPropertyPageGeneral::OnKillActive() {
    StoreControls();
    return true;
}

void CPropertyPageGeneral::OnOK() {
    StoreControls();
}

// The path setters fill both the shown field and the member that StoreControls reads. Without
// settings the controls keep what they show, but the sheet is still switched below.
void CPropertyPageGeneral::LoadControls() {
    if (JobSettings* settings = Settings()) {
        SetPasswordFile(settings->PasswordFile);
        SetOutputFolder(settings->OutputFolder);
        m_do_not_overwrite->setChecked(settings->DoNotOverwrite);
        m_sub_folders->setChecked(settings->UseSubFolders);
        m_append_passwords->setChecked(settings->AppendPasswords);
        SelectByData(*m_input_type, settings->InputType);
    }
    if (m_sheet) {
        SwitchMethodPage(*m_sheet);
    }
}

// The paths come from the members, not from the read-only fields' text; only SetOutputFolder and
// SetPasswordFile change those members.
void CPropertyPageGeneral::StoreControls() {
    JobSettings* settings = Settings();
    if (!settings) {
        return;
    }
    settings->PasswordFile = m_password_file_path;
    settings->OutputFolder = m_output_folder_path;
    settings->DoNotOverwrite = m_do_not_overwrite->isChecked();
    settings->UseSubFolders = m_sub_folders->isChecked();
    settings->AppendPasswords = m_append_passwords->isChecked();
    settings->InputType = SelectedData(*m_input_type, Folder);
}

// Cancelling leaves the folder unchanged. A chosen folder gets a trailing slash: "/home/u/out"
// becomes "/home/u/out/", and "/home/u/out/" stays as it is.
void CPropertyPageGeneral::OnBrowseOutputFolder() {
    const auto chosen = Services().App().ChooseFolder("Output folder", m_output_folder_path);
    if (!chosen) {
        return;
    }
    std::string folder = *chosen;
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    SetOutputFolder(std::move(folder));
}

// The dialog starts in the folder of the current password file; cancelling keeps the old path.
void CPropertyPageGeneral::OnBrowsePasswordFile() {
    FileDialogRequest request;
    request.title = "Save As";
    request.initial_name = "Passwords";
    request.filter = kPasswordFileFilter;
    request.folder = FolderOf(m_password_file_path);
    if (const auto chosen = Services().SaveFileName(request)) {
        SetPasswordFile(*chosen);
    }
}

// This opens the path stored in the settings. A file picked with Browse reaches the settings only
// after StoreControls runs, on leaving the page or on OK.
void CPropertyPageGeneral::OnOpenPasswordLog() {
    const JobSettings* settings = Settings();
    if (!settings) {
        return;
    }
    // The error_code overload of exists reports failure in `error` instead of throwing, and then
    // returns false, so a path that cannot be checked gets the alert.
    std::error_code error;
    if (!settings->PasswordFile.empty() && std::filesystem::exists(settings->PasswordFile, error)) {
        Services().OpenWithShell(settings->PasswordFile);
    } else {
        Services().App().Alert("Password file does not exist yet.");
    }
}

// StoreControls runs first so the saved file holds what the page shows. Without settings nothing
// is asked or saved.
void CPropertyPageGeneral::OnSaveSettings() {
    StoreControls();
    if (!Settings()) {
        return;
    }
    FileDialogRequest request;
    request.title = "Save As";
    request.default_extension = "tessaril";
    request.initial_name = "Tessaril Settings";
    request.filter = kSettingsFilter;
    // The dialog opens in the folder of the last settings file loaded or saved; that folder is
    // empty when SourceFile has no folder part.
    request.folder = FolderOf(Settings()->SourceFile);
    const auto chosen = Services().SaveFileName(request);
    if (!chosen) {
        return;
    }
    // When saving succeeds, SourceFile records the new file, so the next Save or Load dialog
    // starts in its folder.
    if (SaveSettingsFile(*Settings(), *chosen)) {
        Settings()->SourceFile = *chosen; // no secured copy may replace it
    } else {
        Services().App().Alert("Can't save settings to a file.");
    }
}

void CPropertyPageGeneral::OnLoadSettings() {
    // The question comes before anything else; declining leaves both the settings and the controls
    // untouched.
    if (!Services().App().Question("Do you want to remove current settings and load new settings "
                                   "from a file?\nIf yes, then press OK button to proceed.",
                                   false)) {
        return;
    }
    FileDialogRequest request;
    request.title = "Open";
    request.filter = kSettingsFilter;
    if (Settings()) {
        request.folder = FolderOf(Settings()->SourceFile);
    }
    const auto chosen = Services().OpenFileNames(request);
    // The settings are checked again after the dialog. A cancelled dialog, an empty selection or
    // missing settings ends here, and of several chosen files only the first is loaded.
    if (!chosen || chosen->empty() || !Settings()) {
        return;
    }
    SettingsFileProblems problems;
    // After a successful load the controls are refreshed. Problems gathered in keyword_table still
    // appear as a warning even though the load went through.
    if (LoadSettingsFile(*Settings(), chosen->front(), &problems)) {
        Settings()->SourceFile = chosen->front(); // no secured copy may replace it
        LoadControls();
        if (!problems.keyword_table.empty()) {
            Services().App().Warn(problems.keyword_table);
        }
    } else {
        Services().App().Alert("Error loading settings from the selected file.");
    }
}

// The user confirms first; the settings are then cleared and the controls reloaded so they show
// the cleared values.
void CPropertyPageGeneral::OnClearSettings() {
    if (!Services().App().Question("Do you want to clear the current settings?", false)) {
        return;
    }
    if (!Settings()) {
        return;
    }
    ClearSettings(*Settings());
    LoadControls();
}

// Keeps the path member and the read-only field in step; StoreControls reads only the member.
void CPropertyPageGeneral::SetOutputFolder(std::string folder) {
    m_output_folder_path = std::move(folder);
    m_output_folder->setText(Q(m_output_folder_path));
}

// Does the same as SetOutputFolder for the password file path.
void CPropertyPageGeneral::SetPasswordFile(std::string file) {
    m_password_file_path = std::move(file);
    m_password_file->setText(Q(m_password_file_path));
}

// Opens help with no page-specific topic, unlike the "?..." buttons on the other pages.
void CPropertyPageGeneral::OnHelp() {
    Services().ShowHelp("");
}

} // namespace tessaril
