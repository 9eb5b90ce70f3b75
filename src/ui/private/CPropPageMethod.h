// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "How To Get Passwords" page: the choice of the password method. Choosing a method (with
// the mouse, the keyboard or a screen reader) takes effect in the record at once and puts that
// method's page into the sheet's fifth tab.

#include "CPropertyPage.h"

class QButtonGroup;
class QRadioButton;

namespace tessaril {

class SettingsSheet;

class CPropPageMethod : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageMethod(UiServices& services, QWidget* parent = nullptr);

    // The sheet whose fifth tab follows the method; null until the sheet sets it.
    void SetSheet(SettingsSheet* sheet) { m_sheet = sheet; }

    void OnInitDialog() override;
    void OnSetActive() override;

    // The radio button shown for a method: AutoGenerate, TextSearch and KeywordTable have their
    // own, every other value (FilenameTable included) shows the filename table's.
    QRadioButton* ButtonFor(int method) const;

private:
    void SelectMethodButton();
    void OnMethodChosen(int method);

    SettingsSheet* m_sheet = nullptr;
    QButtonGroup* m_group;
    bool m_showing_method = false; // set while the page checks the button of the stored method
};

} // namespace tessaril
