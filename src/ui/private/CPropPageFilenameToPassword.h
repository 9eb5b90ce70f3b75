// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The settings page "Filename-to-Password Table": the filename-to-password table as text, one
// "name, password" line per entry, typed, pasted or loaded from a file. The page shows the stored
// table each time it becomes active and reads the text back into the table when it is left and
// on OK; loading, pasting and saving change only the text.

#include "CPropertyPage.h"

class QPlainTextEdit;
class QPushButton;

namespace tessaril {

class CPropPageFilenameToPassword : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageFilenameToPassword(UiServices& services, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    // The table text from FileMapping (nothing when no record is set).
    void LoadControls();
    // FileMapping read from the table text (nothing when no record is set).
    void StoreControls();

    // The text as the page holds it, lines ending in CR LF.
    std::string TableText() const;

    // "Load From File...": the chosen file's lines are added to the text.
    void OnLoadFromFile();
    // "Paste": the clipboard's text is added on a new line.
    void OnPaste();
    // "Save To File...": the text is written unchanged to the chosen file.
    void OnSaveToFile();

private:
    void SetTableText(const std::string& text);

    QPlainTextEdit* m_table = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_save = nullptr;
    // Set once the controls show a record: storing controls that never did would wipe it.
    bool m_shown = false;
};

} // namespace tessaril
