// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Security" page: which passwords a document gets, its printing, editing and copying
// permissions, the fixed permissions password and the encryption method.

#include "CPropertyPage.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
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
    // The constructor's steps, in the order the widgets are made.
    QGroupBox* BuildSecurityGroup();
    // The permissions password, the permissions and copying, indented under their check box.
    QGridLayout* BuildPermissionsGrid(QGroupBox* box);
    // The permissions password box with "Show" and the help button.
    QHBoxLayout* BuildPasswordRow(QGroupBox* box);
    QHBoxLayout* BuildEncryptionRow(QGroupBox* box);
    void ConnectSignals();
    void ArrangeTabOrder();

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
