// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageMethod.h"

#include "ui/SettingsSheet.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <iterator>

namespace tessaril {

namespace {

struct MethodChoice {
    int method;
    const char* name;
    const char* text;
    const char* description;
};

// In the order shown.
const MethodChoice kChoices[] = {
    {FilenameTable, "MethodFilenameTable", "Use filename-to-password mapping table",
     "Create a custom filename-to-password correspondence table. Use this method if input "
     "documents have a known filenaming scheme. "},
    {TextSearch, "MethodTextSearch", "Search each document for a password",
     "Search each input document for a user-specified text pattern and use it as a password to "
     "secure the file. For example, secure documents with a social security number or an account "
     "number."},
    {KeywordTable, "MethodKeywordTable", "Use keyword-to-password mapping table",
     "Use a custom keyword-to-password correspondence table. For example, associate account "
     "numbers or user IDs with specific passwords. "},
    {AutoGenerate, "MethodAutoGenerate", "Automatically generate unique passwords",
     "Generate random high-strength passwords for the maximum level of document security. "
     "Passwords are unique and hard to guess. "},
};
static_assert(std::size(kChoices) == kPasswordMethodChoices.meanings.size(),
              "one button for each password method");

} // namespace

CPropPageMethod::CPropPageMethod(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("How To Get Passwords"), services, parent) {
    setObjectName(QStringLiteral("MethodPage"));
    auto* page = new QVBoxLayout(this);
    page->addWidget(NewInformationBox(QStringLiteral(
        "Specify what method you want to use for creating passwords for each input PDF "
        "document.")));

    auto* box = new QGroupBox(QStringLiteral("Specify Password Generation Method"), this);
    auto* layout = new QVBoxLayout(box);
    m_group = new QButtonGroup(this);
    // The descriptions line up under the button's text, past the radio indicator.
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
                       style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
    for (const MethodChoice& choice : kChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(choice.text), box);
        button->setObjectName(QString::fromUtf8(choice.name));
        m_group->addButton(button, choice.method);
        auto* description = new QLabel(QString::fromUtf8(choice.description), box);
        description->setWordWrap(true);
        description->setContentsMargins(indent, 0, 0, 0);
        layout->addWidget(button);
        layout->addWidget(description);
        layout->addSpacing(description->fontMetrics().height() / 2);
    }
    page->addWidget(box);
    page->addStretch(1);

    // The method follows the buttons' state, however it changed: a click, the arrow keys or
    // space, or a screen reader's toggle. A click on the button that is already checked (one
    // shown for a method it stands in for) chooses its method as well.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int method, bool checked) {
        if (checked && !m_showing_method) {
            OnMethodChosen(method);
        }
    });
    connect(m_group, &QButtonGroup::idClicked, this, [this](int method) {
        if (const JobSettings* settings = Settings(); settings && settings->Method != method) {
            OnMethodChosen(method);
        }
    });
}

void CPropPageMethod::OnInitDialog() {
    // The four choices stand out in bold; their descriptions keep the normal font.
    for (QAbstractButton* button : m_group->buttons()) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    SelectMethodButton();
}

void CPropPageMethod::OnSetActive() {
    SelectMethodButton();
}

QRadioButton* CPropPageMethod::ButtonFor(int method) const {
    switch (method) {
    case AutoGenerate:
    case TextSearch:
    case KeywordTable:
        return static_cast<QRadioButton*>(m_group->button(method));
    default:
        return static_cast<QRadioButton*>(m_group->button(FilenameTable));
    }
}

void CPropPageMethod::SelectMethodButton() {
    // Showing the method is no choice: an unknown method stays as it is until one is chosen.
    if (const JobSettings* settings = Settings()) {
        m_showing_method = true;
        ButtonFor(settings->Method)->setChecked(true);
        m_showing_method = false;
    }
}

void CPropPageMethod::OnMethodChosen(int method) {
    JobSettings* settings = Settings();
    if (!settings) {
        return;
    }
    settings->Method = method;
    if (m_sheet) {
        SwitchMethodPage(*m_sheet);
    }
}

} // namespace tessaril
