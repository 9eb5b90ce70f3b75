// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CDlgSelectFromLibrary.h"

#include "search/TextPatternLibrary.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaril {

// The list shows the library's descriptions in library order. Single selection means accept and
// ChooseSelected only ever see one row.
CDlgSelectFromLibrary::CDlgSelectFromLibrary(UiServices& services, QWidget* parent)
    : QDialog(parent), m_services(services) {
    setObjectName(QStringLiteral("CDlgSelectFromLibrary"));
    setWindowTitle(QStringLiteral("Text Pattern Library"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("LibraryList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Text patterns"));
    int widest = 0;
    for (const TextPattern& row : TextPatternLibrary()) {
        const QString description = QString::fromUtf8(
            row.description.data(), static_cast<qsizetype>(row.description.size()));
        m_list->addItem(description);
        // Measured in the list's own font, so the width matches the drawn text.
        widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(description));
    }
    // Every description fits without a horizontal scroll bar, and every row shows at once.
    m_list->setMinimumWidth(widest + 2 * m_list->frameWidth() + 24);
    // Room for one row more than the list holds: with fifteen rows, sixteen row heights plus the
    // frame.
    m_list->setMinimumHeight(m_list->sizeHintForRow(0) * (m_list->count() + 1) +
                             2 * m_list->frameWidth());
    // A double-click chooses the row and closes the dialog without OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { ChooseSelected(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectFromLibrary::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

// With no row selected, the user is alerted and the dialog stays open.
void CDlgSelectFromLibrary::accept() {
    if (m_list->selectedItems().isEmpty()) {
        m_services.App().Alert(std::string(kSelectLibraryItemMessage));
        return;
    }
    ChooseSelected();
}

// Shared by OK and double-click. It returns quietly when nothing is selected.
void CDlgSelectFromLibrary::ChooseSelected() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    m_chosen_description = selected.front()->text().toStdString();
    // The pattern is looked up by the row's text. A description the library does not know yields
    // an empty pattern.
    m_chosen_pattern = FindLibraryPattern(m_chosen_description).value_or(std::string());
    QDialog::accept();
}

} // namespace tessaril
