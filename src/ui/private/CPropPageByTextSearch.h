// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The settings page "Passwords By Search": the pattern that finds each document's password in its
// text, an optional custom format for the match, the pages searched and the search area.

#include "CPropertyPage.h"
#include "util/FixedRect.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace tessaril {

class CPropPageByTextSearch : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageByTextSearch(UiServices& services, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    // Pattern, format, page range and area from the record (nothing when no record is set), then
    // the control states.
    void LoadControls();
    // The controls into the record (nothing when no record is set).
    void StoreControls();

    // The area the page works on until it is stored: the record's area when the page was loaded
    // (all zero for no area), then what "Define Search Area..." gave.
    const FixedRect& WorkingArea() const { return m_area; }

    // "Pick From Library...": the chosen pattern replaces the pattern text.
    void OnPickFromLibrary();
    // "Define Search Area...": the working area takes the dialog's values.
    void OnDefineSearchArea();

private:
    // The constructor's steps, in the order the widgets are made.
    QGroupBox* BuildInformationGroup();
    QGroupBox* BuildSettingsGroup();
    void CreatePatternControls(QGroupBox* settings_box);
    // The grid of pattern examples (not yet in a layout) and the button under it.
    QGridLayout* BuildExamples(QGroupBox* settings_box);
    void CreatePageAndAreaControls(QGroupBox* settings_box);
    void LayOutSettings(QGroupBox* settings_box, QGridLayout* examples);
    QHBoxLayout* LayOutPageRange(QGroupBox* settings_box);
    void ArrangeTabOrder();
    void ConnectSignals();

    void UpdateControlStates();

    QPushButton* m_learn_more = nullptr;
    QLineEdit* m_pattern = nullptr;
    QPushButton* m_pick = nullptr;
    QCheckBox* m_use_format = nullptr;
    QLineEdit* m_format = nullptr;
    QToolButton* m_format_help = nullptr;
    QPushButton* m_regex_help = nullptr;
    QCheckBox* m_all_pages = nullptr;
    QSpinBox* m_first_page = nullptr;
    QSpinBox* m_last_page = nullptr;
    QCheckBox* m_use_area = nullptr;
    QPushButton* m_define_area = nullptr;
    QLabel* m_area_text = nullptr;
    FixedRect m_area{};
    // Set once the controls show a record: storing controls that never did would wipe it.
    bool m_shown = false;
};

} // namespace tessaril
