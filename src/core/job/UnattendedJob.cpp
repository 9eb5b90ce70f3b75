// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/UnattendedJob.h"

#include "core/job/RunReport.h"
#include "core/settings/ValidateSettings.h"
#include "host/HostChecks.h"
#include "host/HostFolders.h"

#include <filesystem>
#include <fmt/format.h>

namespace tessaril {

// Checks run in order: the folder's status, whether it is a folder, whether it can be opened. Only
// when all pass is the folder said to hold no PDF files, with " or its sub-folders" when the
// search was recursive.
std::string EmptyFolderReason(const std::string& folder, bool recursive) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (ec) {
        return fmt::format("input folder {}: {}", folder, ec.message());
    }
    if (!std::filesystem::is_directory(status)) {
        return fmt::format("the input folder {} is not a folder", folder);
    }
    // The iterator is opened only to learn whether the folder can be read; its entries are not
    // looked at.
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return fmt::format("input folder {}: {}", folder, ec.message());
    }
    return fmt::format("no PDF files in the input folder {}{}", folder,
                       recursive ? " or its sub-folders" : "");
}

bool UnattendedJob::Runnable() const {
    const bool named = !request.input_folder.empty() || !request.input_files.empty();
    // All three must hold: the settings passed the check, an input folder or input files were
    // named, and ShareIsEmpty is false.
    return checked && named && !ShareIsEmpty();
}

// ShareIsEmpty is checked first and counts as success. Otherwise a job that never ran, or ran and
// failed any document, gives 1; 3 processed and 3 secured gives 0.
int UnattendedJob::ExitStatus() const {
    if (ShareIsEmpty()) {
        return 0;
    }
    // Without any input nothing was secured: that is no success to a calling script.
    const bool all_secured = outcome && outcome->started && outcome->secured == outcome->processed;
    return all_secured ? 0 : 1;
}

UnattendedJob PrepareUnattendedJob(UnattendedJobRequest request, ApplicationServices& app) {
    UnattendedJob job;
    // `notes` edits the job's own request in place, so RunUnattendedJob later hands these warnings
    // and reason to RunJob through request.job.
    job.request = std::move(request);
    const UnattendedJobRequest& asked = job.request;
    JobSettings& settings = job.settings;
    JobNotes& notes = job.request.job.notes;
    settings.SourceFile = asked.settings_file; // no output may replace it

    job.loaded = LoadSettingsFile(settings, asked.settings_file, &job.problems);
    // The callback sees the loader's findings whether or not loading succeeded, before any early
    // return.
    if (asked.on_read) {
        asked.on_read(job.problems);
    }
    // `checked` stays false here and after a failed check below, so Runnable refuses the job.
    if (!job.loaded) {
        job.report.push_back(ReportLine(kReportLoadFailed, asked.settings_file));
        return job;
    }
    // The loader's warnings come first among the notes; the SaveFile warning below follows them.
    notes.warnings.insert(notes.warnings.end(), job.problems.warnings.begin(),
                          job.problems.warnings.end());
    // Only when asked are default paths set before the check; otherwise the check sees the paths
    // as loaded and RunUnattendedJob fills empty ones just before running.
    if (asked.default_paths_before_check &&
        (settings.OutputFolder.empty() || settings.PasswordFile.empty())) {
        settings.SetDefaultPaths();
    }
    if (!ValidateSettings(settings, app)) {
        job.report.push_back(ReportLine(kReportInvalidSettings, asked.settings_file));
        return job;
    }
    job.checked = true;
    job.report.push_back(ReportLine(kReportUsingSettings, asked.settings_file));
    if (!settings.SaveFile) {
        // Nothing outside the job keeps the security: nothing is written.
        notes.warnings.emplace_back(
            "Saving is off in these settings (SaveFile false): no secured copies are written "
            "and the documents are kept unchanged; the password log still lists the passwords "
            "they would have had.");
    }

    std::vector<std::string> inputs;
    if (!asked.input_folder.empty()) {
        // Recursive when either the request or the settings asks for sub-folders.
        const bool recursive = asked.recursive || settings.UseSubFolders;
        // The copies of earlier runs in an output folder inside the input folder are no inputs.
        CollectFolderFiles(asked.input_folder, "*.pdf", inputs, recursive,
                           settings.OutputFolder.empty() ? DefaultOutputFolder()
                                                         : settings.OutputFolder);
        // The reason is looked up only for an empty list and only when the request asks for it.
        if (inputs.empty() && asked.explain_empty_folder) {
            notes.no_input_reason = EmptyFolderReason(asked.input_folder, recursive);
        }
    } else {
        inputs = asked.input_files;
    }
    // `listed` counts every input before sharding; `job.inputs` holds only the selected share, so
    // 10 listed under "--shard 2/4" may leave 3.
    job.listed = inputs.size();
    job.inputs =
        asked.shard ? SelectShard(inputs, asked.input_folder, *asked.shard) : std::move(inputs);
    // The folder count reported is that of the selected share, not of everything listed; in file
    // mode each selected file gets a line.
    if (!asked.input_folder.empty()) {
        job.report.push_back(ReportLine(kReportInputFolder, asked.input_folder));
        job.report.push_back(ReportLine(kReportFileCount, fmt::format("{}", job.inputs.size())));
    } else {
        for (const std::string& input : job.inputs) {
            job.report.push_back(ReportLine(kReportInputFile, input));
        }
    }
    return job;
}

bool RunUnattendedJob(UnattendedJob& job, ApplicationServices& app,
                      CProgressMonitorWrapper& monitor) {
    // A job that is not runnable is not run: no log is opened and `outcome` stays empty.
    if (!job.Runnable()) {
        return false;
    }
    JobSettings& settings = job.settings;
    if (settings.OutputFolder.empty() || settings.PasswordFile.empty()) {
        settings.SetDefaultPaths();
    }
    job.outcome = RunJob(settings, job.inputs, app, monitor, job.request.job);
    for (const std::string& error : job.outcome->errors) {
        job.report.push_back(ReportLine(kReportError, error));
    }
    // True once the batch started, even when documents failed; ExitStatus tells success from
    // failure.
    return job.outcome->started;
}

} // namespace tessaril
