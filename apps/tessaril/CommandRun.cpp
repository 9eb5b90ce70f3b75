// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run: the job of an unattended run, from options, for people at a prompt; and the
// unattended run itself, started by the environment.

#include "Commands.h"
#include "TerminalProgressMonitor.h"
#include "core/batch/RunBatch.h"
#include "core/job/ErrorLines.h"
#include "core/job/ExitCodes.h"
#include "core/job/JobReport.h"
#include "core/job/RunReport.h"
#include "core/job/Shard.h"
#include "core/job/UnattendedJob.h"
#include "core/job/UnattendedRun.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HeadlessApplication.h"
#include "host/HostChecks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <memory>

namespace tessaril::cli {

namespace {

// Secures a batch in one of two ways. Run serves the `run` subcommand: it builds an
// UnattendedJobRequest from the parsed options, and PrepareUnattendedJob loads and checks the
// settings and lists the inputs. The job then runs under a TerminalProgressMonitor, and Run prints
// a summary. RunUnattended takes its job from the process environment; UnattendedRun starts it
// once the HeadlessApplication reports that startup has finished. In both ways, settings-file
// problems go through ReportSettingsFileProblems, and the exit status comes from the job or the
// run.
struct RunOptions {
    std::string settings_file;
    std::vector<std::string> inputs;
    std::string input_folder;
    bool recursive = false;
    std::string log_file;
    bool report = false;
    std::string shard; // "K/N", checked when parsed; empty for all the inputs
    int jobs = 0;      // documents secured at once; 0 for the default
};

// The host check comes before anything is read. When it fails, Run returns at once, without a
// report or run log.
int Run(const RunOptions& options) {
    HeadlessApplication app;
    if (!CheckHostReady(app)) {
        return kExitFailed;
    }
    // Ctrl+C and SIGTERM cancel the batch from here on: the report is still written.
    TerminalProgressMonitor monitor;
    UnattendedJobRequest request;
    request.settings_file = options.settings_file;
    request.input_files = options.inputs;
    request.input_folder = options.input_folder;
    request.recursive = options.recursive;
    request.default_paths_before_check = true;
    request.explain_empty_folder = true;
    // The error is discarded because the --shard check has already run ParseShard on this same
    // text while parsing.
    if (!options.shard.empty()) {
        std::string error;
        request.shard = ParseShard(options.shard, error); // checked when parsed
    }
    request.job.report = options.report;
    request.job.batch.jobs = options.jobs;
    // Captures `options` by reference. This is safe only because the callback runs inside
    // PrepareUnattendedJob, while Run is still on the stack.
    request.on_read = [&](const SettingsFileProblems& problems) {
        ReportSettingsFileProblems(options.settings_file, problems);
    };
    UnattendedJob job = PrepareUnattendedJob(std::move(request), app);
    // Taken by reference so that lines pushed later, such as the cancel message, reach the run log
    // through `finish`.
    std::vector<std::string>& report = job.report;
    // Every return after preparation goes through this helper. It appends the report to --log only
    // when a log file was given and the report has lines. A failed append is only reported: the
    // exit status stays as given.
    const auto finish = [&](int status) {
        if (!options.log_file.empty() && !report.empty() &&
            !AppendRunLog(options.log_file, report, app.Files())) {
            std::fprintf(stderr, "tessaril: cannot write the run log %s\n",
                         options.log_file.c_str());
        }
        return status;
    };
    // The settings failed to load or check. The report lines gathered so far still go to the run
    // log.
    if (!job.checked) {
        return finish(kExitFailed);
    }
    if (job.request.shard) {
        // For example: "Shard 2/4: 25 of 100 files", meaning this share holds 25 of the 100 listed
        // inputs.
        std::printf("Shard %d/%d: %zu of %zu files\n", job.request.shard->index,
                    job.request.shard->count, job.inputs.size(), job.listed);
    }
    // An empty share runs no batch. The exit status is still the one the job gives.
    if (job.ShareIsEmpty()) {
        std::printf("Nothing to secure in this share.\n");
        return finish(job.ExitStatus());
    }

    RunUnattendedJob(job, app, monitor);
    // The monitor is hidden before anything else is printed, so the summary lines do not mix with
    // the progress display.
    monitor.Hide();
    const JobSettings& settings = job.settings;
    // Dereferenced only after RunUnattendedJob. The early returns above never reach it.
    const JobOutcome& outcome = *job.outcome;
    const bool cancelled = monitor.IsCancelled();
    for (const std::string& warning : outcome.warnings) {
        std::fprintf(stderr, "Warning: %s\n", warning.c_str());
    }
    // A run of errors alike (a read-only or full output folder fails every document) is one
    // line here; the processing log and the run log keep every document's line.
    for (const std::string& line : FoldedErrorLines(outcome.errors)) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::printf("%s\n", JobSummary(outcome).c_str());
    // The output folder is named only when saving is on and at least one document was secured.
    if (settings.SaveFile && outcome.secured > 0) {
        std::printf("Secured documents: %s\n", settings.OutputFolder.c_str());
    }
    if (outcome.started) {
        std::printf("Password log: %s\n", settings.PasswordFile.c_str());
    }
    if (options.report) {
        std::error_code ec;
        // Three cases: the log reported its own error; the file exists; or it is missing with no
        // error given. In the last case, an error from `exists` also lands there.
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
        // For example, 10 processed with 7 secured gives "Cancelled: 3 of 10 documents were not
        // secured."
        const std::string message =
            fmt::format("Cancelled: {} of {} documents were not secured.",
                        outcome.processed - outcome.secured, outcome.processed);
        std::fprintf(stderr, "tessaril: %s\n", message.c_str());
        // Added to the report before `finish`, so the run log records the cancellation too.
        report.push_back(ReportLine(kReportError, message));
    }
    // Status 0 needs both a job status of 0 and no cancellation. Any other outcome gives
    // kExitFailed.
    return finish(job.ExitStatus() == 0 && !cancelled ? kExitOk : kExitFailed);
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
        "Ctrl+C (SIGINT) or SIGTERM cancels: the documents in hand are finished, the logs and\n"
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
    // Together with the callback below, this means exactly one of --input and --input-folder is
    // given.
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
    sub.add_option(
           "--jobs", options->jobs,
           "Secure this many documents at once (default: one more than the cores, also with 0); "
           "the results are the same for any number, e.g. --jobs 4")
        ->check([](const std::string& text) {
            int jobs = 0;
            std::string error;
            return ParseJobCount(text, jobs, error) ? std::string() : error;
        });
    sub.add_flag("--report", options->report,
                 "Write the processing log (TessarilProcessingLog.txt) into the output folder");
    // The callback runs after parsing, so the counts are final. Without either option, the command
    // line is refused as a missing required option.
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
    // The environment only flags the bad value. The variable is parsed again here just to get the
    // text of the error, and the run goes on with the default number of jobs.
    if (environment.jobs_invalid) {
        int jobs = 0;
        std::string error;
        const char* value = std::getenv("TESSARIL_JOBS");
        ParseJobCount(StripQuotes(value ? value : ""), jobs, error);
        std::fprintf(stderr, "Warning: TESSARIL_JOBS: %s; the default number of jobs is used\n",
                     error.c_str());
    }
    UnattendedRun run(app, monitor, environment);
    // Registered before app.Run, which blocks until the application finishes. The run therefore
    // starts inside the application's loop, after startup.
    app.RegisterStartupFinished([&] { run.OnStartup(); });
    app.Run();
    const SettingsFileProblems& problems = run.SettingsProblems();
    // The settings problems are read only after the loop ends, since the run loads the file during
    // it.
    ReportSettingsFileProblems(environment.config_file, problems);
    // Printed only when the settings loaded without error, so a bad settings file does not also
    // get this message.
    if (problems.error.empty() && environment.input_file.empty() &&
        environment.input_folder.empty()) {
        std::fputs("tessaril: neither TESSARIL_INPUT_FILE nor TESSARIL_INPUT_FOLDER is set; "
                   "nothing was secured\n",
                   stderr);
    }
    // The report keeps its lines exactly ("Number of PDF files:  0", "No input PDF files
    // selected."); the terminal hears why.
    if (std::error_code ec; problems.error.empty() && !environment.input_folder.empty() &&
                            !std::filesystem::is_directory(environment.input_folder, ec)) {
        std::fprintf(stderr, "tessaril: %s; nothing was secured\n",
                     EmptyFolderReason(environment.input_folder, false).c_str());
    }
    // A failed run-log write is reported here but does not change the exit status, which comes
    // from the run alone.
    if (run.RunLogFailed()) {
        std::fprintf(stderr, "tessaril: cannot write the run log %s\n",
                     environment.log_file.c_str());
    }
    return run.ExitStatus();
}

} // namespace tessaril::cli
