// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A job: the batch wrapped in its report, the numbered processing log in the output folder.

#include "core/batch/CProgressMonitorWrapper.h"
#include "core/batch/RunBatch.h"
#include "core/settings/JobSettings.h"
#include "host/ApplicationServices.h"

#include <string>
#include <vector>

namespace tessaril {

// What a job did: its batch's outcome, and its processing log.
struct JobOutcome : BatchOutcome {
    int processed = 0;     // number of inputs
    std::string log_path;  // the processing log (it may be missing when it could not open)
    std::string log_error; // why the processing log could not be written whole, or empty
};

// What a caller knows about a job beyond its settings, for the report.
struct JobNotes {
    // Written as "Warning : <text>" lines after the header, before the batch, after those of
    // SettingsWarnings (settings file keys that were not used as written, a run that writes no
    // files).
    std::vector<std::string> warnings;
    // Why the input list is empty (a missing input folder, say); added to the batch's "No
    // input PDF files selected." in parentheses.
    std::string no_input_reason;
};

// How a job runs.
struct JobOptions {
    // With the numbered processing log in the output folder (see RunJob).
    bool report = true;
    // The number of jobs, and the processing log (null for the program's log).
    BatchOptions batch;
    JobNotes notes;
};

// The one flow of every job: `tessaril run`, the unattended run and the desktop commands. With
// options.report it opens a new processing log in settings.OutputFolder
// ("TessarilProcessingLog.txt", numbered when taken), writes the job's header lines and
// warnings, runs the batch, then writes the errors, the counts and the closing lines; without,
// it runs the batch alone. `processed` is the count reported as processed (the number of
// inputs); notes.no_input_reason is added to the batch's message for an empty input list.
JobOutcome RunJob(JobSettings& settings, const std::vector<std::string>& inputs,
                  ApplicationServices& app, CProgressMonitorWrapper& monitor,
                  const JobOptions& options);

// RunJob with the processing log, the given notes and the default number of jobs.
JobOutcome RunJobWithReport(JobSettings& settings, const std::vector<std::string>& inputs,
                            ApplicationServices& app, CProgressMonitorWrapper& monitor,
                            const JobNotes& notes = {});

// Adds `reason` in parentheses to the batch's "No input PDF files selected." in `errors`.
void AddNoInputReason(std::vector<std::string>& errors, const std::string& reason);

// "Total number of input files: %d\nTotal number of files secured: %d\nTotal number of files
// failed: %d" for the outcome; after a cancel one more line, "The job was cancelled: %d files
// were not tried." ("1 file was not tried").
std::string JobSummary(const JobOutcome& outcome);

// The documents' warnings for a summary that a person reads once at the end of a job (the
// desktop program's closing question): "Warnings:", then the first three warnings, each on a
// line of its own, then how many more the processing log holds. Empty without warnings.
std::string JobWarningsSummary(const JobOutcome& outcome);

} // namespace tessaril
