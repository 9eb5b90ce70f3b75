#include "ui/SettingsSheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace tessaril {

SettingsSheet::SettingsSheet(UiServices& services) : m_services(services) {}

SettingsSheet::~SettingsSheet() = default;

// Placeholder until the pages exist: a sheet with only OK and Cancel.
bool ShowSettingsSheet(SettingsSheet& sheet) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("SettingsSheet"));
    dialog.setWindowTitle(QStringLiteral("Tessaril Plug-in Settings"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    sheet.sheet = &dialog;
    const bool ok = dialog.exec() == QDialog::Accepted;
    sheet.sheet = nullptr;
    return ok;
}

void SwitchMethodPage(SettingsSheet&) {}

} // namespace tessaril
