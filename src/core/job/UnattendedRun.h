// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Unattended runs: started with TESSARIL_CONFIG_FILE (and TESSARIL_INPUT_FILE or
// TESSARIL_INPUT_FOLDER, TESSARIL_LOG_FILE) in the environment, the program loads its own
// settings record from that file, secures the input, appends a short report to the log file and
// asks the application to quit. The interactive settings are never touched.

#include "core/batch/CProgressMonitorWrapper.h"
#include "core/job/RunReport.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/ApplicationServices.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaril {

// The clean-up applied to every variable: a leading and a trailing double quote become blanks,
// then white space is trimmed from both ends; fewer than two characters are left as they are.
std::string StripQuotes(std::string value);

// "%02d/%02d/%d , %02d:%02d:%02d" with day, month, year, hour, minute, second.
std::string RunLogTimestamp(const std::tm& local);

// Appends `lines` to the UTF-8 run log at `path` (byte-order mark only in an empty file), each
// as "<time stamp>: <line>" with CR LF. False when the file cannot be opened or written.
bool AppendRunLog(const std::string& path, const std::vector<std::string>& lines,
                  FileIo& io = SystemFileIo());

// The environment variables, already cleaned by StripQuotes.
struct UnattendedEnvironment {
    std::string config_file;
    std::string input_file;
    std::string input_folder;
    std::string log_file;
    // TESSARIL_JOBS: how many documents are secured at once (0, or unset, for the default).
    int jobs = 0;
    // TESSARIL_JOBS was set to something else than a number of jobs (ParseJobCount); the run
    // then takes the default number of jobs.
    bool jobs_invalid = false;
    // TESSARIL_CONFIG_FILE was set to something, even if nothing but quotes or blanks: the run
    // then happens and reports the unusable path, rather than ending without a word.
    bool config_named = false;

    // Reads the variables from the process environment.
    static UnattendedEnvironment FromProcess();
};

class UnattendedRun {
public:
    // `app` and `monitor` are borrowed for the run's lifetime.
    UnattendedRun(ApplicationServices& app, CProgressMonitorWrapper& monitor,
                  UnattendedEnvironment environment);

    // The start-up handler: registers the idle procedure when a settings file is named (a
    // non-empty path, or config_named) and the application is ready. Returns whether it did.
    bool OnStartup();

    // The idle procedure: runs the job the first time, then returns at once. Nothing of the run
    // waits for a click: its messages go to the application's Note, and its warnings as well,
    // after "Warning: ", and into the report as "Warning: " lines (those of the settings check
    // after "Using settings file:", those of the batch before its "Error: " lines).
    void IdleProcedure();

    // 0 when the batch ran and secured every input; 1 when the settings failed to load or
    // validate, when neither an input file nor an input folder was named, or any document failed
    // (also when the run never happened).
    int ExitStatus() const { return m_exit_status; }
    // True when a log file was named but the report could not be written to it. The run goes on
    // without a message of its own; a host that has somewhere to say so does.
    bool RunLogFailed() const { return m_run_log_failed; }
    // Why the settings file did not load, and the keys it holds that were not used as written.
    const SettingsFileProblems& SettingsProblems() const { return m_settings_problems; }
    // The report lines of the run (also when no log file was named).
    const std::vector<std::string>& Report() const { return m_report; }

private:
    ApplicationServices& m_app;
    CProgressMonitorWrapper& m_monitor;
    UnattendedEnvironment m_env;
    bool m_ran = false;
    int m_exit_status = 1;
    bool m_run_log_failed = false;
    SettingsFileProblems m_settings_problems;
    std::vector<std::string> m_report;
};

} // namespace tessaril
