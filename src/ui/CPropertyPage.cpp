// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropertyPage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace tessaril {

// The page keeps a reference to `services`, so the UiServices object must outlive the page.
CPropertyPage::CPropertyPage(const QString& caption, UiServices& services, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_services(services) {}

// The flag is set before OnInitDialog runs, so a call made from inside OnInitDialog returns at
// once instead of running it again.
void CPropertyPage::EnsureInitialised() {
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    OnInitDialog();
}

void CPropertyPage::AddItem(QComboBox& list, const QString& text, int data) {
    list.addItem(text, data);
}

// A value that is not found selects the first item. For example, on an empty list the index
// becomes -1, which clears the selection.
void CPropertyPage::SelectByData(QComboBox& list, int value) {
    const int index = list.findData(value);
    list.setCurrentIndex(index >= 0 ? index : (list.count() > 0 ? 0 : -1));
}

// With no selection, or data that does not convert to int, the caller's default is returned.
int CPropertyPage::SelectedData(const QComboBox& list, int default_value) {
    if (list.currentIndex() < 0) {
        return default_value;
    }
    bool ok = false;
    const int data = list.currentData().toInt(&ok);
    return ok ? data : default_value;
}

// The box belongs to the page; the caller still has to add it to a layout. The icon has the
// style's message-box size and sits at the top, and the wrapped text takes the rest of the width.
QGroupBox* CPropertyPage::NewInformationBox(const QString& text) {
    auto* box = new QGroupBox(QStringLiteral("Information"), this);
    auto* layout = new QHBoxLayout(box);
    auto* icon = new QLabel(box);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, box);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label, 1);
    return box;
}

} // namespace tessaril
