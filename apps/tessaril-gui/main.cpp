// tessaril-gui: the desktop program. A small PDF viewer that loads the Tessaril plug-in from its
// plug-in folder; the plug-in adds its menu items and toolbar and secures documents.

#include "BuildInfo.h"
#include "DesktopApplication.h"
#include "MainWindow.h"
#include "PlugInHost.h"
#include "core/BuildVersion.h"
#include "ui/QtUiServices.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaril-gui"));
    QApplication::setOrganizationName(QStringLiteral("Quillmark"));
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
    parser.addPositionalArgument(QStringLiteral("PDF"), QStringLiteral("Documents to open."),
                                 QStringLiteral("[PDF...]"));
    parser.process(application);

    tessaril::MainWindow window;
    tessaril::DesktopApplication app(window);
    tessaril::QtUiServices ui(app, &window);
    tessaril::PlugInHost host(window, app, ui);
    QObject::connect(&window, &tessaril::MainWindow::ActiveDocumentChanged, &host,
                     &tessaril::PlugInHost::UpdateToolButtons);

    const std::string folder = tessaril::PlugInHost::PlugInFolder();
    if (folder.empty() || host.LoadFolder(folder) == 0) {
        std::fprintf(stderr, "tessaril-gui: no plug-in was loaded from %s\n",
                     folder.empty() ? "(no plug-in folder found)" : folder.c_str());
    }

    window.show();
    for (const QString& path : parser.positionalArguments()) {
        window.OpenDocument(path.toStdString());
    }
    // Once the event loop runs, the program has finished starting.
    QTimer::singleShot(0, &app, &tessaril::DesktopApplication::NotifyStartupFinished);
    const int status = QApplication::exec();
    host.UnloadAll();
    // An unattended run says through the plug-in whether every document was secured.
    return status != 0 ? status : app.ExitStatus();
}
