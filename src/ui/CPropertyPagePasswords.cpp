// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropertyPagePasswords.h"

#include "CUpDownEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace tessaril {

namespace {

// Bounds given to both length fields; StoreControls later puts the two values in order.
constexpr int kMinLength = 5;
constexpr int kMaxLength = 64;

// One entry of the password type list: the text shown and the generator type stored as that item's
// data.
struct TypeItem {
    const char* label;
    int type;
};

// In the order shown; the item data is the generator type.
const TypeItem kTypes[] = {
    {"Pronounceable FIPS-181 (Low Security)", Pronounceable},
    {"Pronounceable case-sensitive (Low Security)", PronounceableMixedCase},
    {"Letters and Digits (Medium Security)", LettersDigits},
    {"Letters, Digits and Symbols (High Security)", LettersDigitsSymbols},
    {"Custom Pattern", CustomPattern},
};
// Stops the build if the number of list items differs from the number of generator type choices.
static_assert(std::size(kTypes) == kGeneratorTypeChoices.meanings.size(),
              "one item for each generator type");

// Six lines shown under the pattern field, laid out three to a column by the loop in the
// constructor.
const char* const kPatternKey[] = {
    "A - Any letter, digit or symbol",
    "C - Upper or lower case ASCII character",
    "L - Lower case ASCII character",
    "U - Upper case character",
    "9 - Single digit 0-9",
    "S - Symbol character",
};

QLabel* NewLabel(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

// A grid of labelled rows: type, length, pattern and pattern key, then the look-alike option in
// row 4.
CPropertyPagePasswords::CPropertyPagePasswords(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Generate Passwords"), services, parent) {
    setObjectName(QStringLiteral("GeneratePage"));
    auto* page = new QVBoxLayout(this);
    page->addWidget(NewInformationBox(QStringLiteral(
        "Specify password generation settings using controls below. All passwords are randomly "
        "generated. Use at least 8 characters long passwords for high level of security. ")));

    auto* box = new QGroupBox(QStringLiteral("Password Generation"), this);
    auto* grid = new QGridLayout(box);

    auto* type_label = NewLabel("Password Type:", box);
    m_type = new QComboBox(box);
    m_type->setObjectName(QStringLiteral("PasswordType"));
    // Items arrive when the page opens, after the list was first laid out.
    m_type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    type_label->setBuddy(m_type);
    grid->addWidget(type_label, 0, 0);
    grid->addWidget(m_type, 0, 1, Qt::AlignLeft);

    auto* length_row = new QHBoxLayout;
    // Both fields take the same bounds. Nothing here keeps Min at or below Max while typing;
    // StoreControls orders them later.
    m_min = new CUpDownEdit(kMinLength, kMaxLength, box);
    m_min->setObjectName(QStringLiteral("MinLength"));
    m_max = new CUpDownEdit(kMinLength, kMaxLength, box);
    m_max->setObjectName(QStringLiteral("MaxLength"));
    auto* min_label = NewLabel("Min:", box);
    auto* max_label = NewLabel("Max:", box);
    min_label->setBuddy(m_min);
    max_label->setBuddy(m_max);
    length_row->addWidget(min_label);
    length_row->addWidget(m_min);
    length_row->addSpacing(12);
    length_row->addWidget(max_label);
    length_row->addWidget(m_max);
    length_row->addWidget(NewLabel("characters", box));
    length_row->addStretch(1);
    grid->addWidget(NewLabel("Password Length:", box), 1, 0);
    grid->addLayout(length_row, 1, 1);

    auto* pattern_label = NewLabel("Password Pattern:", box);
    m_pattern = new QLineEdit(box);
    m_pattern->setObjectName(QStringLiteral("Pattern"));
    // The width is measured in sixteen 'W' widths of the field's font.
    m_pattern->setMinimumWidth(m_pattern->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 16);
    pattern_label->setBuddy(m_pattern);
    m_help = new QPushButton(QStringLiteral("?..."), box);
    m_help->setObjectName(QStringLiteral("PasswordsHelp"));
    m_help->setAccessibleName(QStringLiteral("Help on password patterns"));
    m_help->setAutoDefault(false);
    auto* pattern_row = new QHBoxLayout;
    pattern_row->addWidget(m_pattern, 1);
    pattern_row->addWidget(m_help);
    grid->addWidget(pattern_label, 2, 0);
    grid->addLayout(pattern_row, 2, 1);

    auto* key_box = new QVBoxLayout;
    key_box->setSpacing(2);
    key_box->addWidget(NewLabel("Custom Password Pattern Key:", box));
    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(24);
    keys->setVerticalSpacing(2);
    // Item i goes to row i % 3 and column i / 3: i = 4 ("9 - Single digit") lands in row 1, column
    // 1. Column 2 stretches, so the two columns stay packed to the left.
    for (int i = 0; i < 6; ++i) {
        keys->addWidget(NewLabel(kPatternKey[i], box), i % 3, i / 3);
    }
    keys->setColumnStretch(2, 1);
    key_box->addLayout(keys);
    grid->addLayout(key_box, 3, 1);

    m_avoid_look_alikes =
        new QCheckBox(QStringLiteral("Leave out look-alike characters (0 O o 1 l I |)"), box);
    m_avoid_look_alikes->setObjectName(QStringLiteral("AvoidLookAlikes"));
    grid->addWidget(m_avoid_look_alikes, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowMinimumHeight(3, 0);
    page->addWidget(box);
    page->addStretch(1);

    // Changing the type enables the pattern field only for Custom Pattern.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { UpdatePatternEnabled(); });
    // textEdited fires only for user edits, not for setText, so OnPatternEdited rewriting the
    // field does not call itself again.
    connect(m_pattern, &QLineEdit::textEdited, this,
            [this](const QString& text) { OnPatternEdited(text); });
    connect(m_help, &QPushButton::clicked, this, [this] { Services().ShowHelp("Passwords.htm"); });

    setTabOrder(m_type, m_min);
    setTabOrder(m_min, m_max);
    setTabOrder(m_max, m_pattern);
    setTabOrder(m_pattern, m_help);
    setTabOrder(m_help, m_avoid_look_alikes);
}

// Without settings the type list stays empty and nothing is loaded.
void CPropertyPagePasswords::OnInitDialog() {
    if (!Settings()) {
        return;
    }
    for (const TypeItem& item : kTypes) {
        AddItem(*m_type, QString::fromUtf8(item.label), item.type);
    }
    LoadControls();
}

void CPropertyPagePasswords::OnSetActive() {
    LoadControls();
}

bool CPropertyPagePasswords::OnKillActive() {
    return StoreControls();
}

void CPropertyPagePasswords::OnOK() {
    StoreControls();
}

// UpdatePatternEnabled is called directly at the end. Selecting the stored type may not change the
// current index, so the signal may not fire.
void CPropertyPagePasswords::LoadControls() {
    const JobSettings* settings = Settings();
    if (!settings) {
        return;
    }
    const GeneratorSettings& generator = settings->Generator;
    SelectByData(*m_type, generator.Method);
    // A pattern from a settings file may hold any character; each that is no pattern key acts as
    // "A" in the generator, so showing it as "A" keeps what the pattern makes.
    m_pattern->setText(CorrectPattern(QString::fromStdString(generator.Pattern)));
    m_min->SetValue(generator.MinLength);
    m_max->SetValue(generator.MaxLength);
    m_avoid_look_alikes->setChecked(generator.AvoidLookAlikes);
    UpdatePatternEnabled();
}

// Returns false only when a length field holds no number. Focus then goes to that field with its
// text selected, so OnKillActive passes on the refusal.
bool CPropertyPagePasswords::StoreControls() {
    JobSettings* settings = Settings();
    if (!settings) {
        return true; // nothing was shown, nothing to read
    }
    // A field that holds no number cannot be read: say so and stay, as for any typed value.
    for (CUpDownEdit* field : {m_min, m_max}) {
        if (!field->Value()) {
            Services().App().Alert("Enter an integer.");
            field->setFocus();
            field->selectAll();
            return false;
        }
    }
    // The values are stored in order whichever way they were typed: Min 12 and Max 8 are saved as
    // MinLength 8 and MaxLength 12.
    const int a = *m_min->Value();
    const int b = *m_max->Value();
    GeneratorSettings& generator = settings->Generator;
    generator.MinLength = std::min(a, b);
    generator.MaxLength = std::max(a, b);
    // The pattern is stored as shown, which OnPatternEdited or LoadControls has already corrected.
    generator.Pattern = m_pattern->text().toStdString();
    generator.Method = SelectedData(*m_type, Pronounceable);
    generator.AvoidLookAlikes = m_avoid_look_alikes->isChecked();
    return true;
}

// Keeps each allowed ASCII key and turns every other character into "A", one output character per
// input code point. `replaced` may be null; when it is given, it tells whether any character was
// turned.
QString CPropertyPagePasswords::CorrectPattern(const QString& pattern, bool* replaced) {
    const std::string_view allowed = kAllowedPatternKeys;
    QString corrected;
    corrected.reserve(pattern.size());
    bool any = false;
    // By character, not by UTF-16 unit: a character outside the Basic Multilingual Plane is one
    // character and becomes one "A".
    for (const char32_t c : pattern.toUcs4()) {
        // The c < 0x80 test comes first because casting a larger code point to char keeps only its
        // low byte, which could then match a key.
        if (c < 0x80 && allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            corrected += QChar(static_cast<char16_t>(c));
        } else {
            corrected += QLatin1Char('A');
            any = true;
        }
    }
    if (replaced) {
        *replaced = any;
    }
    return corrected;
}

void CPropertyPagePasswords::UpdatePatternEnabled() {
    // The pattern field is editable only while Custom Pattern is the selected type.
    m_pattern->setEnabled(SelectedData(*m_type, Pronounceable) == CustomPattern);
}

void CPropertyPagePasswords::OnPatternEdited(const QString& text) {
    // The field takes capitals: typed letters arrive as capitals. Then every character that is
    // not a pattern key becomes "A", with a warning beep.
    QString capitals = text;
    for (QChar& c : capitals) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
            c = c.toUpper();
        }
    }
    bool replaced = false;
    const QString corrected = CorrectPattern(capitals, &replaced);
    // The comparison is with `text`, not `capitals`, so a change of case alone still rewrites the
    // field, and it does so without a beep because nothing was replaced.
    if (corrected == text) {
        return;
    }
    // setText moves the cursor to the end; putting back the old position lets typing continue
    // where it was.
    const int cursor = m_pattern->cursorPosition();
    m_pattern->setText(corrected);
    m_pattern->setCursorPosition(cursor);
    if (replaced) {
        Services().Beep();
    }
}

} // namespace tessaril
