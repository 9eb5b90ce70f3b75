#include "ui/CPropPageKeywordToPassword.h"

namespace tessaril {

CPropPageKeywordToPassword::CPropPageKeywordToPassword(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Keyword-to-Password Method"), services, parent) {}

} // namespace tessaril
