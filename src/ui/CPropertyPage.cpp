#include "ui/CPropertyPage.h"

namespace tessaril {

CPropertyPage::CPropertyPage(const QString& caption, UiServices& services, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_services(services) {}

void CPropertyPage::EnsureInitialised() {
    if (m_initialised)
        return;
    m_initialised = true;
    OnInitDialog();
}

} // namespace tessaril
