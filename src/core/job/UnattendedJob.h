// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The job of an unattended run: a settings record of its own, loaded from a settings file
// rather than the live settings, and inputs named from outside. The unattended run started by
// the environment and `tessaril run` go through the same two steps: PrepareUnattendedJob loads
// and checks the record and collects the inputs (one or more files, or the PDF files of a
// folder, or one share of them), and RunUnattendedJob runs the job (RunJob). Along the way the
// run report is kept: the lines that go to the run log.

#include "core/batch/CProgressMonitorWrapper.h"
#include "core/job/JobReport.h"
#include "core/job/Shard.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/ApplicationServices.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {

// What an unattended job is asked to do.
struct UnattendedJobRequest {
    std::string settings_file;
    std::vector<std::string> input_files; // used when input_folder is empty
    std::string input_folder;             // its PDF files ("*.pdf")
    bool recursive = false;               // sub-folders too, besides the settings' UseSubFolders
    // Fill an empty output folder or password log path before the settings are checked (a
    // settings file without paths then passes the check), not only just before the batch.
    bool default_paths_before_check = false;
    // Only the inputs of this share (SelectShard), or all of them.
    std::optional<Shard> shard;
    // Say why an input folder gave no files (a missing folder, say) after the batch's "No input
    // PDF files selected.", rather than the bare message.
    bool explain_empty_folder = false;
    // How the job runs; its notes receive the settings file's warnings, a note when the settings
    // save nothing and, when asked, why an input folder gave no files.
    JobOptions job;
    // Called once the settings file was read, loaded or not, before the settings are checked:
    // what was wrong with the file is then said before what the check says. May be empty.
    std::function<void(const SettingsFileProblems&)> on_read;
};

// Where an unattended job stands, step by step.
struct UnattendedJob {
    UnattendedJobRequest request;
    JobSettings settings;          // the job's own record, as loaded
    SettingsFileProblems problems; // why the file did not load; keys not used as written
    bool loaded = false;
    bool checked = false;              // loaded and passed the settings check
    std::vector<std::string> inputs;   // the inputs of the job (of its share)
    std::size_t listed = 0;            // the inputs before the share was taken
    std::optional<JobOutcome> outcome; // once the job ran
    // The run report: the settings file used (or why not), the input, one line per error.
    std::vector<std::string> report;

    // True when the job has inputs to secure: the settings were checked and the input list is
    // not empty, or empty for a reason the batch reports (a folder without PDF files).
    bool Runnable() const;
    // True when the share asked for holds none of the listed inputs (another share has them).
    bool ShareIsEmpty() const { return checked && inputs.empty() && listed > 0; }
    // 0 when the job ran and secured every input, or when its share was empty; 1 otherwise
    // (settings that did not load or pass the check, no input named, a document not secured).
    int ExitStatus() const;
};

// Loads the settings file into a record of the job's own (SourceFile names it, so that no output
// replaces it), fills empty default paths first when asked, checks it (ValidateSettings, which
// alerts through `app`) and collects the inputs, writing the report
// lines "Failed to load settings from: ", "Incomplete or invalid settings file: ", "Using
// settings file:", then "Input file: " per file or "Input folder: " and "Number of PDF files: ".
// Does not throw a host error from loading or checking.
UnattendedJob PrepareUnattendedJob(UnattendedJobRequest request, ApplicationServices& app);

// Fills empty default paths, runs a runnable job (RunJob with request.job) and adds an "Error: "
// report line per error. Returns whether the batch ran (RunBatch's result); false without
// running for a job that is not runnable.
bool RunUnattendedJob(UnattendedJob& job, ApplicationServices& app,
                      CProgressMonitorWrapper& monitor);

// Why `folder` gives no PDF files to secure, in a few words for the batch's "No input PDF files
// selected." message.
std::string EmptyFolderReason(const std::string& folder, bool recursive);

} // namespace tessaril
