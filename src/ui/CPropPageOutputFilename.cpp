// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageOutputFilename.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tessaril {

// Two boxes are laid out as "prefix + Original Filename + suffix .pdf", with the labels above
// them.
CPropPageOutputFilename::CPropPageOutputFilename(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Output File Naming"), services, parent) {
    setObjectName(QStringLiteral("OutputFilenamePage"));
    auto* page = new QVBoxLayout(this);
    page->addWidget(NewInformationBox(QStringLiteral(
        "Specify output file naming scheme. Add optional prefix and/or suffix to the "
        "original filename.")));

    auto* box = new QGroupBox(QStringLiteral("Output File Naming"), this);
    auto* grid = new QGridLayout(box);
    m_insert_before = new QLineEdit(box);
    m_insert_before->setObjectName(QStringLiteral("InsertBefore"));
    m_append_after = new QLineEdit(box);
    m_append_after->setObjectName(QStringLiteral("AppendAfter"));
    auto* before_label = new QLabel(QStringLiteral("Insert before:"), box);
    auto* after_label = new QLabel(QStringLiteral("Append after:"), box);
    before_label->setBuddy(m_insert_before);
    after_label->setBuddy(m_append_after);
    // prefix + Original Filename + suffix .pdf, read from left to right.
    grid->addWidget(before_label, 0, 0);
    grid->addWidget(after_label, 0, 2);
    grid->addWidget(m_insert_before, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("+ Original Filename +"), box), 1, 1);
    grid->addWidget(m_append_after, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral(".pdf"), box), 1, 3);
    // The two text columns share the spare width equally. The fixed-text columns keep their
    // natural size.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    page->addWidget(box);
    page->addStretch(1);
}

// Unlike the table pages, this page loads at initialisation as well as on every activation.
void CPropPageOutputFilename::OnInitDialog() {
    LoadControls();
}

void CPropPageOutputFilename::OnSetActive() {
    LoadControls();
}

// Always lets the user leave.
bool CPropPageOutputFilename::OnKillActive() {
    StoreControls();
    return true;
}

// Stores on OK too, so the last edits are kept.
void CPropPageOutputFilename::OnOK() {
    StoreControls();
}

// Without a record the boxes keep whatever they hold.
void CPropPageOutputFilename::LoadControls() {
    if (const JobSettings* settings = Settings()) {
        m_insert_before->setText(QString::fromStdString(settings->InsertBefore));
        m_append_after->setText(QString::fromStdString(settings->AppendAfter));
    }
}

// There is no shown-flag here: whenever a record exists, both strings are overwritten with the
// boxes' text, converted to UTF-8. Empty boxes store empty strings.
void CPropPageOutputFilename::StoreControls() {
    if (JobSettings* settings = Settings()) {
        settings->InsertBefore = m_insert_before->text().toStdString();
        settings->AppendAfter = m_append_after->text().toStdString();
    }
}

} // namespace tessaril
