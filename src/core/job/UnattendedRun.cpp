// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/UnattendedRun.h"

#include "core/batch/RunBatch.h"
#include "core/job/UnattendedJob.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostChecks.h"
#include "host/HostError.h"
#include "util/CTextFileException.h"
#include "util/CTextFileWrite.h"
#include "util/DeferredSignals.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fmt/format.h>

namespace tessaril {

namespace {

// An unset variable and one set to an empty value both give an empty string here.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The application as work that nobody watches sees it: messages are notes, questions take
// their default answer, no folder is chosen, and warnings are kept for the run report.
class UnattendedServices final : public ApplicationServices {
public:
    // `app` is only referred to, so the application it names must outlive this wrapper.
    explicit UnattendedServices(ApplicationServices& app) : m_app(app) {}

    HostVersion Version() const override { return m_app.Version(); }
    std::string Name() const override { return m_app.Name(); }
    std::string HostProgram() const override { return m_app.HostProgram(); }
    std::string Language() const override { return m_app.Language(); }
    int UnitsPreference() const override { return m_app.UnitsPreference(); }
    bool IsBusy() const override { return m_app.IsBusy(); }
    // Alerts become notes, so nothing of the run waits for a click.
    void Alert(const std::string& message) override { m_app.Note(message); }
    // Each warning is noted at once with the "Warning: " prefix and also kept as a report line
    // until MoveWarningsInto places it.
    void Warn(const std::string& message) override {
        m_app.Note(std::string(kReportWarning) + message);
        m_warnings.push_back(ReportLine(kReportWarning, message));
    }
    void Note(const std::string& message) override { m_app.Note(message); }
    // The message is still noted, so the run's output shows what was asked and that the default
    // answer was taken.
    bool Question(const std::string& message, bool default_answer) override {
        m_app.Note(message);
        return default_answer;
    }
    // No folder is ever chosen: callers get the same result as a user who cancelled.
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ActiveDocumentPath() const override {
        return m_app.ActiveDocumentPath();
    }
    void RegisterIdleProc(std::function<void()> proc) override {
        m_app.RegisterIdleProc(std::move(proc));
    }
    void RegisterStartupFinished(std::function<void()> proc) override {
        m_app.RegisterStartupFinished(std::move(proc));
    }
    bool ExecuteMenuItem(const std::string& name) override { return m_app.ExecuteMenuItem(name); }
    void SetExitStatus(int status) override { m_app.SetExitStatus(status); }
    FileIo& Files() const override { return m_app.Files(); }

    // Puts the report lines of the warnings given so far into `report` at `at`.
    void MoveWarningsInto(std::vector<std::string>& report, std::size_t at) {
        report.insert(report.begin() + static_cast<std::ptrdiff_t>(std::min(at, report.size())),
                      m_warnings.begin(), m_warnings.end());
        // Cleared so that the second move, after the batch, does not repeat the warnings placed
        // before it.
        m_warnings.clear();
    }

private:
    ApplicationServices& m_app;
    std::vector<std::string> m_warnings;
};

} // namespace

// A single character, even a lone quote, is returned as it is. For example, `"/tmp/a b"` with its
// quotes becomes ` /tmp/a b ` and then `/tmp/a b`, and `""` becomes empty.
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
    // A file that cannot be opened gives false before any line is written.
    if (!file.Open(path, CTextFileBase::Utf8, true)) {
        return false;
    }
    try {
        for (const auto& line : lines) {
            // Each line gets its own time stamp, taken as it is written, so lines of one report
            // may differ by a second.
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

UnattendedEnvironment UnattendedEnvironment::FromProcess() {
    // The raw value is kept so that config_named can see a variable holding only quotes or blanks,
    // which StripQuotes leaves empty.
    const std::string config = Env("TESSARIL_CONFIG_FILE");
    UnattendedEnvironment environment;
    environment.config_file = StripQuotes(config);
    environment.input_file = StripQuotes(Env("TESSARIL_INPUT_FILE"));
    environment.input_folder = StripQuotes(Env("TESSARIL_INPUT_FOLDER"));
    environment.log_file = StripQuotes(Env("TESSARIL_LOG_FILE"));
    environment.config_named = !config.empty();
    if (const std::string jobs = StripQuotes(Env("TESSARIL_JOBS")); !jobs.empty()) {
        std::string error;
        // A count that does not parse falls back to 0, the default number of jobs, and is flagged
        // rather than stopping the run.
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
    const bool named = !m_env.config_file.empty() || m_env.config_named;
    // A run that nobody watches says why it cannot start without waiting for a click.
    UnattendedServices unattended(m_app);
    // When a settings file is named, the readiness check speaks through the unattended services,
    // so its alerts become notes. With no file named, startup still checks readiness through the
    // interactive application, then registers nothing.
    if (!CheckHostReady(named ? unattended : m_app) || !named) {
        return false;
    }
    // The procedure captures `this`, so this object must live as long as the application may call
    // it.
    m_app.RegisterIdleProc([this] { IdleProcedure(); });
    return true;
}

void UnattendedRun::IdleProcedure() {
    // The idle procedure may be called again and again; only the first call runs the job.
    if (m_ran) {
        return;
    }
    m_ran = true;
    // The status stays 1 until the job gives its own, so a HostError thrown from any step still
    // exits with 1.
    m_exit_status = 1;
    m_report.clear();
    UnattendedJobRequest request;
    request.settings_file = m_env.config_file;
    request.input_folder = m_env.input_folder; // takes precedence over the file
    if (!m_env.input_file.empty()) {
        request.input_files.push_back(m_env.input_file);
    }
    request.job.report = false; // an unattended run writes no processing log
    request.job.batch.jobs = m_env.jobs;
    try {
        m_settings_problems = {};
        UnattendedServices unattended(m_app);
        UnattendedJob job = PrepareUnattendedJob(std::move(request), unattended);
        m_settings_problems = job.problems;
        // The settings check's warnings follow the line that names the settings file.
        const auto using_settings =
            std::find_if(job.report.begin(), job.report.end(), [](const std::string& line) {
                return line.starts_with(kReportUsingSettings);
            });
        unattended.MoveWarningsInto(
            job.report, using_settings == job.report.end()
                            ? job.report.size()
                            : static_cast<std::size_t>(using_settings - job.report.begin()) + 1);
        // The batch's warnings are inserted at this index, after the preparation lines and before
        // the "Error: " lines that RunUnattendedJob appends.
        const std::size_t before_batch = job.report.size();
        RunUnattendedJob(job, unattended, m_monitor);
        unattended.MoveWarningsInto(job.report, before_batch);
        // Without any input nothing was secured: that is no success to a calling script.
        m_exit_status = job.ExitStatus();
        m_report = std::move(job.report);
        // The run log is written only when there is something to say and a log file was named. A
        // failure to write it is only recorded; it does not change the exit status.
        if (!m_report.empty() && !m_env.log_file.empty()) {
            m_run_log_failed = !AppendRunLog(m_env.log_file, m_report, m_app.Files());
        }
    } catch (const HostError& e) {
        // The message is cut to its first 255 characters.
        ProcessingLog::Instance().LogValue("Exception during Tessaril execution",
                                           std::string(e.what()).substr(0, 255));
        m_exit_status = 1;
    }
    // A program without a window would otherwise never end: it quits on every path, and says
    // how the run went.
    m_app.SetExitStatus(m_exit_status);
    // The exit status is set before quitting, so the quit carries the run's result.
    m_app.ExecuteMenuItem("Quit");
}

} // namespace tessaril
