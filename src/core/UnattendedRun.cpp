/*
 * Runs one job without a window. FromProcess reads the config file, input file or folder, run log
 * and job count from environment variables, and OnStartup registers IdleProcedure once the host is
 * ready. IdleProcedure then loads and validates the settings, secures the inputs through RunJob,
 * appends the report lines to the run log and quits the host. The report gathers a line for each
 * stage, including the job's errors, and m_exit_status ends at 0 only when every input was
 * secured.
 */
#include "core/UnattendedRun.h"

#include "core/JobReport.h"
#include "core/ProcessingLog.h"
#include "core/RunBatch.h"
#include "core/SettingsPersistence.h"
#include "core/ValidateSettings.h"
#include "host/HostChecks.h"
#include "host/HostError.h"
#include "util/CTextFileException.h"
#include "util/CTextFileWrite.h"
#include "util/DeferredSignals.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <cstdlib>
#include <fmt/format.h>

namespace tessaril {

namespace {

// An unset variable and an empty one both give an empty string.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string ReportLine(std::string_view label, std::string_view value) {
    return fmt::format("{} {}", label, value);
}

// A leading or trailing double quote becomes a space before Trim, so "\"/in/a b.pdf\"" gives
// "/in/a b.pdf"; a value shorter than two characters is returned unchanged, quote or not.
std::string StripQuotes(std::string value) {
    if (value.size() < 2) {
        return value;
    }
    if (value.front() == '"') {
        value.front() = ' ';
    }
    if (value.back() == '"') {
        value.back() = ' ';
    }
    return std::string(Trim(value));
}

std::string RunLogTimestamp(const std::tm& t) {
    return DayFirstTimestamp(t);
}

bool AppendRunLog(const std::string& path, const std::vector<std::string>& lines, FileIo& io) {
    // The report is written whole before a signal may end the program.
    const DeferredSignals deferred;
    CTextFileWrite file(io);
    if (!file.Open(path, CTextFileBase::Utf8, true)) {
        return false;
    }
    // Each line is stamped with the local time at which it is written; a write or close that
    // throws CTextFileException gives false.
    try {
        for (const auto& line : lines) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            file.WriteLine(Utf8ToUtf16(fmt::format("{}: {}", RunLogTimestamp(local), line)));
        }
        file.Close();
    } catch (const CTextFileException&) {
        return false;
    }
    return true;
}

bool RunUnattendedJob(JobSettings& settings, const std::vector<std::string>& inputs,
                      std::vector<std::string>& report, ApplicationServices& app,
                      CProgressMonitorWrapper& monitor, int& secured, int jobs) {
    // Either path left empty makes SetDefaultPaths run before the job.
    if (settings.OutputFolder.empty() || settings.PasswordFile.empty()) {
        settings.SetDefaultPaths();
    }
    JobOptions options;
    options.report = false;
    options.batch.jobs = jobs;
    const JobOutcome outcome = RunJob(settings, inputs, app, monitor, options);
    secured = outcome.secured;
    for (const auto& error : outcome.errors) {
        report.push_back(ReportLine(kReportError, error));
    }
    return outcome.started;
}

UnattendedEnvironment UnattendedEnvironment::FromProcess() {
    const std::string config = Env("TESSARIL_CONFIG_FILE");
    UnattendedEnvironment environment;
    environment.config_file = StripQuotes(config);
    environment.input_file = StripQuotes(Env("TESSARIL_INPUT_FILE"));
    environment.input_folder = StripQuotes(Env("TESSARIL_INPUT_FOLDER"));
    environment.log_file = StripQuotes(Env("TESSARIL_LOG_FILE"));
    // This is taken before StripQuotes, so a variable set to nothing but quotes still counts as
    // named and lets OnStartup go on with an empty path.
    environment.config_named = !config.empty();
    if (const std::string jobs = StripQuotes(Env("TESSARIL_JOBS")); !jobs.empty()) {
        std::string error;
        // An unparsable count sets jobs to 0 and raises jobs_invalid; the parser's error text is
        // not kept.
        if (!ParseJobCount(jobs, environment.jobs, error)) {
            environment.jobs = 0;
            environment.jobs_invalid = true;
        }
    }
    return environment;
}

UnattendedRun::UnattendedRun(ApplicationServices& app, CProgressMonitorWrapper& monitor,
                             UnattendedEnvironment environment)
    : m_app(app), m_monitor(monitor), m_env(std::move(environment)) {}

bool UnattendedRun::OnStartup() {
    // False when the host is not ready or no config variable was set; the job then never runs.
    if (!CheckHostReady(m_app) || (m_env.config_file.empty() && !m_env.config_named)) {
        return false;
    }
    m_app.RegisterIdleProc([this] { IdleProcedure(); });
    return true;
}

void UnattendedRun::IdleProcedure() {
    // The idle procedure can be entered again before the host quits; m_ran lets the job run only
    // once.
    if (m_ran) {
        return;
    }
    m_ran = true;
    // Starts as failure, so every path that stops early or throws leaves 1.
    m_exit_status = 1;
    m_report.clear();
    const bool has_input = !m_env.input_file.empty() || !m_env.input_folder.empty();
    JobSettings settings;
    settings.SourceFile = m_env.config_file; // no output may replace it
    try {
        m_settings_problems = {};
        if (!LoadSettingsFile(settings, m_env.config_file, &m_settings_problems)) {
            m_report.push_back(ReportLine(kReportLoadFailed, m_env.config_file));
        } else if (!ValidateSettings(settings, m_app)) {
            m_report.push_back(ReportLine(kReportInvalidSettings, m_env.config_file));
        } else {
            m_report.push_back(ReportLine(kReportUsingSettings, m_env.config_file));
            if (has_input) {
                std::vector<std::string> inputs;
                if (m_env.input_folder.empty()) {
                    m_report.push_back(ReportLine(kReportInputFile, m_env.input_file));
                    inputs.push_back(m_env.input_file);
                } else {
                    // Only files matching *.pdf are gathered, and subfolders are searched too when
                    // UseSubFolders is set.
                    CollectFolderFiles(m_env.input_folder, "*.pdf", inputs, settings.UseSubFolders);
                    m_report.push_back(ReportLine(kReportInputFolder, m_env.input_folder));
                    m_report.push_back(
                        ReportLine(kReportFileCount, fmt::format("{}", inputs.size())));
                }
                int secured = 0;
                const bool started = RunUnattendedJob(settings, inputs, m_report, m_app, m_monitor,
                                                      secured, m_env.jobs);
                // Success needs both a started job and one secured document per input: 3 PDFs with
                // 2 secured give 1.
                m_exit_status = started && secured == static_cast<int>(inputs.size()) ? 0 : 1;
            }
            // Without any input nothing was secured: that is no success to a calling script.
        }
        // A failed append only sets m_run_log_failed; the exit status stays as the job left it.
        if (!m_report.empty() && !m_env.log_file.empty()) {
            m_run_log_failed = !AppendRunLog(m_env.log_file, m_report, m_app.Files());
        }
    } catch (const HostError& e) {
        // The host's message is cut to its first 255 bytes for the processing log.
        ProcessingLog::Instance().LogValue("Exception during Tessaril execution",
                                           std::string(e.what()).substr(0, 255));
        m_exit_status = 1;
    }
    // A program without a window would otherwise never end: it quits on every path.
    m_app.ExecuteMenuItem("Quit");
}

} // namespace tessaril
