// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageKeywordToPassword.h"

#include "MethodPageHelpers.h"
#include "search/KeywordTableText.h"
#include "util/CTextFileRead.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace tessaril {

using method_page::BoxText;
using method_page::ToQString;
using method_page::ToU16;

namespace {

// kCsvFilter is for choosing the dynamic-load file in OnBrowse. kTableFilter is for loading the
// box and saving it.
constexpr char kCsvFilter[] =
    "CSV Text File (*.csv)|*.csv|Text File (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr char kTableFilter[] =
    "Comma-delimited Text File (*.csv)|*.csv|Text File (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr char kCannotOpen[] = "Cannot open input file.";
constexpr char kCannotCreate[] =
    "Can't create output file. Please specify a different file name or folder.";

// An empty path is false without touching the file system. The error_code overload keeps a failing
// check from throwing. A directory or a missing path also gives false.
bool FileExists(const std::u16string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(Utf16ToUtf8(path)), error);
}

} // namespace

// Builds the table editor, its three buttons and the dynamic-load row. Everything is filled from
// the settings only in LoadControls.
CPropPageKeywordToPassword::CPropPageKeywordToPassword(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Keyword-to-Password Method"), services, parent) {
    setObjectName(QStringLiteral("CPropPageKeywordToPassword"));

    auto* info = new QLabel(QStringLiteral("Type comma-separated keywords and corresponding "
                                           "passwords on separate lines. For example:"),
                            this);
    info->setWordWrap(true);
    auto* examples =
        new QLabel(QStringLiteral("503-24-1234, 6142Tmob\n509-22-9876, R7ZD46wN"), this);
    examples->setIndent(12);

    m_table = method_page::NewTableBox(this, "KeywordTable");
    m_table->setAccessibleName(QStringLiteral("Keywords and passwords"));
    m_table->setAccessibleDescription(info->text());
    m_load = new QPushButton(QStringLiteral("Load From File..."), this);
    m_load->setObjectName(QStringLiteral("LoadFromFile"));
    m_save = new QPushButton(QStringLiteral("Save To File..."), this);
    m_save->setObjectName(QStringLiteral("SaveToFile"));
    m_paste = new QPushButton(QStringLiteral("Paste"), this);
    m_paste->setObjectName(QStringLiteral("Paste"));
    m_dynamic = new QCheckBox(
        QStringLiteral("Dynamically load keyword-to-password table from the following file:"),
        this);
    m_dynamic->setObjectName(QStringLiteral("DynamicLoad"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("CsvPath"));
    // Read-only: the path changes only through Browse.
    m_path->setReadOnly(true);
    m_path->setAccessibleName(QStringLiteral("Keyword-to-password table file"));
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("Browse"));
    m_browse->setAccessibleName(QStringLiteral("Browse for the keyword-to-password table file"));

    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadFromFile(); });
    connect(m_paste, &QPushButton::clicked, this, [this] { OnPaste(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveToFile(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // Only a user's click fires the `clicked` signal; setChecked in LoadControls does not, so
    // LoadControls calls UpdateControlStates itself.
    connect(m_dynamic, &QCheckBox::clicked, this, [this] { UpdateControlStates(); });

    auto* header = new QGridLayout;
    header->addWidget(method_page::NewInfoIcon(this), 0, 0, 2, 1);
    header->addWidget(info, 0, 1);
    header->addWidget(examples, 1, 1);
    header->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_load);
    buttons->addWidget(m_paste);
    buttons->addStretch(1);
    buttons->addWidget(m_save);

    auto* path_row = new QHBoxLayout;
    path_row->addWidget(m_path, 1);
    path_row->addWidget(m_browse);

    method_page::SetTabOrder({m_table, m_load, m_paste, m_save, m_dynamic, m_path, m_browse});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->addSpacing(6);
    layout->addWidget(m_dynamic);
    layout->addLayout(path_row);
}

// The page is shown on every activation, the first included, which follows the initialisation
// at once: showing a large table there too would only double the work.
void CPropPageKeywordToPassword::OnInitDialog() {
    // Sets the enabled states from the unchecked box before the first load. The table itself is
    // first filled in OnSetActive.
    UpdateControlStates();
}

void CPropPageKeywordToPassword::OnSetActive() {
    LoadControls();
}

// Always lets the user leave the page.
bool CPropPageKeywordToPassword::OnKillActive() {
    StoreControls();
    return true;
}

// Stores on OK too, so edits made since the last activation are kept.
void CPropPageKeywordToPassword::OnOK() {
    StoreControls();
}

// Used only for display; the record keeps the bare path. For example, a missing "keys.csv" is
// shown as "FILE IS MISSING: keys.csv", and an empty path as "FILE IS MISSING: ".
std::u16string CPropPageKeywordToPassword::PathBoxText(const std::u16string& csv_path) {
    if (FileExists(csv_path)) {
        return csv_path;
    }
    return u"FILE IS MISSING: " + csv_path;
}

// The path, the checkbox and the table all come from the same record.
void CPropPageKeywordToPassword::LoadControls() {
    if (JobSettings* settings = Settings()) {
        m_path->setText(ToQString(PathBoxText(settings->KeywordToPasswordCSVFile)));
        m_dynamic->setChecked(settings->AlwaysLoadKeywordToPasswordTableFromCSV);
        SetTableText(settings->KeywordToPassword.FormatKeywordTable());
        // Until this is set, StoreControls leaves the record's keywords alone.
        m_shown = true;
    }
    // Runs even without a record, so the enabled states always match the checkbox.
    UpdateControlStates();
}

// The file path is not stored here: OnBrowse writes it into the record as soon as it is chosen.
void CPropPageKeywordToPassword::StoreControls() {
    JobSettings* settings = Settings();
    if (!settings || !m_shown) {
        return;
    }
    KeywordToPasswordTable& table = settings->KeywordToPassword;
    // The keywords are always cleared. With dynamic loading checked, the record's table stays
    // empty and the box's text is not kept.
    table.Keywords.clear();
    settings->AlwaysLoadKeywordToPasswordTableFromCSV = m_dynamic->isChecked();
    if (!settings->AlwaysLoadKeywordToPasswordTableFromCSV) {
        // Parses the box's CR-separated text; this happens only when dynamic loading is off.
        table.ParseKeywordTable(TableText());
    }
}

// Exactly one of two groups is enabled: the file path and Browse with dynamic loading checked, or
// the table and its three buttons without it.
void CPropPageKeywordToPassword::UpdateControlStates() {
    const bool dynamic = m_dynamic->isChecked();
    m_path->setEnabled(dynamic);
    m_browse->setEnabled(dynamic);
    m_table->setEnabled(!dynamic);
    m_load->setEnabled(!dynamic);
    m_paste->setEnabled(!dynamic);
    m_save->setEnabled(!dynamic);
}

// For example, "a, 1\nb, 2" becomes "a, 1\rb, 2": a single CR, unlike the CRLF of the filename
// page.
std::u16string CPropPageKeywordToPassword::TableText() const {
    // The box's lines are separated by CR, as the clean-up and the saved file expect.
    return ToU16(BoxText(*m_table).replace(QLatin1Char('\n'), QLatin1Char('\r')));
}

// No line-break conversion is done here; the text is compared and shown as given.
void CPropPageKeywordToPassword::SetTableText(const std::u16string& text) {
    const QString shown = ToQString(text);
    // Coming back to the page without a change leaves a large table where it is, and the
    // place the user was at in it.
    if (BoxText(*m_table) != shown) {
        m_table->setPlainText(shown);
    }
}

// The dialog opens in the folder of the current file. For example, "/data/keys.csv" opens in
// "/data". An empty path gives an empty folder.
void CPropPageKeywordToPassword::OnBrowse() {
    FileDialogRequest request;
    request.title = "Select CSV File";
    request.filter = kCsvFilter;
    if (const JobSettings* settings = Settings()) {
        request.folder = std::filesystem::path(Utf16ToUtf8(settings->KeywordToPasswordCSVFile))
                             .parent_path()
                             .string();
    }
    const auto chosen = Services().OpenFileNames(request);
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::u16string path = Utf8ToUtf16(chosen->front());
    if (JobSettings* settings = Settings()) {
        // The chosen path goes into the record at once, checked or not, not through StoreControls.
        settings->KeywordToPasswordCSVFile = path;
    }
    // A file that has since vanished is still marked as missing in the box.
    m_path->setText(ToQString(PathBoxText(path)));
}

void CPropPageKeywordToPassword::OnLoadFromFile() {
    FileDialogRequest request;
    request.default_extension = "txt";
    request.filter = kTableFilter;
    const auto chosen = Services().OpenFileNames(request);
    // Only the first chosen file is read.
    if (!chosen || chosen->empty()) {
        return;
    }
    std::size_t replaced_lines = 0;
    const std::optional<std::u16string> loaded =
        ReadKeywordTableTextFile(chosen->front(), &replaced_lines);
    if (!loaded) {
        Services().App().Alert(kCannotOpen);
        return;
    }
    std::u16string text = TableText();
    // The loaded lines start on a line of their own, even after a last line typed without a
    // line break.
    if (!text.empty() && text.back() != u'\r' && !loaded->empty()) {
        text += u'\r';
    }
    text += *loaded;
    // The joined text goes through CleanUpKeywordTableText before it is shown.
    SetTableText(CleanUpKeywordTableText(text));
    if (replaced_lines > 0) {
        Services().App().Alert(ReplacedLinesWarning(chosen->front(), replaced_lines));
    }
}

// The clipboard arrives as UTF-8 and is converted. A break is added even to an empty box.
void CPropPageKeywordToPassword::OnPaste() {
    const std::u16string clipboard = Utf8ToUtf16(Services().ClipboardText());
    std::u16string text = TableText();
    text += u"\r\n";
    text += Trim(clipboard);
    SetTableText(CleanUpKeywordTableText(text));
}

// Saves the box as shown, in CR form. The default extension is csv, unlike the filename page's
// txt.
void CPropPageKeywordToPassword::OnSaveToFile() {
    FileDialogRequest request;
    request.default_extension = "csv";
    request.initial_name = "Keyword to Password Mapping Table";
    request.filter = kTableFilter;
    const std::optional<std::string> path = Services().SaveFileName(request);
    if (!path) {
        return;
    }
    // A failed write alerts the user and leaves the box unchanged.
    if (!WriteKeywordTableTextFile(*path, TableText())) {
        Services().App().Alert(kCannotCreate);
    }
}

} // namespace tessaril
