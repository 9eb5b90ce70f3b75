#include "ui/CPropPageByTextSearch.h"

namespace tessaril {

CPropPageByTextSearch::CPropPageByTextSearch(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Passwords By Search"), services, parent) {}

} // namespace tessaril
