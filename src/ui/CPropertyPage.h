#pragma once
// The base of every page of the settings sheet. A page edits the JobSettings record in place:
// the sheet calls OnInitDialog once when the page is first shown, OnSetActive each time it
// becomes the current page, OnKillActive when the user leaves it (a false result keeps the
// user on the page) and OnOK when the sheet is closed with OK.

#include "core/JobSettings.h"
#include "ui/UiServices.h"

#include <QString>
#include <QWidget>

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

private:
    QString m_caption;
    UiServices& m_services;
    JobSettings* m_settings = nullptr;
    bool m_initialised = false;
};

} // namespace tessaril
