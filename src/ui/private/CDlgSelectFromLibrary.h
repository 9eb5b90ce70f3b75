// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Text Pattern Library" dialog: the ready-made search patterns, each shown by its
// description. OK (or a double-click) on a row closes the dialog with that row's pattern; OK with
// no row chosen says so and keeps the dialog open.

#include "host/UiServices.h"

#include <QDialog>

#include <string>

class QListWidget;
class QListWidgetItem;

namespace tessaril {

class CDlgSelectFromLibrary : public QDialog {
    Q_OBJECT
public:
    // The dialog uses `services` for its message; it keeps a reference to them.
    explicit CDlgSelectFromLibrary(UiServices& services, QWidget* parent = nullptr);

    // The description and the pattern of the row chosen with OK; empty until then.
    const std::string& ChosenDescription() const { return m_chosen_description; }
    const std::string& ChosenPattern() const { return m_chosen_pattern; }

    // OK: with a row selected, chooses it and closes with OK; without, shows "Please select an
    // item from the list." and stays open.
    void accept() override;

private:
    // Takes the selected row as the choice and closes with OK; nothing without a selection.
    void ChooseSelected();

    UiServices& m_services;
    QListWidget* m_list = nullptr;
    std::string m_chosen_description;
    std::string m_chosen_pattern;
};

} // namespace tessaril
