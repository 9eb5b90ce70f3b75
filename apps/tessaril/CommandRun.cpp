// tessaril run: the job of an unattended run, from options, for people at a prompt; and the
// unattended run itself, started by the environment.

#include "Commands.h"
#include "TerminalProgressMonitor.h"
#include "core/ExitCodes.h"
#include "core/JobReport.h"
#include "core/RunBatch.h"
#include "core/SettingsPersistence.h"
#include "core/Shard.h"
#include "core/UnattendedRun.h"
#include "core/ValidateSettings.h"
#include "host/HeadlessApplication.h"
#include "host/HostChecks.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <memory>

namespace tessaril::cli {

namespace {

struct RunOptions {
    std::string settings_file;
    std::vector<std::string> inputs;
    std::string input_folder;
    bool recursive = false;
    std::string log_file;
    bool report = false;
    std::string shard; // "K/N", checked when parsed; empty for all the inputs
};

// The inputs of the share the options ask for (all of them without --shard), announced on the
// terminal; `listed` receives the number of inputs before the share was taken.
std::vector<std::string> InShard(const RunOptions& options, std::vector<std::string> inputs,
                                 std::size_t& listed) {
    listed = inputs.size();
    std::string error;
    const auto shard = options.shard.empty() ? std::nullopt : ParseShard(options.shard, error);
    if (!shard) {
        return inputs;
    }
    std::vector<std::string> selected = SelectShard(inputs, options.input_folder, *shard);
    std::printf("Shard %d/%d: %zu of %zu files\n", shard->index, shard->count, selected.size(),
                inputs.size());
    return selected;
}

// Why a folder gives no PDF files to secure, or nothing when it gives some.
std::string EmptyFolderReason(const std::string& folder, bool recursive) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (ec) {
        return fmt::format("input folder {}: {}", folder, ec.message());
    }
    if (!std::filesystem::is_directory(status)) {
        return fmt::format("the input folder {} is not a folder", folder);
    }
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return fmt::format("input folder {}: {}", folder, ec.message());
    }
    return fmt::format("no PDF files in the input folder {}{}", folder,
                       recursive ? " or its sub-folders" : "");
}

int Run(const RunOptions& options) {
    HeadlessApplication app;
    if (!CheckHostReady(app)) {
        return kExitFailed;
    }
    // Ctrl+C and SIGTERM cancel the batch from here on: the report is still written.
    TerminalProgressMonitor monitor;
    JobSettings settings;
    JobNotes notes;
    std::vector<std::string> report;
    const auto finish = [&](int status) {
        if (!options.log_file.empty() && !report.empty() &&
            !AppendRunLog(options.log_file, report, app.Files())) {
            std::fprintf(stderr, "tessaril: cannot write the run log %s\n",
                         options.log_file.c_str());
        }
        return status;
    };

    if (!LoadCommandSettings(settings, options.settings_file, &notes.warnings)) {
        report.push_back(ReportLine(kReportLoadFailed, options.settings_file));
        return finish(kExitFailed);
    }
    settings.SourceFile = options.settings_file;
    if (settings.OutputFolder.empty() || settings.PasswordFile.empty()) {
        settings.SetDefaultPaths();
    }
    if (!ValidateSettings(settings, app)) {
        report.push_back(ReportLine(kReportInvalidSettings, options.settings_file));
        return finish(kExitFailed);
    }
    report.push_back(ReportLine(kReportUsingSettings, options.settings_file));

    if (!settings.SaveFile) {
        // A command line has no open document to keep the security: nothing is written.
        notes.warnings.emplace_back(
            "Saving is off in these settings (SaveFile false): no secured copies are written "
            "and the documents are kept unchanged; the password log still lists the passwords "
            "they would have had.");
    }

    std::vector<std::string> inputs;
    std::size_t listed = 0;
    if (!options.input_folder.empty()) {
        const bool recursive = options.recursive || settings.UseSubFolders;
        CollectFolderFiles(options.input_folder, "*.pdf", inputs, recursive);
        if (inputs.empty()) {
            notes.no_input_reason = EmptyFolderReason(options.input_folder, recursive);
        }
        inputs = InShard(options, std::move(inputs), listed);
        report.push_back(ReportLine(kReportInputFolder, options.input_folder));
        report.push_back(ReportLine(kReportFileCount, fmt::format("{}", inputs.size())));
    } else {
        for (const auto& input : InShard(options, options.inputs, listed)) {
            inputs.push_back(input);
            report.push_back(ReportLine(kReportInputFile, input));
        }
    }

    if (inputs.empty() && listed > 0) {
        // Another share holds every file: this share is done.
        std::printf("Nothing to secure in this share.\n");
        return finish(kExitOk);
    }

    JobOutcome outcome;
    if (options.report) {
        outcome = RunJobWithReport(settings, inputs, app, monitor, notes);
    } else {
        outcome.processed = static_cast<int>(inputs.size());
        outcome.started = RunBatch(settings, inputs, outcome.errors, outcome.secured, app, monitor,
                                   &outcome.warnings);
        AddNoInputReason(outcome.errors, notes.no_input_reason);
    }
    monitor.Hide();
    const bool cancelled = monitor.IsCancelled();

    for (const std::string& warning : outcome.warnings) {
        std::fprintf(stderr, "Warning: %s\n", warning.c_str());
    }
    for (size_t i = 0; i < outcome.errors.size(); ++i) {
        std::fprintf(stderr, "Error %zu: %s\n", i + 1, outcome.errors[i].c_str());
        report.push_back(ReportLine(kReportError, outcome.errors[i]));
    }
    std::printf("%s\n", JobSummary(outcome).c_str());
    if (settings.SaveFile && outcome.secured > 0) {
        std::printf("Secured documents: %s\n", settings.OutputFolder.c_str());
    }
    if (outcome.started) {
        std::printf("Password log: %s\n", settings.PasswordFile.c_str());
    }
    if (options.report) {
        std::error_code ec;
        if (!outcome.log_error.empty()) {
            std::fprintf(stderr, "tessaril: cannot write the processing log %s (%s)\n",
                         outcome.log_path.c_str(), outcome.log_error.c_str());
        } else if (std::filesystem::exists(outcome.log_path, ec)) {
            std::printf("Processing log: %s\n", outcome.log_path.c_str());
        } else {
            std::fprintf(stderr, "tessaril: cannot write the processing log %s\n",
                         outcome.log_path.c_str());
        }
    }
    if (!settings.SaveFile && outcome.started) {
        std::printf("Saving is off (SaveFile false): no secured copies were written and the "
                    "documents were kept unchanged.\n");
    }
    if (cancelled) {
        const std::string message =
            fmt::format("Cancelled: {} of {} documents were not secured.",
                        outcome.processed - outcome.secured, outcome.processed);
        std::fprintf(stderr, "tessaril: %s\n", message.c_str());
        report.push_back(ReportLine(kReportError, message));
    }
    const bool all_secured = outcome.started && outcome.secured == outcome.processed;
    return finish(all_secured && !cancelled ? kExitOk : kExitFailed);
}

} // namespace

std::function<int()> SetupRunCommand(CLI::App& sub) {
    auto options = std::make_shared<RunOptions>();
    sub.footer(
        "Secure PDF files with the settings of a settings file (made with 'tessaril settings' or\n"
        "saved from the desktop program). Every document gets its passwords by the settings'\n"
        "method, the secured copies go to the settings' output folder and the passwords to the\n"
        "password log. Exit status: 0 when every document was secured, 1 when the settings\n"
        "failed to load or check, any document failed or the run was cancelled, 2 for a bad\n"
        "command line.\n\n"
        "Ctrl+C (SIGINT) or SIGTERM cancels: the document in hand is finished, the logs and\n"
        "the report are completed, and the exit status is 1. A second signal within a second\n"
        "is the same request; a later one ends the program at once.\n\n"
        "Examples:\n"
        "  tessaril run --settings job.tessaril --input-folder ~/payslips --recursive --report\n"
        "  tessaril run --settings job.tessaril --input a.pdf --input b.pdf --log run.log");
    sub.add_option("--settings", options->settings_file,
                   "Settings file to use, e.g. --settings job.tessaril")
        ->required();
    auto* input = sub.add_option("--input", options->inputs,
                                 "PDF file to secure; repeat for more, e.g. --input a.pdf");
    auto* folder = sub.add_option("--input-folder", options->input_folder,
                                  "Secure the PDF files of this folder, e.g. --input-folder in/");
    input->excludes(folder);
    sub.add_flag("--recursive", options->recursive,
                 "With --input-folder, also the PDF files of its sub-folders (linked folders too, "
                 "but no folder twice: each is entered once, by device and inode)");
    sub.add_option("--log", options->log_file,
                   "Append a short run report to this UTF-8 log file, e.g. --log run.log");
    sub.add_option("--shard", options->shard,
                   "Secure only share K of N of the input files, so that N machines split one "
                   "folder; e.g. --shard 2/4")
        ->check([](const std::string& text) {
            std::string error;
            return ParseShard(text, error) ? std::string() : error;
        });
    sub.add_flag("--report", options->report,
                 "Write the processing log (TessarilProcessingLog.txt) into the output folder");
    sub.callback([input, folder] {
        if (input->count() == 0 && folder->count() == 0) {
            throw CLI::RequiredError("--input or --input-folder");
        }
    });
    return [options] { return Run(*options); };
}

int RunUnattended() {
    HeadlessApplication app;
    TerminalProgressMonitor monitor;
    const UnattendedEnvironment environment = UnattendedEnvironment::FromProcess();
    UnattendedRun run(app, monitor, environment);
    app.RegisterStartupFinished([&] { run.OnStartup(); });
    app.Run();
    const SettingsFileProblems& problems = run.SettingsProblems();
    if (!problems.error.empty()) {
        std::fprintf(stderr, "Failed to load settings from: %s (%s)\n",
                     environment.config_file.c_str(), problems.error.c_str());
    }
    for (const std::string& warning : problems.warnings) {
        std::fprintf(stderr, "Warning: %s: %s\n", environment.config_file.c_str(), warning.c_str());
    }
    if (problems.error.empty() && environment.input_file.empty() &&
        environment.input_folder.empty()) {
        std::fputs("tessaril: neither TESSARIL_INPUT_FILE nor TESSARIL_INPUT_FOLDER is set; "
                   "nothing was secured\n",
                   stderr);
    }
    if (run.RunLogFailed()) {
        std::fprintf(stderr, "tessaril: cannot write the run log %s\n",
                     environment.log_file.c_str());
    }
    return run.ExitStatus();
}

} // namespace tessaril::cli
