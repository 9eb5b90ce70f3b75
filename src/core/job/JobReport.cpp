// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/JobReport.h"

#include "core/batch/RunBatch.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/ValidateSettings.h"
#include "host/HostFolders.h"
#include "util/FileNames.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessaril {

// Appends the reason to every error that equals the bare message exactly. An empty reason leaves
// the list unchanged, so no empty " ()" appears. A message that already carries a reason no longer
// matches, so a second call adds nothing.
void AddNoInputReason(std::vector<std::string>& errors, const std::string& reason) {
    if (reason.empty()) {
        return;
    }
    for (std::string& error : errors) {
        if (error == "No input PDF files selected.") {
            error += fmt::format(" ({})", reason);
        }
    }
}

JobOutcome RunJobWithReport(JobSettings& settings, const std::vector<std::string>& inputs,
                            ApplicationServices& app, CProgressMonitorWrapper& monitor,
                            const JobNotes& notes) {
    // Options left at their defaults keep report true and the default BatchOptions, so this always
    // takes the full logging path of RunJob.
    JobOptions options;
    options.notes = notes;
    return RunJob(settings, inputs, app, monitor, options);
}

JobOutcome RunJob(JobSettings& settings, const std::vector<std::string>& inputs,
                  ApplicationServices& app, CProgressMonitorWrapper& monitor,
                  const JobOptions& options) {
    JobOutcome outcome;
    outcome.processed = static_cast<int>(inputs.size());
    // A log given in the options is used; otherwise the program's single log. The batch gets a
    // copy of the options pointing at this same log, so its lines land in the file this function
    // opens and closes.
    ProcessingLog& log = options.batch.log ? *options.batch.log : ProcessingLog::Instance();
    BatchOptions batch = options.batch;
    batch.log = &log;
    // Assigning through this base reference replaces only the BatchOutcome part, so `processed`
    // set above (and `log_path` below) survive the batch's result.
    BatchOutcome& batch_outcome = outcome;
    // Without the report no log is opened here, but the no-input reason is still added to the
    // errors the caller sees.
    if (!options.report) {
        batch_outcome = RunBatch(settings, inputs, app, monitor, batch);
        AddNoInputReason(outcome.errors, options.notes.no_input_reason);
        return outcome;
    }
    const JobNotes& notes = options.notes;
    // For example OutputFolder "/out" gives "/out/TessarilProcessingLog.txt"; an empty
    // OutputFolder leaves the bare file name.
    outcome.log_path = settings.OutputFolder;
    if (!outcome.log_path.empty() && outcome.log_path.back() != '/') {
        outcome.log_path += '/';
    }
    outcome.log_path += "TessarilProcessingLog.txt";
    // The batch makes the output folder only later; without this the first job into a new
    // folder would leave no processing log at all.
    EnsureParentFolder(outcome.log_path);
    // An existing log of this name is not reused: the name is changed to a numbered free one, so
    // each job's log is a file of its own.
    MakeUniqueNameSpaced(outcome.log_path);

    log.LogOpen(outcome.log_path, app);
    log.LogSeparator();
    log.LogValue(app.HostProgram(), "");
    log.LogTimestamp("Processing job started");
    log.LogValue("Password generation method", settings.DescribeMethod());
    log.LogNumber("Number of input documents", outcome.processed);
    log.LogValue("Output folder", settings.OutputFolder);
    log.LogValue("Output password storage file", settings.PasswordFile);
    for (const std::string& warning : SettingsWarnings(settings)) {
        log.LogValue("Warning", warning);
    }
    for (const std::string& warning : notes.warnings) {
        log.LogValue("Warning", warning);
    }
    // The header is flushed before the batch writes any lines of its own.
    log.LogFlush();

    batch_outcome = RunBatch(settings, inputs, app, monitor, batch);
    // The reason is added before the error lines are written, so the logged line carries it too.
    AddNoInputReason(outcome.errors, notes.no_input_reason);

    // Numbered from 1, the same numbering as FoldedErrorLines on the terminal.
    for (size_t i = 0; i < outcome.errors.size(); ++i) {
        log.LogValue(fmt::format("Error {}:", i + 1), outcome.errors[i], 1);
    }
    log.LogNumber("Number of documents processed", outcome.processed);
    log.LogNumber("Number of documents secured", outcome.secured);
    // Failed is everything not secured, including documents a cancel left untried: for 10 inputs,
    // 6 secured and 3 untried, failed is 4 and the cancel line names the 3.
    log.LogNumber("Number of documents failed", outcome.processed - outcome.secured);
    if (outcome.cancelled) {
        // The failed count holds the documents a cancel left untried: say how many they are.
        log.LogValue("Processing job cancelled",
                     outcome.not_tried == 1
                         ? std::string("1 document was not tried")
                         : fmt::format("{} documents were not tried", outcome.not_tried));
    }
    log.LogTimestamp("Processing job finished");
    log.LogSeparator();
    // A log that cannot be closed whole does not change the batch's result; only log_error records
    // why.
    if (!log.LogClose(app, "Tessaril")) {
        outcome.log_error = log.WriteError();
    }
    return outcome;
}

std::string JobSummary(const JobOutcome& outcome) {
    std::string summary =
        fmt::format("Total number of input files: {}\nTotal number of files secured: {}\n"
                    "Total number of files failed: {}",
                    outcome.processed, outcome.secured, outcome.processed - outcome.secured);
    // With 5 inputs and 5 secured the summary ends at "failed: 0" unless the job was cancelled.
    if (outcome.cancelled) {
        summary += outcome.not_tried == 1
                       ? std::string("\nThe job was cancelled: 1 file was not tried.")
                       : fmt::format("\nThe job was cancelled: {} files were not tried.",
                                     outcome.not_tried);
    }
    return summary;
}

std::string JobWarningsSummary(const JobOutcome& outcome) {
    constexpr std::size_t kShown = 3;
    if (outcome.warnings.empty()) {
        return {};
    }
    std::string summary = "Warnings:";
    for (std::size_t i = 0; i < outcome.warnings.size() && i < kShown; ++i) {
        summary += "\n" + outcome.warnings[i];
    }
    // The min keeps the subtraction from wrapping below zero when fewer than three warnings exist.
    // With 5 warnings, 3 are shown and "2 more warnings" follows; with 4, the singular line.
    if (const std::size_t more =
            outcome.warnings.size() - std::min(outcome.warnings.size(), kShown);
        more > 0) {
        summary += more == 1
                       ? std::string("\n1 more warning is in the processing details.")
                       : fmt::format("\n{} more warnings are in the processing details.", more);
    }
    return summary;
}

} // namespace tessaril
