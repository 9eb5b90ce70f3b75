#pragma once
// The settings page of the filename-to-password table.

#include "ui/CPropertyPage.h"

namespace tessaril {

class CPropPageFilenameToPassword : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageFilenameToPassword(UiServices& services, QWidget* parent = nullptr);
};

} // namespace tessaril
