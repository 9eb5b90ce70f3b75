// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Specify Search Area" dialog: the four edges of the search area, typed in millimetres,
// centimetres, inches or points. The unit in use is one value shared by every instance of the
// dialog; each opening starts it at the application's preferred unit. Changing the unit does not
// convert the typed numbers: they are read in the unit chosen when OK is pressed.

#include "host/UiServices.h"
#include "util/FixedRect.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;

namespace tessaril {

class CDlgSpecifyPageArea : public QDialog {
    Q_OBJECT
public:
    // Shows `area` (points, 16.16 fixed) in the preferred unit of `services.App()`, which also
    // becomes the shared current unit. The dialog keeps a reference to `services`.
    CDlgSpecifyPageArea(UiServices& services, const FixedRect& area, QWidget* parent = nullptr);

    // The area: as given until OK, then as typed, converted to points.
    const FixedRect& Area() const { return m_area; }

    // The unit (AreaUnit code) that every instance of the dialog reads and shows numbers in.
    static int CurrentUnit() { return s_current_unit; }

    // OK: reads the four boxes in the current unit; a box that does not hold a number is
    // reported with "Please enter a number." and keeps the dialog open. No order of the edges is
    // enforced.
    void accept() override;

private:
    // The constructor's steps, in the order the widgets are made.
    void CreateEdgeBoxes();
    // The units, sorted by name, showing the current unit.
    void CreateUnitList();
    // The area in the current unit, into the four boxes.
    void ShowArea();
    QGroupBox* BuildAreaGroup();
    QGroupBox* BuildRulersGroup();
    void ConnectSignals(const QDialogButtonBox& buttons);

    void OnUnitChanged();

    static int s_current_unit;

    UiServices& m_services;
    FixedRect m_area;
    QLineEdit* m_left = nullptr;
    QLineEdit* m_right = nullptr;
    QLineEdit* m_top = nullptr;
    QLineEdit* m_bottom = nullptr;
    QComboBox* m_units = nullptr;
};

} // namespace tessaril
