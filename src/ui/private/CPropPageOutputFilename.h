// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Output File Naming" page: the texts put before and after the input file's name in the
// name of its secured copy.

#include "CPropertyPage.h"

class QLineEdit;

namespace tessaril {

class CPropPageOutputFilename : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageOutputFilename(UiServices& services, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;

    void LoadControls();
    // Stores the texts as typed: no trimming, no check of their characters.
    void StoreControls();

private:
    QLineEdit* m_insert_before;
    QLineEdit* m_append_after;
};

} // namespace tessaril
