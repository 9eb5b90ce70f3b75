// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Security" page: which passwords a document gets, its printing, editing and copying
// permissions, the fixed permissions password and the encryption method.

#include "ui/CPropertyPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaril {

class CPropertyPageSecurity : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropertyPageSecurity(UiServices& services, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    void LoadControls();
    void StoreControls();

private:
    // The permission controls and the permissions password count only when the documents get a
    // permissions password.
    void ApplyEnableRule();

    QCheckBox* m_open_password;
    QCheckBox* m_permission_password;
    QLabel* m_password_label;
    QLineEdit* m_perm_password;
    QCheckBox* m_show_password;
    QLabel* m_password_note;
    QPushButton* m_help;
    QLabel* m_printing_label;
    QComboBox* m_printing;
    QLabel* m_editing_label;
    QComboBox* m_editing;
    QCheckBox* m_copy;
    QComboBox* m_encryption;
};

} // namespace tessaril
