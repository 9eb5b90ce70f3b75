// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropertyPageSecurity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaril {

namespace {

// "Printing:" items carry these.
enum PrintingChoice : int { PrintNone = 0, PrintLowResolution = 1, PrintHighResolution = 2 };
// "Document Editing:" items carry these.
enum EditingChoice : int { EditAll = 0, EditNone = 1, EditFormsOnly = 2 };

// Check boxes get an object name so each control can be found by name.
QCheckBox* NewCheck(const char* text, const char* name, QWidget* parent) {
    auto* check = new QCheckBox(QString::fromUtf8(text), parent);
    check->setObjectName(QString::fromUtf8(name));
    return check;
}

QComboBox* NewList(const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromUtf8(name));
    // Items arrive when the page opens, after the list was first laid out.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

} // namespace

// Builds the widgets first, then wires the signals and tab order, which need the members set by
// the Build methods.
CPropertyPageSecurity::CPropertyPageSecurity(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Security"), services, parent) {
    setObjectName(QStringLiteral("SecurityPage"));
    auto* page = new QVBoxLayout(this);
    page->addWidget(NewInformationBox(QStringLiteral(
        "Specify security settings that you want to apply to each input PDF document. Each "
        "document will be secured with individual randomly generated password(s).")));
    page->addWidget(BuildSecurityGroup());
    page->addStretch(1);

    ConnectSignals();
    ArrangeTabOrder();
}

// The encryption row sits outside the indented permissions grid, so ApplyEnableRule leaves it
// enabled whether or not the permission box is checked.
QGroupBox* CPropertyPageSecurity::BuildSecurityGroup() {
    auto* box = new QGroupBox(QStringLiteral("Document Security Settings"), this);
    auto* layout = new QVBoxLayout(box);
    m_open_password =
        NewCheck("Protect documents with individual \"open\" password", "HasOpenPassword", box);
    m_permission_password =
        NewCheck("Use password to restrict printing and editing of the documents",
                 "HasPermissionPassword", box);
    layout->addWidget(m_open_password);
    layout->addWidget(m_permission_password);
    layout->addLayout(BuildPermissionsGrid(box));
    QHBoxLayout* encryption_row = BuildEncryptionRow(box);
    layout->addSpacing(6);
    layout->addLayout(encryption_row);
    return box;
}

// Column 0 holds the labels and column 1 their controls. The note sits in row 1 under the password
// row, and the copy option spans both columns in row 4.
QGridLayout* CPropertyPageSecurity::BuildPermissionsGrid(QGroupBox* box) {
    // What the permissions password governs sits indented under its check box.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(24, 0, 0, 0);
    m_password_label = new QLabel(QStringLiteral("Change permissions password:"), box);
    // BuildPasswordRow creates m_perm_password, so it must run before the label takes that field
    // as its buddy.
    QHBoxLayout* password_row = BuildPasswordRow(box);
    m_password_label->setBuddy(m_perm_password);
    grid->addWidget(m_password_label, 0, 0);
    grid->addLayout(password_row, 0, 1);
    m_password_note = new QLabel(
        QStringLiteral("This password needs to be different from access password."), box);
    grid->addWidget(m_password_note, 1, 1);

    m_printing_label = new QLabel(QStringLiteral("Printing:"), box);
    m_printing = NewList("Printing", box);
    m_printing_label->setBuddy(m_printing);
    m_editing_label = new QLabel(QStringLiteral("Document Editing:"), box);
    m_editing = NewList("DocumentEditing", box);
    m_editing_label->setBuddy(m_editing);
    grid->addWidget(m_printing_label, 2, 0);
    grid->addWidget(m_printing, 2, 1, Qt::AlignLeft);
    grid->addWidget(m_editing_label, 3, 0);
    grid->addWidget(m_editing, 3, 1, Qt::AlignLeft);
    m_copy = NewCheck("Enable copying of text and images", "CanCopy", box);
    grid->addWidget(m_copy, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return grid;
}

// The password field, the Show check box and the help button share one row; the field takes the
// spare width.
QHBoxLayout* CPropertyPageSecurity::BuildPasswordRow(QGroupBox* box) {
    m_perm_password = new QLineEdit(box);
    m_perm_password->setObjectName(QStringLiteral("PermPassword"));
    // A secret: masked while typed, shown only on request.
    m_perm_password->setEchoMode(QLineEdit::Password);
    m_perm_password->setMinimumWidth(
        m_perm_password->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    m_show_password = NewCheck("Show", "ShowPermPassword", box);
    m_help = new QPushButton(QStringLiteral("?..."), box);
    m_help->setObjectName(QStringLiteral("SecurityHelp"));
    m_help->setAccessibleName(QStringLiteral("Help on security settings"));
    m_help->setAutoDefault(false);
    auto* password_row = new QHBoxLayout;
    password_row->addWidget(m_perm_password, 1);
    password_row->addWidget(m_show_password);
    password_row->addWidget(m_help);
    return password_row;
}

QHBoxLayout* CPropertyPageSecurity::BuildEncryptionRow(QGroupBox* box) {
    auto* encryption_row = new QHBoxLayout;
    auto* encryption_label = new QLabel(QStringLiteral("Encryption Method:"), box);
    m_encryption = NewList("EncryptionMethod", box);
    encryption_label->setBuddy(m_encryption);
    encryption_row->addWidget(encryption_label);
    encryption_row->addWidget(m_encryption);
    encryption_row->addStretch(1);
    return encryption_row;
}

// Only the permission box drives enabling. The open-password box affects no other control on this
// page.
void CPropertyPageSecurity::ConnectSignals() {
    connect(m_permission_password, &QCheckBox::toggled, this, [this] { ApplyEnableRule(); });
    // Show switches the field between plain and masked display without changing the password
    // itself.
    connect(m_show_password, &QCheckBox::toggled, this, [this](bool show) {
        m_perm_password->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_help, &QPushButton::clicked, this, [this] { Services().ShowHelp("Security.htm"); });
}

// The order follows the layout, from the two top check boxes down to the encryption list.
void CPropertyPageSecurity::ArrangeTabOrder() {
    setTabOrder(m_open_password, m_permission_password);
    setTabOrder(m_permission_password, m_perm_password);
    setTabOrder(m_perm_password, m_show_password);
    setTabOrder(m_show_password, m_help);
    setTabOrder(m_help, m_printing);
    setTabOrder(m_printing, m_editing);
    setTabOrder(m_editing, m_copy);
    setTabOrder(m_copy, m_encryption);
}

// Items carry the enum values that LoadControls and StoreControls translate to and from the
// SecuritySettings flags. LoadControls runs last so the stored choices can be selected.
void CPropertyPageSecurity::OnInitDialog() {
    AddItem(*m_printing, QStringLiteral("None"), PrintNone);
    AddItem(*m_printing, QStringLiteral("Low Resolution (150 dpi)"), PrintLowResolution);
    AddItem(*m_printing, QStringLiteral("High Resolution"), PrintHighResolution);
    AddItem(*m_editing, QStringLiteral("All"), EditAll);
    AddItem(*m_editing, QStringLiteral("None"), EditNone);
    AddItem(*m_editing, QStringLiteral("Filling Forms and Signing Only"), EditFormsOnly);
    // The default leaves the cipher to the program the plug-in runs in; the other labels name
    // the oldest reader that opens what they make.
    AddItem(*m_encryption, QStringLiteral("Default (determined by the Tessaril desktop program)"),
            DefaultEncryption);
    AddItem(*m_encryption, QStringLiteral("128 bit RC4 (compatible with Adobe Acrobat 5 and up)"),
            Rc4With128BitKey);
    AddItem(*m_encryption, QStringLiteral("128 bit AES (compatible with Adobe Acrobat 7 and up)"),
            AesWith128BitKey);
    AddItem(*m_encryption, QStringLiteral("256 bit AES (compatible with Adobe Acrobat 9 and up)"),
            AesWith256BitKey);
    // What the choice means for the people who open the copies.
    m_encryption->setToolTip(QStringLiteral(
        "Default: Tessaril chooses 256-bit AES, which every current PDF reader opens with the "
        "password as typed.\nWith 128-bit RC4 or AES, a password with characters outside ASCII "
        "(such as ü, ø or €) opens in Acrobat and MuPDF but not in viewers built on poppler "
        "such as Evince and Okular."));
    // Older hosts choose the cipher themselves.
    m_encryption->setEnabled(Services().App().Version().major >= 9);
    LoadControls();
}

void CPropertyPageSecurity::OnSetActive() {
    LoadControls();
}

bool CPropertyPageSecurity::OnKillActive() {
    StoreControls();
    return true;
}

void CPropertyPageSecurity::OnOK() {
    StoreControls();
}

// Printing maps as follows: CanPrint false selects None; otherwise HiResPrinting picks High or
// Low, so CanPrint true with HiResPrinting false selects Low Resolution. Editing: AllowAll comes
// first, then CanFillForms; AllowAll false with CanFillForms true selects Filling Forms and
// Signing Only.
void CPropertyPageSecurity::LoadControls() {
    if (const JobSettings* settings = Settings()) {
        const SecuritySettings& security = settings->Security;
        m_open_password->setChecked(settings->HasOpenPassword);
        m_permission_password->setChecked(settings->HasPermissionPassword);
        m_copy->setChecked(security.CanCopy);
        m_perm_password->setText(QString::fromStdString(security.PermPassword));
        SelectByData(*m_printing, !security.CanPrint       ? PrintNone
                                  : security.HiResPrinting ? PrintHighResolution
                                                           : PrintLowResolution);
        SelectByData(*m_editing, security.AllowAll       ? EditAll
                                 : security.CanFillForms ? EditFormsOnly
                                                         : EditNone);
        SelectByData(*m_encryption, security.EncryptionMethod);
    }
    // Runs even without settings so the dependent controls match the permission box. setChecked
    // emits toggled only when the state changes, so the signal alone would not cover an unchanged
    // box.
    ApplyEnableRule();
}

// The open-password flag, the permission flag and the encryption method are always stored; the
// other fields only while the permission box is checked.
void CPropertyPageSecurity::StoreControls() {
    JobSettings* settings = Settings();
    if (!settings) {
        return;
    }
    SecuritySettings& security = settings->Security;
    settings->HasOpenPassword = m_open_password->isChecked();
    settings->HasPermissionPassword = m_permission_password->isChecked();
    security.EncryptionMethod = SelectedData(*m_encryption, DefaultEncryption);
    if (settings->HasPermissionPassword) {
        security.CanCopy = m_copy->isChecked();
        // The trimmed text is written back so the field shows exactly what is saved: " abc "
        // becomes "abc".
        const QString password = m_perm_password->text().trimmed();
        m_perm_password->setText(password);
        security.PermPassword = password.toStdString();
        // None, and any data without its own case, falls to default, which turns printing off and
        // leaves HiResPrinting as it was.
        switch (SelectedData(*m_printing, PrintNone)) {
        case PrintLowResolution:
            security.CanPrint = true;
            security.HiResPrinting = false;
            break;
        case PrintHighResolution:
            security.CanPrint = true;
            security.HiResPrinting = true;
            break;
        default:
            security.CanPrint = false;
            break;
        }
        switch (SelectedData(*m_editing, EditNone)) {
        // All sets only AllowAll; the finer editing flags keep their earlier values.
        case EditAll:
            security.AllowAll = true;
            break;
        case EditFormsOnly:
            security.AllowAll = false;
            security.CanEdit = false;
            security.CanEditNotes = false;
            security.CanAssemble = false;
            security.CanCreateTemplates = false;
            security.CanFillForms = true;
            break;
        default:
            security.AllowAll = false;
            security.CanEdit = false;
            security.CanEditNotes = false;
            security.CanAssemble = false;
            security.CanCreateTemplates = false;
            security.CanFillForms = false;
            break;
        }
    } else {
        // Without a permissions password nothing is restricted.
        security.AllowAll = true;
        security.CanPrint = true;
        security.CanEdit = true;
        security.CanCreateTemplates = true;
        security.CanCopy = true;
        security.CanEditNotes = true;
        security.CanFillForms = true;
        security.CanAssemble = true;
    }
}

// Enables the permission-dependent widgets only while the permission box is checked. The two top
// check boxes, the help button and the encryption list are not in the list and keep their state.
void CPropertyPageSecurity::ApplyEnableRule() {
    const bool restrict = m_permission_password->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_printing, m_printing_label, m_editing, m_editing_label, m_copy, m_perm_password,
             m_password_label, m_show_password, m_password_note}) {
        control->setEnabled(restrict);
    }
}

} // namespace tessaril
