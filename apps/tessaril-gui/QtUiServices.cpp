// SPDX-License-Identifier: AGPL-3.0-or-later
#include "QtUiServices.h"

#include "host/HostChecks.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tessaril {

namespace {

// Splits on '|' and drops the empty parts that the closing "||" leaves. For example, "A
// (*.x)|*.x||" gives "A (*.x)" and "*.x".
QStringList SplitBars(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    while (!parts.isEmpty() && parts.back().isEmpty()) {
        parts.pop_back();
    }
    return parts;
}

// No selection becomes nullopt, the same as a cancelled dialog, so a returned list is never empty.
std::optional<std::vector<std::string>> ToPaths(const QStringList& files) {
    if (files.isEmpty()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const QString& file : files) {
        paths.push_back(file.toStdString());
    }
    return paths;
}

} // namespace

// The documents location can be empty or not yet exist, so it is checked before use.
QString DialogStartFolder(const std::string& folder) {
    if (!folder.empty() && QFileInfo(QString::fromStdString(folder)).isDir()) {
        return QString::fromStdString(folder);
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents;
    }
    return QDir::homePath();
}

// An empty or malformed filter leaves Qt's default name filter in place.
void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setWindowTitle(QString::fromStdString(request.title));
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    // Leading '*' and '.' are stripped because Qt adds the dot itself. For example, "*.pdf"
    // becomes "pdf".
    QString suffix = QString::fromStdString(request.default_extension);
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(DialogStartFolder(request.folder));
    if (!request.initial_name.empty()) {
        // A name with a folder of its own opens there.
        dialog.selectFile(QString::fromStdString(request.initial_name));
    }
}

// Parts are taken as label/pattern pairs; a trailing label with no pattern part is skipped by the
// i + 1 bound. Any parenthesised text in the label is replaced by the real patterns. For example,
// "Adobe Acrobat Files (*.pdf)|*.pdf||" gives "Adobe Acrobat Files (*.pdf)".
QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = SplitBars(filter);
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const qsizetype paren = label.indexOf(QLatin1Char('('));
        if (paren >= 0) {
            label = label.left(paren).trimmed();
        }
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            // Qt's "*.*" would only match names containing a dot, so it becomes "*" to also show
            // files without an extension.
            pattern = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
            if (!patterns.contains(pattern)) {
                patterns << pattern;
            }
        }
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QtUiServices::QtUiServices(ApplicationServices& app, QWidget* parent)
    : m_app(app), m_parent(parent) {}

// AnyFile lets the user type a name that does not exist yet; only the first selected path is
// returned.
std::optional<std::string> QtUiServices::SaveFileName(const FileDialogRequest& request) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const auto paths = ToPaths(dialog.selectedFiles());
    return paths ? std::optional<std::string>(paths->front()) : std::nullopt;
}

std::optional<std::vector<std::string>>
QtUiServices::OpenFileNames(const FileDialogRequest& request) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A single-file dialog unless the request asks for several; either way the files must exist.
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return ToPaths(dialog.selectedFiles());
}

// An empty topic opens index.html. A topic containing '/' is refused so only pages directly in the
// help folder open. False when there is no help folder, the page is missing, or the desktop cannot
// open it.
bool QtUiServices::ShowHelp(const std::string& topic) {
    const std::string page = topic.empty() ? std::string("index.html") : topic;
    const std::string folder = HelpFolder();
    if (folder.empty() || page.find('/') != std::string::npos) {
        return false;
    }
    const QString path = QString::fromStdString(folder + "/" + page);
    return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtUiServices::OpenWithShell(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string QtUiServices::ClipboardText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard the text is empty.
    return clipboard ? clipboard->text().toStdString() : std::string();
}

void QtUiServices::Beep() {
    QApplication::beep();
}

} // namespace tessaril
