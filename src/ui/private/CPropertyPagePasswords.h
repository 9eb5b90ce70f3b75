// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Generate Passwords" page: the generator of the automatically generated passwords (type,
// length range and the custom pattern).

#include "CPropertyPage.h"

class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessaril {

class CUpDownEdit;

class CPropertyPagePasswords : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropertyPagePasswords(UiServices& services, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    // Stores the controls; an empty length field shows "Enter an integer." and keeps the user
    // on the page.
    bool OnKillActive() override;
    void OnOK() override;

    void LoadControls();
    // False, with nothing stored, when a length field holds no number.
    bool StoreControls();

    // The pattern keys a custom pattern may hold; every other character becomes "A".
    static constexpr const char* kAllowedPatternKeys = "ACLU9SN";
    // `pattern` with every character that is not a pattern key replaced by "A".
    static QString CorrectPattern(const QString& pattern, bool* replaced = nullptr);

private:
    void UpdatePatternEnabled();
    void OnPatternEdited(const QString& text);

    QComboBox* m_type;
    CUpDownEdit* m_min;
    CUpDownEdit* m_max;
    QLineEdit* m_pattern;
    QPushButton* m_help;
    QCheckBox* m_avoid_look_alikes;
};

} // namespace tessaril
