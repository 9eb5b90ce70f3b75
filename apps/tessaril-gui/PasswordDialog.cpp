// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessaril {

// `name` fills the prompt, and `wrong` decides whether the warning line is shown.
PasswordDialog::PasswordDialog(const QString& name, bool wrong, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(QStringLiteral("Password"));

    // Shown only after a failed password, and set in bold so it stands out above the prompt.
    m_wrong = new QLabel(QStringLiteral("The password is wrong. Try again."), this);
    m_wrong->setObjectName(QStringLiteral("WrongPassword"));
    m_wrong->setVisible(wrong);
    QFont bold = m_wrong->font();
    bold.setBold(true);
    m_wrong->setFont(bold);

    m_prompt = new QLabel(
        QStringLiteral("\u201C%1\u201D is protected. Enter its password to open it:").arg(name),
        this);
    m_prompt->setObjectName(QStringLiteral("Prompt"));
    m_prompt->setWordWrap(true);
    // Plain text, so a file name is shown as it stands and never read as markup.
    m_prompt->setTextFormat(Qt::PlainText);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(QStringLiteral("Password"));
    m_prompt->setBuddy(m_password);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* open = m_buttons->button(QDialogButtonBox::Ok);
    open->setText(QStringLiteral("&Open"));
    // Open starts disabled and is enabled only while the field holds text, so an empty password
    // cannot be submitted; OpenDocument has already tried the empty one before asking.
    open->setEnabled(false);
    connect(m_password, &QLineEdit::textChanged, this,
            [open](const QString& text) { open->setEnabled(!text.isEmpty()); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* icon = new QLabel(this);
    // The question icon is sized like a message-box icon in the current style.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->addWidget(m_wrong);
    text->addWidget(m_prompt);
    text->addWidget(m_password);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // Stretch factor 1 gives the text column all the spare width and leaves the icon at its own
    // size.
    row->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_buttons);
    setMinimumWidth(480);
    // Focus starts in the password field so the person can type at once.
    m_password->setFocus();
}

QString PasswordDialog::Password() const {
    // Returned as typed; OpenDocument converts it to std::string for the renderer.
    return m_password->text();
}

} // namespace tessaril
