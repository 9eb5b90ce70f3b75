// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The base of every page of the settings sheet. A page edits the JobSettings record in place:
// the sheet calls OnInitDialog once when the page is first shown, OnSetActive each time it
// becomes the current page, OnKillActive when the user leaves it (a false result keeps the
// user on the page) and OnOK when the sheet is closed with OK.

#include "core/settings/JobSettings.h"
#include "host/UiServices.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;

namespace tessaril {

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // `caption` is the tab's text. The page keeps a reference to `services`.
    CPropertyPage(const QString& caption, UiServices& services, QWidget* parent = nullptr);

    const QString& Caption() const { return m_caption; }
    // The record the page edits; null until the sheet sets it.
    JobSettings* Settings() const { return m_settings; }
    void SetSettings(JobSettings* settings) { m_settings = settings; }
    UiServices& Services() const { return m_services; }

    // True once OnInitDialog has run.
    bool IsInitialised() const { return m_initialised; }
    // Runs OnInitDialog the first time only.
    void EnsureInitialised();

    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    virtual bool OnKillActive() { return true; }
    virtual void OnOK() {}

    // Drop-down lists of the pages carry an integer with every item, and the pages read and write
    // that, never the position.
    // Appends an item showing `text` that carries `data`.
    static void AddItem(QComboBox& list, const QString& text, int data);
    // Selects the first item that carries `value`; the first item when none does.
    static void SelectByData(QComboBox& list, int value);
    // The data of the selected item; `default_value` when nothing is selected.
    static int SelectedData(const QComboBox& list, int default_value);

protected:
    // The "Information" group box that heads most pages: an information icon beside `text`,
    // which wraps. The box is a child of this page; the caller puts it into a layout.
    QGroupBox* NewInformationBox(const QString& text);

private:
    QString m_caption;
    UiServices& m_services;
    JobSettings* m_settings = nullptr;
    bool m_initialised = false;
};

} // namespace tessaril
