// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageByTextSearch.h"

#include "CDlgPageArea.h"
#include "CDlgSelectFromLibrary.h"
#include "MethodPageHelpers.h"
#include "search/SearchArea.h"
#include "util/StringUtil.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace tessaril {

using method_page::ToQString;

namespace {

// The spin boxes' upper bound. LoadControls also uses it to avoid adding one past the end of the
// int range.
constexpr int kMaxInt = std::numeric_limits<int>::max();

QPushButton* NewButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QSpinBox* NewPageBox(const char* name, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The boxes hold 1-based page numbers, so they can never show zero or a negative value.
    box->setRange(1, kMaxInt);
    return box;
}

} // namespace

CPropPageByTextSearch::CPropPageByTextSearch(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Passwords By Search"), services, parent) {
    setObjectName(QStringLiteral("CPropPageByTextSearch"));
    // The groups create every control. Tab order and signals come after them because both refer to
    // those controls.
    QGroupBox* info_box = BuildInformationGroup();
    QGroupBox* settings_box = BuildSettingsGroup();
    ArrangeTabOrder();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info_box);
    layout->addWidget(settings_box);
    layout->addStretch(1);

    ConnectSignals();
}

QGroupBox* CPropPageByTextSearch::BuildInformationGroup() {
    auto* info_box = new QGroupBox(QStringLiteral("Information"), this);
    auto* info_text =
        new QLabel(QStringLiteral("Use regular expressions pattern matching syntax to "
                                  "find and extract text from each document for use "
                                  "as a password."),
                   info_box);
    info_text->setWordWrap(true);
    m_learn_more = NewButton(QStringLiteral("Learn More"), "LearnMore", info_box);
    auto* info_layout = new QHBoxLayout(info_box);
    info_layout->addWidget(method_page::NewInfoIcon(info_box), 0, Qt::AlignTop);
    info_layout->addWidget(info_text, 1);
    info_layout->addWidget(m_learn_more, 0, Qt::AlignTop);
    return info_box;
}

QGroupBox* CPropPageByTextSearch::BuildSettingsGroup() {
    auto* settings_box = new QGroupBox(QStringLiteral("Settings"), this);
    // Controls are created before LayOutSettings places them. BuildExamples also creates
    // m_regex_help, which LayOutSettings uses.
    CreatePatternControls(settings_box);
    QGridLayout* examples = BuildExamples(settings_box);
    CreatePageAndAreaControls(settings_box);
    LayOutSettings(settings_box, examples);
    return settings_box;
}

void CPropPageByTextSearch::CreatePatternControls(QGroupBox* settings_box) {
    m_pattern = new QLineEdit(settings_box);
    m_pattern->setObjectName(QStringLiteral("Pattern"));
    m_pick = NewButton(QStringLiteral("Pick From Library..."), "PickFromLibrary", settings_box);
    m_use_format = new QCheckBox(QStringLiteral("Use custom format:"), settings_box);
    m_use_format->setObjectName(QStringLiteral("UseCustomFormat"));
    m_format = new QLineEdit(settings_box);
    m_format->setObjectName(QStringLiteral("Format"));
    // A small button beside the box it explains.
    m_format_help = new QToolButton(settings_box);
    m_format_help->setObjectName(QStringLiteral("FormatHelp"));
    m_format_help->setText(QStringLiteral("?..."));
    m_format_help->setAccessibleName(QStringLiteral("Help on custom formats"));
    // The box is named by its check box (screen readers would read the group's title).
    m_format->setAccessibleName(QStringLiteral("Custom format"));
}

QGridLayout* CPropPageByTextSearch::BuildExamples(QGroupBox* settings_box) {
    auto* examples = new QGridLayout;
    examples->setHorizontalSpacing(24);
    const char* const example_lines[] = {
        "\\d  - any digit",
        "\\w  - any digit or letter",
        "\\s  - space or new line character",
        "[A-Z]  - any letter from A to Z",
        "\\d{5}  - exactly 5 digits",
        "\\w+  - one or more digits or letters",
    };
    // Six examples in three rows and two columns: i%3 picks the row and i/3 the column. For
    // example, i=4 goes to row 1, column 1.
    for (int i = 0; i < 6; ++i) {
        examples->addWidget(new QLabel(QString::fromLatin1(example_lines[i]), settings_box), i % 3,
                            i / 3);
    }
    // The empty third column takes all spare width, so the two example columns stay at their
    // natural width on the left.
    examples->setColumnStretch(2, 1);
    m_regex_help = NewButton(QStringLiteral("Learn more about text pattern matching"), "RegexHelp",
                             settings_box);
    return examples;
}

void CPropPageByTextSearch::CreatePageAndAreaControls(QGroupBox* settings_box) {
    m_all_pages = new QCheckBox(QStringLiteral("Search all pages of the document"), settings_box);
    m_all_pages->setObjectName(QStringLiteral("AllPages"));
    m_first_page = NewPageBox("FirstPage", settings_box);
    m_last_page = NewPageBox("LastPage", settings_box);

    m_use_area = new QCheckBox(QStringLiteral("Search only inside specifc area"), settings_box);
    m_use_area->setObjectName(QStringLiteral("UseArea"));
    m_define_area = NewButton(QStringLiteral("Define Search Area..."), "DefineArea", settings_box);
    m_area_text = new QLabel(settings_box);
    m_area_text->setObjectName(QStringLiteral("AreaDescription"));
    m_area_text->setWordWrap(true);
    // The description comes and goes with the check box without moving the rest of the page.
    QSizePolicy keep = m_area_text->sizePolicy();
    // The label keeps its space while hidden, so ticking the area box does not shift the controls
    // below.
    keep.setRetainSizeWhenHidden(true);
    m_area_text->setSizePolicy(keep);
}

void CPropPageByTextSearch::LayOutSettings(QGroupBox* settings_box, QGridLayout* examples) {
    // Three columns. `row` counts up as each line is placed, so inserting a line shifts everything
    // after it.
    auto* grid = new QGridLayout(settings_box);
    int row = 0;
    // Each field is named by its label, not by the group's title.
    auto* pattern_label = new QLabel(QStringLiteral("Text pattern to search for:"), settings_box);
    pattern_label->setBuddy(m_pattern);
    grid->addWidget(pattern_label, row++, 0, 1, 3);
    grid->addWidget(m_pattern, row, 0, 1, 2);
    grid->addWidget(m_pick, row++, 2);
    grid->addWidget(m_use_format, row, 0);
    grid->addWidget(m_format, row, 1);
    grid->addWidget(m_format_help, row++, 2, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Keyword examples:"), settings_box), row++, 0, 1, 3);
    grid->addLayout(examples, row++, 0, 1, 3);
    grid->addWidget(m_regex_help, row++, 0, 1, 3, Qt::AlignLeft);
    // An empty 6-pixel row separates the examples from the page and area settings.
    grid->setRowMinimumHeight(row++, 6);
    grid->addLayout(LayOutPageRange(settings_box), row++, 0, 1, 3);

    auto* area = new QHBoxLayout;
    area->addWidget(m_use_area);
    area->addSpacing(12);
    area->addWidget(m_define_area);
    area->addStretch(1);
    grid->addLayout(area, row++, 0, 1, 3);
    grid->addWidget(m_area_text, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
}

QHBoxLayout* CPropPageByTextSearch::LayOutPageRange(QGroupBox* settings_box) {
    auto* pages = new QHBoxLayout;
    pages->addWidget(m_all_pages);
    pages->addSpacing(12);
    auto* first_label = new QLabel(QStringLiteral("First page:"), settings_box);
    first_label->setBuddy(m_first_page);
    auto* last_label = new QLabel(QStringLiteral("Last page:"), settings_box);
    last_label->setBuddy(m_last_page);
    pages->addWidget(first_label);
    pages->addWidget(m_first_page);
    pages->addSpacing(6);
    pages->addWidget(last_label);
    pages->addWidget(m_last_page);
    pages->addStretch(1);
    return pages;
}

void CPropPageByTextSearch::ArrangeTabOrder() {
    // The settings first, in reading order; the general help last.
    method_page::SetTabOrder({m_pattern, m_pick, m_use_format, m_format, m_format_help,
                              m_regex_help, m_all_pages, m_first_page, m_last_page, m_use_area,
                              m_define_area, m_learn_more});
}

// The check boxes use `clicked`, which fires only for the user. setChecked in LoadControls does
// not trigger it, which is why LoadControls calls UpdateControlStates itself.
void CPropPageByTextSearch::ConnectSignals() {
    connect(m_learn_more, &QPushButton::clicked, this,
            [this] { Services().ShowHelp("UsingTextPatterns.htm"); });
    connect(m_format_help, &QToolButton::clicked, this,
            [this] { Services().ShowHelp("UseCustomFormat.htm"); });
    connect(m_regex_help, &QPushButton::clicked, this,
            [this] { Services().ShowHelp("RegularExpressions.htm"); });
    connect(m_pick, &QPushButton::clicked, this, [this] { OnPickFromLibrary(); });
    connect(m_define_area, &QPushButton::clicked, this, [this] { OnDefineSearchArea(); });
    for (QCheckBox* box : {m_use_format, m_all_pages, m_use_area}) {
        connect(box, &QCheckBox::clicked, this, [this] { UpdateControlStates(); });
    }
}

// Controls are loaded when the page is created and again on each activation, so changes made
// elsewhere are shown.
void CPropPageByTextSearch::OnInitDialog() {
    LoadControls();
}

void CPropPageByTextSearch::OnSetActive() {
    LoadControls();
}

// Always lets the page be left, after saving what is shown.
bool CPropPageByTextSearch::OnKillActive() {
    StoreControls();
    return true;
}

void CPropPageByTextSearch::OnOK() {
    StoreControls();
}

// Without settings, the controls keep their state and m_shown stays false. StoreControls then
// writes nothing.
void CPropPageByTextSearch::LoadControls() {
    if (const JobSettings* settings = Settings()) {
        const SecuritySettings& security = settings->Security;
        m_pattern->setText(ToQString(security.SearchRegex));
        // The format is trimmed, and its check box is ticked only when something is left.
        const std::string_view format = Trim(security.SearchRegexFormat);
        m_format->setText(ToQString(format));
        m_use_format->setChecked(!format.empty());

        // Stored pages are zero-based. A negative last page means all pages. Example: stored 0 and
        // 4 show as 1 and 5 with the box unticked; a last page of -1 ticks the box and shows 1.
        const int first = security.FirstPageToSearch;
        const int last = security.LastPageToSearch;
        m_all_pages->setChecked(last < 0);
        // A negative first page, or one at kMaxInt where adding one would overflow, is shown as
        // page 1.
        m_first_page->setValue(first < 0 || first == kMaxInt ? 1 : first + 1);
        // A last page at the very end of the number range is shown as that end.
        m_last_page->setValue(last < 0 ? 1 : (last == kMaxInt ? kMaxInt : last + 1));

        const FixedRect& area = security.ExtractionArea;
        // An area counts only when it is defined and not empty. Otherwise m_area is reset to a
        // default FixedRect.
        const bool has_area = !area.IsUndefined() && !area.IsEmpty();
        m_use_area->setChecked(has_area);
        m_area = has_area ? area : FixedRect{};
        // From here on, StoreControls may write the controls back.
        m_shown = true;
    }
    UpdateControlStates();
}

void CPropPageByTextSearch::StoreControls() {
    JobSettings* settings = Settings();
    if (!settings || !m_shown) {
        return;
    }
    SecuritySettings& security = settings->Security;
    security.SearchRegex = m_pattern->text().toStdString();
    // With the box unticked, an empty format is stored, even if text remains in the box.
    security.SearchRegexFormat =
        m_use_format->isChecked() ? m_format->text().toStdString() : std::string();
    // All pages is stored as first 0 and last -1, the form LoadControls reads back as ticked.
    if (m_all_pages->isChecked()) {
        security.FirstPageToSearch = 0;
        security.LastPageToSearch = -1;
    } else {
        // Box values are one-based and at least 1, so a box showing 5 stores page 4.
        security.FirstPageToSearch = m_first_page->value() > 0 ? m_first_page->value() - 1 : 0;
        security.LastPageToSearch = m_last_page->value() > 0 ? m_last_page->value() - 1 : 0;
    }
    // Unticked stores kNoSearchArea. m_area itself is kept, so ticking the box again in the same
    // session brings the area back.
    security.ExtractionArea = m_use_area->isChecked() ? m_area : kNoSearchArea;
}

void CPropPageByTextSearch::UpdateControlStates() {
    m_format->setEnabled(m_use_format->isChecked());
    m_first_page->setEnabled(!m_all_pages->isChecked());
    m_last_page->setEnabled(!m_all_pages->isChecked());
    m_define_area->setEnabled(m_use_area->isChecked());
    m_area_text->setVisible(m_use_area->isChecked());
    // The description is refreshed even while hidden, so it is current as soon as the area box is
    // ticked.
    m_area_text->setText(ToQString(DescribeSearchArea(m_area, Services().App())));
}

void CPropPageByTextSearch::OnPickFromLibrary() {
    CDlgSelectFromLibrary dialog(Services(), this);
    if (dialog.exec() == QDialog::Accepted) {
        // Only the search pattern is replaced; the custom format is left as it is. Cancel changes
        // nothing.
        m_pattern->setText(ToQString(dialog.ChosenPattern()));
    }
}

void CPropPageByTextSearch::OnDefineSearchArea() {
    // The dialog starts from the page's current area and returns a new one only on OK. The
    // description is then redrawn from it.
    CDlgSpecifyPageArea dialog(Services(), m_area, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_area = dialog.Area();
        UpdateControlStates();
    }
}

} // namespace tessaril
