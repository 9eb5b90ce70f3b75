// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The settings page "Keyword-to-Password Method": the keyword-to-password table as text, one
// "keyword, password" line per entry, typed, pasted or loaded from a file; or, with the dynamic
// option, a CSV file read afresh by every batch. The page shows the stored table each time it
// becomes active; when it is left and on OK the table is emptied and, without the dynamic option,
// read back from the text.

#include "CPropertyPage.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessaril {

class CPropPageKeywordToPassword : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageKeywordToPassword(UiServices& services, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    // The path, the dynamic option and the table text from the record (nothing when no record
    // is set), then the control states.
    void LoadControls();
    // The dynamic option into the record; the table emptied and, with the option off, read from
    // the text (nothing when no record is set).
    void StoreControls();

    // The table text as the page holds it, lines separated by CR.
    std::u16string TableText() const;
    // What the path box shows for a CSV path: the path when the file exists, else
    // "FILE IS MISSING: " and the path.
    static std::u16string PathBoxText(const std::u16string& csv_path);

    // "Browse...": the chosen CSV file becomes the record's dynamic-load file at once.
    void OnBrowse();
    // "Load From File...": the chosen file's lines are added to the text.
    void OnLoadFromFile();
    // "Paste": the clipboard's text is added on a new line.
    void OnPaste();
    // "Save To File...": the text is written to the chosen file (UTF-8 with a byte-order mark).
    void OnSaveToFile();

private:
    void SetTableText(const std::u16string& text);
    // Path box and "Browse..." with the dynamic option, the table and its buttons without it.
    void UpdateControlStates();

    QPlainTextEdit* m_table = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_save = nullptr;
    QCheckBox* m_dynamic = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    // Set once the controls show a record: storing controls that never did would wipe it.
    bool m_shown = false;
};

} // namespace tessaril
