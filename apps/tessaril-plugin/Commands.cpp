// The commands behind the menu items and toolbar buttons.

#include "PlugIn.h"

#include "core/JobReport.h"
#include "core/RunBatch.h"
#include "core/ValidateSettings.h"
#include "host/HostChecks.h"
#include "ui/CCustomMonitor.h"
#include "ui/CDlgAbout.h"
#include "ui/SettingsSheet.h"

#include <QApplication>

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

// The job with its processing log, under the "Securing Documents" window.
JobOutcome RunJob(JobSettings& settings, const std::vector<std::string>& inputs) {
    CCustomMonitor monitor;
    monitor.Create();
    return RunJobWithReport(settings, inputs, State().ui.App(), monitor);
}

} // namespace

void SecureFiles(void*) {
    PlugInState& state = State();
    ApplicationServices& app = state.ui.App();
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
    if (app.Question(JobSummary(outcome) + "\nDo you want to see processing details?", true)) {
        state.ui.OpenWithShell(outcome.log_path);
    }
}

void SecureCurrentFile(void*) {
    PlugInState& state = State();
    ApplicationServices& app = state.ui.App();
    JobSettings& settings = state.settings;
    if (!CheckHostReady(app)) {
        return;
    }
    FillDefaultPaths(settings);
    if (!ValidateSettings(settings, app)) {
        // The sheet lets the user put the settings right, then secures this document.
        settings.InputType = CurrentDocument;
        SecureFiles(nullptr);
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

void ShowHelpCommand(void*) {
    State().ui.ShowHelp("");
}

void ShowAbout(void*) {
    CDlgAbout dialog(QApplication::activeWindow());
    dialog.exec();
}

bool IsDocumentOpen(void*) {
    return State().ui.App().ActiveDocumentPath().has_value();
}

} // namespace tessaril::plugin
