// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril-gui: the desktop program. A small PDF viewer that loads the Tessaril plug-in from its
// plug-in folder; the plug-in adds its menu items and toolbar and secures documents.

#include "BuildInfo.h"
#include "DesktopApplication.h"
#include "MainWindow.h"
#include "PlugInHost.h"
#include "QtUiServices.h"
#include "util/BuildVersion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaril-gui"));
    QApplication::setOrganizationName(QStringLiteral("Quillmark"));
    // The shown version pairs the build-time number with the build's version line.
    QApplication::setApplicationVersion(QStringLiteral("%1 (%2)").arg(
        QStringLiteral(TESSARIL_VERSION), QString::fromStdString(tessaril::VersionLine())));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tessaril desktop program: a PDF viewer with the Tessaril plug-in, which secures\n"
        "batches of PDF documents with passwords (Extensions > Secure Files...).\n\n"
        "Unattended use: with TESSARIL_CONFIG_FILE naming a settings file, the plug-in secures\n"
        "TESSARIL_INPUT_FOLDER (or TESSARIL_INPUT_FILE) once the program has started, appends a\n"
        "report to TESSARIL_LOG_FILE and quits, with exit status 0 when every document was\n"
        "secured and 1 otherwise. TESSARIL_PLUGIN_DIR names another plug-in folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption secure(
        QStringLiteral("secure"),
        QStringLiteral("Secure the given PDF files, or the PDF files of the given folder, with "
                       "the saved settings (as Secure Files... does), then quit once the summary "
                       "is closed. Exit status 0 when every document was secured, 1 otherwise."));
    parser.addOption(secure);
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("Documents to open; with --secure, the files and folders to secure."),
        QStringLiteral("[PATH...]"));
    // process() handles --help and --version itself and ends the program on them or on a bad
    // option.
    parser.process(application);
    const bool securing = parser.isSet(secure);
    // A missing path is a usage error, status 2, distinct from the 1 of a run that did not secure
    // everything.
    if (securing && parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tessaril-gui: --secure needs the files or folders to secure\n");
        return 2;
    }

    // Declared in dependency order: the app borrows the window, ui borrows both, and the host
    // borrows all three. Reverse destruction thus runs the host's unload while everything it uses
    // still exists.
    tessaril::MainWindow window;
    tessaril::DesktopApplication app(window);
    if (securing) {
        std::vector<std::string> paths;
        for (const QString& path : parser.positionalArguments()) {
            paths.push_back(path.toStdString());
        }
        // Set before plug-ins load, so the paths are in place when start-up is announced.
        app.SetPathsToSecure(std::move(paths));
    }
    tessaril::QtUiServices ui(app, &window);
    tessaril::PlugInHost host(window, app, ui);
    // A document opening or closing can change what each button's enabled test answers.
    QObject::connect(&window, &tessaril::MainWindow::ActiveDocumentChanged, &host,
                     &tessaril::PlugInHost::UpdateToolButtons);

    const std::string folder = tessaril::PlugInHost::PlugInFolder();
    // With no plug-in the viewer still opens documents, but a --secure run fails at once with
    // status 1.
    if (folder.empty() || host.LoadFolder(folder) == 0) {
        std::fprintf(stderr, "tessaril-gui: no plug-in was loaded from %s\n",
                     folder.empty() ? "(no plug-in folder found)" : folder.c_str());
        if (securing) {
            return 1; // nothing could secure the documents
        }
    }

    window.show();
    // With --secure, the paths are inputs to secure, not documents to open.
    for (const QString& path : securing ? QStringList() : parser.positionalArguments()) {
        window.OpenDocument(path.toStdString());
    }
    // Once the event loop runs, the program has finished starting.
    QTimer::singleShot(0, &app, &tessaril::DesktopApplication::NotifyStartupFinished);
    const int status = QApplication::exec();
    // Unloads while the window still exists. A non-zero status from the event loop wins; otherwise
    // the status set through the application is returned.
    host.UnloadAll();
    // An unattended run says through the plug-in whether every document was secured.
    return status != 0 ? status : app.ExitStatus();
}
