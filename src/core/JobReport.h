#pragma once
// A job: the batch wrapped in its report, the numbered processing log in the output folder.

#include "core/CProgressMonitorWrapper.h"
#include "core/JobSettings.h"
#include "host/ApplicationServices.h"

#include <string>
#include <vector>

namespace tessaril {

struct JobOutcome {
    bool started = false; // RunBatch's result
    int processed = 0;    // number of inputs
    int secured = 0;
    std::vector<std::string> errors; // one per failed document or batch-level failure
    std::string log_path;  // the processing log (it may be missing when it could not open)
    std::string log_error; // why the processing log could not be written whole, or empty
};

// Opens a new processing log in settings.OutputFolder ("TessarilProcessingLog.txt", numbered
// when taken), writes the job's header lines, runs the batch, then writes the errors, the counts
// and the closing lines. `processed` is the count reported as processed (the number of inputs).
JobOutcome RunJobWithReport(JobSettings& settings, const std::vector<std::string>& inputs,
                            ApplicationServices& app, CProgressMonitorWrapper& monitor);

// "Total number of input files: %d\nTotal number of files secured: %d\nTotal number of files
// failed: %d" for the outcome.
std::string JobSummary(const JobOutcome& outcome);

} // namespace tessaril
