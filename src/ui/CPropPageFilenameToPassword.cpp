// SPDX-License-Identifier: AGPL-3.0-or-later
#include "CPropPageFilenameToPassword.h"

#include "MethodPageHelpers.h"
#include "passwords/FileTable.h"
#include "util/CTextFileRead.h"
#include "util/StringUtil.h"

#include <fmt/format.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaril {

using method_page::BoxText;
using method_page::ToQString;

namespace {

// Pairs of a shown name and a file pattern, separated by '|' and closed by '||'. The load dialog
// and the save dialog of this page both use this filter.
constexpr char kTableFilter[] = "Comma-Separated Values File (*.csv)|*.csv|Tab-delimited Text File "
                                "(*.txt)|*.txt|All Files (*.*)|*.*||";
// Alert texts for a table file that cannot be read or written.
constexpr char kCannotOpen[] = "Cannot open input file.";
constexpr char kCannotCreate[] =
    "Can't create output file. Please specify a different file name or folder.";

} // namespace

// Only builds and connects the widgets. The table box stays empty until the page is activated,
// because nothing is read from the settings here.
CPropPageFilenameToPassword::CPropPageFilenameToPassword(UiServices& services, QWidget* parent)
    : CPropertyPage(QStringLiteral("Filename-to-Password Table"), services, parent) {
    setObjectName(QStringLiteral("CPropPageFilenameToPassword"));

    auto* info = new QLabel(QStringLiteral("Type comma-separated filenames and corresponding "
                                           "passwords on separate lines. For example:"),
                            this);
    info->setWordWrap(true);
    auto* examples = new QLabel(QStringLiteral("Document1.pdf, 6142Tmob\n"
                                               "Document2.pdf, R7ZD46wN\n"
                                               "Document3.pdf, HMZ5194-k607"),
                                this);
    examples->setIndent(12);

    // The box's accessible description reuses the instruction label's text, so a screen reader
    // gives the same hint as the screen.
    m_table = method_page::NewTableBox(this, "FilenameTable");
    m_table->setAccessibleName(QStringLiteral("Filenames and passwords"));
    m_table->setAccessibleDescription(info->text());
    m_load = new QPushButton(QStringLiteral("Load From File..."), this);
    m_load->setObjectName(QStringLiteral("LoadFromFile"));
    m_paste = new QPushButton(QStringLiteral("Paste"), this);
    m_paste->setObjectName(QStringLiteral("Paste"));
    m_save = new QPushButton(QStringLiteral("Save To File..."), this);
    m_save->setObjectName(QStringLiteral("SaveToFile"));
    // With `this` as the context object, each connection ends when the page is destroyed.
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadFromFile(); });
    connect(m_paste, &QPushButton::clicked, this, [this] { OnPaste(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveToFile(); });

    auto* header = new QGridLayout;
    // The icon spans both header rows and sits beside the instruction and the examples.
    header->addWidget(method_page::NewInfoIcon(this), 0, 0, 2, 1);
    header->addWidget(info, 0, 1);
    header->addWidget(examples, 1, 1);
    header->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_load);
    buttons->addWidget(m_paste);
    buttons->addStretch(1);
    buttons->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    // Stretch factor 1 gives the table all the spare height. The header and the button row keep
    // their natural size.
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
}

// The table is shown on every activation, the first included, which follows the
// initialisation at once: showing it there too would only double the work for a large table.
void CPropPageFilenameToPassword::OnInitDialog() {}

// Refills the box from the settings each time the page becomes current, so changes made elsewhere
// in the record show up.
void CPropPageFilenameToPassword::OnSetActive() {
    LoadControls();
}

// Always returns true: leaving the page is never refused, whatever the box holds.
bool CPropPageFilenameToPassword::OnKillActive() {
    StoreControls();
    return true;
}

// Storing on OK as well keeps the edits made since the last activation when the sheet closes.
void CPropPageFilenameToPassword::OnOK() {
    StoreControls();
}

// Without a settings record nothing is shown, and m_shown stays false.
void CPropPageFilenameToPassword::LoadControls() {
    if (!Settings()) {
        return;
    }
    SetTableText(FormatFileTable(Settings()->Security.FileMapping));
    // From here on, the box holds the record's table. Until then StoreControls leaves FileMapping
    // alone, so an empty, never-filled box cannot wipe out a stored table.
    m_shown = true;
}

void CPropPageFilenameToPassword::StoreControls() {
    if (!Settings() || !m_shown) {
        return;
    }
    // The whole mapping is replaced by what ParseFileTable makes of the box. Rows deleted in the
    // box disappear from the record.
    Settings()->Security.FileMapping = ParseFileTable(TableText());
}

// The box keeps LF line breaks; the text handed out uses CRLF. For example, "a, 1\nb, 2" becomes
// "a, 1\r\nb, 2".
std::string CPropPageFilenameToPassword::TableText() const {
    return BoxText(*m_table).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

void CPropPageFilenameToPassword::SetTableText(const std::string& text) {
    // The box holds its line breaks as LF.
    QString shown = ToQString(text);
    // Only CRLF pairs are turned into LF; a lone CR is kept as it is.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Coming back to the page without a change leaves a large table where it is, and the
    // place the user was at in it.
    if (BoxText(*m_table) != shown) {
        // setPlainText also clears the box's undo history, so the comparison keeps it too.
        m_table->setPlainText(shown);
    }
}

// Appends the file's rows to what the box already holds; it does not replace them. The settings
// change only later, in StoreControls.
void CPropPageFilenameToPassword::OnLoadFromFile() {
    FileDialogRequest request;
    request.default_extension = "txt";
    request.filter = kTableFilter;
    const auto chosen = Services().OpenFileNames(request);
    // Cancelling, or an empty selection, leaves the box unchanged. Of several chosen files, only
    // the first is read.
    if (!chosen || chosen->empty()) {
        return;
    }
    std::size_t replaced_lines = 0;
    // The reader reports through replaced_lines how many lines it replaced. That count is
    // announced only after the table is shown.
    const auto lines = ReadFileTableLines(chosen->front(), &replaced_lines);
    if (!lines) {
        Services().App().Alert(kCannotOpen);
        return;
    }
    const std::string loaded = JoinFileTableLines(*lines);
    std::string text = TableText();
    // The loaded lines start on a line of their own, even after a last line typed without a
    // line break.
    if (!text.empty() && text.back() != '\n' && !loaded.empty()) {
        text += "\r\n";
    }
    text += loaded;
    SetTableText(CleanUpBlankLines(text));
    if (replaced_lines > 0) {
        Services().App().Alert(ReplacedLinesWarning(chosen->front(), replaced_lines));
    }
    // What the file's own lines hold that a person should look at, by their line numbers.
    std::vector<std::string> warnings;
    // Parsed here only for its warnings; the parsed table itself is thrown away.
    ParseFileTableLines(*lines, warnings);
    if (!warnings.empty()) {
        // The file's path comes first, then one warning on each following line.
        std::string message = fmt::format("Check these lines of {}:", chosen->front());
        for (const std::string& warning : warnings) {
            message += "\n";
            message += warning;
        }
        Services().App().Warn(message);
    }
}

// The CRLF is added even when the box is empty or already ends in a line break. The joined text
// then goes through CleanUpBlankLines before it is shown.
void CPropPageFilenameToPassword::OnPaste() {
    const std::string clipboard = Services().ClipboardText();
    std::string text = TableText();
    text += "\r\n";
    text += Trim(clipboard);
    SetTableText(CleanUpBlankLines(text));
}

void CPropPageFilenameToPassword::OnSaveToFile() {
    FileDialogRequest request;
    request.default_extension = "txt";
    request.initial_name = "Files-to-Password Mapping Table";
    request.filter = kTableFilter;
    // No path means the dialog was cancelled, and nothing is written.
    const std::optional<std::string> path = Services().SaveFileName(request);
    if (!path) {
        return;
    }
    // Writes the box as it stands, in CRLF form, not the record's FileMapping, so edits not yet
    // stored are saved too.
    if (!WriteFileTableFile(*path, TableText())) {
        Services().App().Alert(kCannotCreate);
    }
}

} // namespace tessaril
