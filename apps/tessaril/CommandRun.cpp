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

int Run(const RunOptions& options) {
    HeadlessApplication app;
    if (!CheckHostReady(app)) {
        return kExitFailed;
    }
    JobSettings settings;
    std::vector<std::string> report;
    const auto finish = [&](int status) {
        if (!options.log_file.empty() && !report.empty() &&
            !AppendRunLog(options.log_file, report)) {
            std::fprintf(stderr, "tessaril: cannot write the run log %s\n",
                         options.log_file.c_str());
        }
        return status;
    };

    if (!LoadSettingsFile(settings, options.settings_file)) {
        std::fprintf(stderr, "Failed to load settings from: %s\n", options.settings_file.c_str());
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

    std::vector<std::string> inputs;
    std::size_t listed = 0;
    if (!options.input_folder.empty()) {
        CollectFolderFiles(options.input_folder, "*.pdf", inputs,
                           options.recursive || settings.UseSubFolders);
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

    TerminalProgressMonitor monitor;
    JobOutcome outcome;
    if (options.report) {
        outcome = RunJobWithReport(settings, inputs, app, monitor);
    } else {
        outcome.processed = static_cast<int>(inputs.size());
        outcome.started = RunBatch(settings, inputs, outcome.errors, outcome.secured, app, monitor);
    }
    monitor.Hide();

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
    const bool all_secured = outcome.started && outcome.secured == outcome.processed;
    return finish(all_secured ? kExitOk : kExitFailed);
}

} // namespace

std::function<int()> SetupRunCommand(CLI::App& sub) {
    auto options = std::make_shared<RunOptions>();
    sub.footer(
        "Secure PDF files with the settings of a settings file (made with 'tessaril settings' or\n"
        "saved from the desktop program). Every document gets its passwords by the settings'\n"
        "method, the secured copies go to the settings' output folder and the passwords to the\n"
        "password log. Exit status: 0 when every document was secured, 1 when the settings\n"
        "failed to load or check or any document failed, 2 for a bad command line.\n\n"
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
    UnattendedRun run(app, monitor, UnattendedEnvironment::FromProcess());
    app.RegisterStartupFinished([&] { run.OnStartup(); });
    app.Run();
    return run.ExitStatus();
}

} // namespace tessaril::cli
