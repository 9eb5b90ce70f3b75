// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/SettingsSheet.h"

#include "CPropPageByTextSearch.h"
#include "CPropPageFilenameToPassword.h"
#include "CPropPageKeywordToPassword.h"
#include "CPropPageMethod.h"
#include "CPropPageOutputFilename.h"
#include "CPropertyPageGeneral.h"
#include "CPropertyPagePasswords.h"
#include "CPropertyPageSecurity.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessaril {

namespace {
// The tab that shows the page of the current method.
constexpr int kMethodTab = 4;
} // namespace

// The sheet's window: the tabs and OK and Cancel. It runs the pages' moments: initialisation and
// activation when a page becomes current, leaving (which may keep the user on the page) when
// another tab is chosen or OK is pressed, and OK for every page that was opened.
class SettingsSheet::Dialog : public QDialog {
public:
    explicit Dialog(SettingsSheet& owner) : m_owner(owner) {
        setObjectName(QStringLiteral("SettingsSheet"));
        setWindowTitle(QStringLiteral("Tessaril Plug-in Settings"));
        auto* layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("SettingsTabs"));
        // Every tab shows its whole caption; the sheet is made wide enough for them.
        tabs->setUsesScrollButtons(false);
        tabs->tabBar()->setElideMode(Qt::ElideNone);
        layout->addWidget(tabs);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(tabs, &QTabWidget::currentChanged, this,
                [this](int index) { OnTabChanged(index); });
    }

    // The pages belong to the SettingsSheet: take them out before the window goes.
    ~Dialog() override {
        guard = true;
        while (tabs->count() > 0) {
            QWidget* page = tabs->widget(0);
            tabs->removeTab(0);
            page->setParent(nullptr);
        }
    }

    void accept() override {
        if (active && !active->OnKillActive()) {
            return;
        }
        for (CPropertyPage* page : m_owner.TabPages()) {
            if (page->IsInitialised()) {
                page->OnOK();
            }
        }
        QDialog::accept();
    }

    // Makes `page` the current page's owner of the moments: initialised on first use, then
    // activated.
    void Activate(CPropertyPage* page) {
        active = page;
        if (page) {
            page->EnsureInitialised();
            page->OnSetActive();
        }
    }

    // Puts `page` into the method tab, in place of the page there; true when the page taken out
    // was the current one. Runs no page moments.
    bool PutMethodPage(CPropertyPage* page) {
        guard = true;
        bool removed_current = false;
        if (tabs->count() > kMethodTab) {
            QWidget* old = tabs->widget(kMethodTab);
            removed_current = old == active;
            tabs->removeTab(kMethodTab);
            old->setParent(nullptr);
        }
        tabs->addTab(page, page->Caption());
        guard = false;
        return removed_current;
    }

    QTabWidget* tabs = nullptr;
    CPropertyPage* active = nullptr;
    bool guard = false; // set while the sheet itself rearranges the tabs

private:
    void OnTabChanged(int index) {
        if (guard) {
            return;
        }
        auto* next = static_cast<CPropertyPage*>(tabs->widget(index));
        if (next == active) {
            return;
        }
        if (active && tabs->indexOf(active) >= 0) {
            // Leave the old page while it is still on show, so that a message it gives stands
            // over it, and stay there when it says so.
            guard = true;
            tabs->setCurrentWidget(active);
            guard = false;
            if (!active->OnKillActive()) {
                return;
            }
            guard = true;
            tabs->setCurrentWidget(next);
            guard = false;
        }
        Activate(next);
    }

    SettingsSheet& m_owner;
};

SettingsSheet::SettingsSheet(UiServices& services)
    : m_services(services), m_general(std::make_unique<CPropertyPageGeneral>(services)),
      m_security(std::make_unique<CPropertyPageSecurity>(services)),
      m_passwords(std::make_unique<CPropertyPagePasswords>(services)),
      m_search(std::make_unique<CPropPageByTextSearch>(services)),
      m_method(std::make_unique<CPropPageMethod>(services)),
      m_filename_table(std::make_unique<CPropPageFilenameToPassword>(services)),
      m_output_naming(std::make_unique<CPropPageOutputFilename>(services)),
      m_keyword_table(std::make_unique<CPropPageKeywordToPassword>(services)) {}

SettingsSheet::~SettingsSheet() = default;

std::vector<CPropertyPage*> SettingsSheet::TabPages() const {
    std::vector<CPropertyPage*> pages;
    if (m_dialog) {
        for (int i = 0; i < m_dialog->tabs->count(); ++i) {
            pages.push_back(static_cast<CPropertyPage*>(m_dialog->tabs->widget(i)));
        }
    }
    return pages;
}

bool ShowSettingsSheet(SettingsSheet& sheet) {
    if (sheet.m_dialog) { // shown once at a time
        return false;
    }
    SettingsSheet::Dialog dialog(sheet);
    sheet.sheet = &dialog;
    sheet.m_dialog = &dialog;

    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             sheet.m_general.get(), sheet.m_security.get(), sheet.m_passwords.get(),
             sheet.m_search.get(), sheet.m_method.get(), sheet.m_filename_table.get(),
             sheet.m_output_naming.get(), sheet.m_keyword_table.get()}) {
        page->SetSettings(sheet.settings);
    }
    sheet.m_general->SetSheet(&sheet);
    sheet.m_method->SetSheet(&sheet);

    dialog.guard = true;
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{sheet.m_general.get(), sheet.m_security.get(),
                                               sheet.m_output_naming.get(), sheet.m_method.get()}) {
        dialog.tabs->addTab(page, page->Caption());
    }
    dialog.tabs->setCurrentIndex(0);
    dialog.guard = false;
    // Room for whichever page the method tab will hold, so that the sheet keeps its size when
    // the method changes; the filename table page is left there as the place holder.
    QSize room;
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             sheet.m_passwords.get(), sheet.m_search.get(), sheet.m_keyword_table.get(),
             sheet.m_filename_table.get()}) {
        dialog.PutMethodPage(page);
        room = room.expandedTo(dialog.tabs->minimumSizeHint());
    }
    dialog.tabs->setMinimumSize(room);
    SwitchMethodPage(sheet);
    dialog.Activate(sheet.m_general.get());

    const bool ok = dialog.exec() == QDialog::Accepted;
    sheet.sheet = nullptr;
    sheet.m_dialog = nullptr;
    return ok;
}

void SwitchMethodPage(SettingsSheet& sheet) {
    SettingsSheet::Dialog* dialog = sheet.m_dialog;
    if (!sheet.settings || !dialog) {
        return;
    }
    CPropertyPage* chosen = nullptr;
    switch (sheet.settings->Method) {
    case AutoGenerate:
        chosen = sheet.m_passwords.get();
        break;
    case FilenameTable:
        chosen = sheet.m_filename_table.get();
        break;
    case TextSearch:
        chosen = sheet.m_search.get();
        break;
    case KeywordTable:
        chosen = sheet.m_keyword_table.get();
        break;
    default:
        return; // an unknown method keeps the tabs as they are
    }
    QTabWidget* tabs = dialog->tabs;
    if (tabs->count() > kMethodTab && tabs->widget(kMethodTab) == chosen) {
        return;
    }
    // The current page only changes here when the page taken out was current.
    if (dialog->PutMethodPage(chosen)) {
        dialog->Activate(static_cast<CPropertyPage*>(tabs->currentWidget()));
    }
}

} // namespace tessaril
