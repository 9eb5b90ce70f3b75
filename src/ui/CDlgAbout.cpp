// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/CDlgAbout.h"

#include "util/BuildVersion.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaril {

namespace {

// The label is parented, so Qt deletes it with `parent`. It is word-wrapped so long lines break
// instead of widening the dialog.
QLabel* CentredText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgAbout"));
    setWindowTitle(QStringLiteral("About Tessaril Plug-in"));
    setModal(true);

    m_group = new QGroupBox(QStringLiteral("About Tessaril Plug-in"), this);
    auto* inside = new QVBoxLayout(m_group);
    inside->addWidget(CentredText(QString::fromLatin1(kAboutHostLine), m_group));
    // Placeholder text, replaced by the build's version line at the end of the constructor. The
    // object name lets the label be found by name.
    m_version = CentredText(QStringLiteral("Version 1.7"), m_group);
    m_version->setObjectName(QStringLiteral("VersionLine"));
    inside->addWidget(m_version);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CentredText(
        QStringLiteral(
            "Automatically secure batches of PDF documents with random generated passwords."),
        this));
    layout->addWidget(m_group);
    // The licence label is selectable with the mouse so its text can be copied.
    auto* licence = CentredText(QString::fromStdString(LicenceText()), this);
    licence->setObjectName(QStringLiteral("Licence"));
    licence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(licence);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    // The template's texts are placeholders: the group's title and the version of this build.
    m_group->setTitle(QStringLiteral("Tessaril Plug-in"));
    m_version->setText(QString::fromStdString(tessaril::VersionLine()));
}

// Reads the label back, so it returns whatever the constructor last put there: the build's version
// line.
QString CDlgAbout::VersionLine() const {
    return m_version->text();
}

} // namespace tessaril
