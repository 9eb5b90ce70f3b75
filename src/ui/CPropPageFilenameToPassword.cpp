#include "ui/CPropPageFilenameToPassword.h"

namespace tessaril {

CPropPageFilenameToPassword::CPropPageFilenameToPassword(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Filename-to-Password Table"), services, parent) {}

} // namespace tessaril
