#pragma once
// The settings page of the keyword-to-password table.

#include "ui/CPropertyPage.h"

namespace tessaril {

class CPropPageKeywordToPassword : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageKeywordToPassword(UiServices& services, QWidget* parent = nullptr);
};

} // namespace tessaril
