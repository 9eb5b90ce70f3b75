#pragma once
// The settings page of the password search in the document text.

#include "ui/CPropertyPage.h"

namespace tessaril {

class CPropPageByTextSearch : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPropPageByTextSearch(UiServices& services, QWidget* parent = nullptr);
};

} // namespace tessaril
