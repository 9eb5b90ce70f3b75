// SPDX-License-Identifier: AGPL-3.0-or-later
// The commands behind the menu items and toolbar buttons.

#include "PlugIn.h"

#include "core/batch/RunBatch.h"
#include "core/job/JobReport.h"
#include "core/settings/ValidateSettings.h"
#include "host/HostChecks.h"
#include "ui/CCustomMonitor.h"
#include "ui/CDlgAbout.h"
#include "ui/SettingsSheet.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>

namespace tessaril::plugin {

namespace {

constexpr const char* kNoSecurityChange =
    "The security settings do not allow password protecting the current document.";

void FillDefaultPaths(JobSettings& settings) {
    if (settings.OutputFolder.empty() || settings.PasswordFile.empty()) {
        settings.SetDefaultPaths();
    }
}

bool ActiveDocumentAllowsSecurityChange() {
    return Tables().acro_view.table->PermissionRequest(
               kPermissionObjectDocument, kPermissionChangeSecurity) == kPermissionGranted;
}

// The multi-selection file dialog of PDF files; false when cancelled.
bool ChooseFiles(std::vector<std::string>& inputs) {
    FileDialogRequest request;
    request.title = "Open";
    request.default_extension = "*.pdf";
    request.filter = "Adobe Acrobat Files (*.pdf)|*.pdf||";
    request.multiple = true;
    request.folder = State().settings.LastInputFolder; // where documents were taken from before
    const auto files = State().ui.OpenFileNames(request);
    if (!files) {
        return false;
    }
    inputs.insert(inputs.end(), files->begin(), files->end());
    return true;
}

// Says that a batch has ended through the desktop's notifications when the program's window is
// not in front, where the summary would go unseen. Uses notify-send (libnotify-bin), started
// without a shell, when it is installed; says nothing otherwise.
void NotifyIfInBackground(const JobOutcome& outcome) {
    if (QApplication::activeWindow() != nullptr) {
        return;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (program.isEmpty()) {
        return;
    }
    QProcess::startDetached(program, {QStringLiteral("--app-name=Tessaril"),
                                      QStringLiteral("--icon=tessaril"), QStringLiteral("Tessaril"),
                                      QString::fromStdString(JobSummary(outcome))});
}

// The question that ends a job: its counts, what its documents warned of, and whether to show
// the processing log.
std::string ClosingQuestion(const JobOutcome& outcome) {
    std::string question = JobSummary(outcome);
    if (const std::string warnings = JobWarningsSummary(outcome); !warnings.empty()) {
        question += "\n\n" + warnings + "\n";
    }
    return question + "\nDo you want to see processing details?";
}

// The job with its processing log, under the "Securing Documents" window.
JobOutcome RunJob(JobSettings& settings, const std::vector<std::string>& inputs) {
    CCustomMonitor monitor;
    monitor.Create();
    JobOutcome outcome = RunJobWithReport(settings, inputs, State().app, monitor);
    NotifyIfInBackground(outcome);
    return outcome;
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Ends the program started with paths to secure, with `status`.
void QuitWithStatus(ApplicationServices& app, int status) {
    app.SetExitStatus(status);
    app.ExecuteMenuItem("Quit");
}

} // namespace

void SecureFiles() {
    PlugInState& state = State();
    ApplicationServices& app = state.app;
    JobSettings& settings = state.settings;
    if (!CheckHostReady(app)) {
        return;
    }
    {
        SettingsSheet sheet(state.ui);
        sheet.settings = &settings;
        FillDefaultPaths(settings);
        if (!ShowSettingsSheet(sheet)) {
            return;
        }
    }
    if (!ValidateSettings(settings, app)) {
        return;
    }

    std::vector<std::string> inputs;
    switch (settings.InputType) {
    case IndividualFiles:
        if (!ChooseFiles(inputs)) {
            return;
        }
        break;
    case CurrentDocument:
        if (!app.ActiveDocumentPath()) {
            if (!ChooseFiles(inputs)) {
                return;
            }
            break;
        }
        if (!ActiveDocumentAllowsSecurityChange()) {
            app.Alert(kNoSecurityChange);
            return;
        }
        inputs.emplace_back(kActiveDocumentMarker);
        break;
    default: // Folder, and any value the program does not know
        if (!ChooseFolder(app, "Select input folder:", settings.LastInputFolder)) {
            return;
        }
        CollectFolderFiles(settings.LastInputFolder, std::string("*.") + "pdf", inputs,
                           settings.UseSubFolders, settings.OutputFolder);
        break;
    }

    const JobOutcome outcome = RunJob(settings, inputs);
    if (app.Question(ClosingQuestion(outcome), true)) {
        state.ui.OpenWithShell(outcome.log_path);
    }
}

void SecurePaths(const std::vector<std::string>& paths) {
    PlugInState& state = State();
    ApplicationServices& app = state.app;
    JobSettings& settings = state.settings;
    if (!CheckHostReady(app)) {
        QuitWithStatus(app, 1);
        return;
    }
    // The input type comes from the paths; the one saved for the menu command stays as it was.
    const int saved_input_type = settings.InputType;
    const std::string saved_input_folder = settings.LastInputFolder;
    const bool one_folder = paths.size() == 1 && IsFolder(paths.front());
    settings.InputType = one_folder ? Folder : IndividualFiles;
    FillDefaultPaths(settings);
    // Settings never saved are the initial values, which no method can secure with: the sheet
    // comes first, as it does from the menu, rather than a message about them.
    bool ready = state.settings_loaded && ValidateSettings(settings, app);
    if (!ready) {
        // As from the menu: the sheet lets the user put the settings right.
        SettingsSheet sheet(state.ui);
        sheet.settings = &settings;
        ready = ShowSettingsSheet(sheet) && ValidateSettings(settings, app);
    }
    JobOutcome outcome;
    if (ready) {
        settings.InputType = one_folder ? Folder : IndividualFiles; // whatever the sheet shows
        std::vector<std::string> inputs;
        if (one_folder) {
            settings.LastInputFolder = paths.front();
            CollectFolderFiles(paths.front(), std::string("*.") + "pdf", inputs,
                               settings.UseSubFolders, settings.OutputFolder);
        } else {
            // Files; a folder among several paths adds its PDF files as the folder input does.
            for (const std::string& path : paths) {
                if (IsFolder(path)) {
                    CollectFolderFiles(path, std::string("*.") + "pdf", inputs,
                                       settings.UseSubFolders, settings.OutputFolder);
                } else {
                    inputs.push_back(path);
                }
            }
        }
        outcome = RunJob(settings, inputs);
        if (app.Question(ClosingQuestion(outcome), true)) {
            state.ui.OpenWithShell(outcome.log_path);
        }
    }
    settings.InputType = saved_input_type;
    settings.LastInputFolder = saved_input_folder;
    const bool all_secured =
        ready && outcome.started && outcome.processed > 0 && outcome.secured == outcome.processed;
    QuitWithStatus(app, all_secured ? 0 : 1);
}

void SecureCurrentFile() {
    PlugInState& state = State();
    ApplicationServices& app = state.app;
    JobSettings& settings = state.settings;
    if (!CheckHostReady(app)) {
        return;
    }
    FillDefaultPaths(settings);
    if (!ValidateSettings(settings, app)) {
        // The sheet lets the user put the settings right, then secures this document.
        settings.InputType = CurrentDocument;
        SecureFiles();
        return;
    }
    if (!app.ActiveDocumentPath()) {
        app.Alert("Please open a PDF document to secure.");
        return;
    }
    if (!ActiveDocumentAllowsSecurityChange()) {
        app.Alert(kNoSecurityChange);
        return;
    }
    const JobOutcome outcome = RunJob(settings, {kActiveDocumentMarker});
    if (outcome.secured != 0) {
        app.Alert("The current document has been secured. Close and reopen this document to see "
                  "updated security properties.");
    } else if (app.Question(
                   "Could not secure the current PDF document.\nDo you want to open processing "
                   "report?",
                   true)) {
        state.ui.OpenWithShell(outcome.log_path);
    }
}

void ShowHelpCommand() {
    State().ui.ShowHelp("");
}

void ShowAbout() {
    CDlgAbout dialog(QApplication::activeWindow());
    dialog.exec();
}

bool IsDocumentOpen() {
    return State().app.ActiveDocumentPath().has_value();
}

} // namespace tessaril::plugin
