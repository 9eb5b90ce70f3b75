// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The viewer's password prompt for a protected document, as other PDF viewers show it: the
// document's name, a masked entry, and after a password that did not open it a note saying so.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace tessaril {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // A prompt for the document named `name` (its file name); `wrong` shows the note that the
    // password entered before did not open it.
    PasswordDialog(const QString& name, bool wrong, QWidget* parent = nullptr);

    QString Password() const;

private:
    QLabel* m_prompt;
    QLabel* m_wrong;
    QLineEdit* m_password;
    QDialogButtonBox* m_buttons;
};

} // namespace tessaril
