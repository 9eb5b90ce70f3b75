// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril verify: proves that every logged password opens its file. Reads one or more password
// logs, opens every copy named there with its logged passwords, and lists the temporary files
// that interrupted runs left, each record that does not hold or whose copy opens only with a
// converted password (and, with --folder, each copy found there by its name and each PDF file
// without a record), then a summary line. No password is ever printed.

#include "Commands.h"

#include "core/batch/RunBatch.h"
#include "core/job/ExitCodes.h"
#include "core/job/VerifyPasswordLogs.h"
#include "core/logs/CommitRecovery.h"
#include "core/settings/JobSettings.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::cli {

namespace {

struct VerifyCommandOptions {
    std::vector<std::string> logs;
    std::string folder;
    std::string settings_file;
    bool repair = false;
    bool allow_legacy_encoding = false;
    int jobs = 0;
};

// Loads the optional settings file, finishes interrupted commits when --repair is set, runs the
// verification, then prints temporaries, failing records, records without a copy, converted-only
// copies and the summary, in that order.
int RunVerify(const VerifyCommandOptions& options) {
    // Without --settings the optional stays empty and the verifier is handed a null settings
    // pointer.
    std::optional<JobSettings> settings;
    if (!options.settings_file.empty()) {
        settings.emplace();
        // A settings file that fails to load stops the command with kExitFailed before any log is
        // read; LoadCommandSettings has already written the reason and any warnings to stderr.
        if (!LoadCommandSettings(*settings, options.settings_file)) {
            return kExitFailed;
        }
    }
    // Starts true so that a run without --repair is judged only by the report; any recovery error
    // turns it false, and the exit status becomes kExitNotVerified even when every record
    // verifies.
    bool repaired = true;
    if (options.repair) {
        // Commits that an interrupted run left unfinished are completed before anything is
        // checked, so that their copies verify under the names their records give.
        for (const std::string& log : options.logs) {
            // Each log is recovered on its own, so errors in one log do not keep the next from
            // being recovered.
            const CommitRecoveryReport recovery = RecoverInterruptedCommits(log, SystemFileIo());
            for (const std::string& note : recovery.notes) {
                fmt::print("{}\n", note);
            }
            for (const std::string& error : recovery.errors) {
                fmt::print(stderr, "{}\n", error);
                repaired = false;
            }
        }
        // Flushing here keeps the recovery notes ahead of the verification output that follows
        // when stdout is buffered.
        std::fflush(stdout);
    }

    VerifyOptions verify;
    verify.logs = options.logs;
    verify.folder = options.folder;
    // Points into the local optional, which outlives the VerifyPasswordLogs call.
    verify.settings = settings ? &*settings : nullptr;
    verify.jobs = options.jobs;
    // The same flag that finishes commits also lets the verifier remove temporary files.
    verify.remove_temporaries = options.repair;
    verify.allow_converted_passwords = options.allow_legacy_encoding;
    const VerifyReport report = VerifyPasswordLogs(verify);
    for (const std::string& line : report.log_lines) {
        fmt::print("{}\n", line);
    }
    // A temporary file is reported as removed first; otherwise it is reported as needed by an
    // unfinished commit, and only then as a leftover that --repair would remove.
    for (const LeftTemporaryFile& left : report.temporaries) {
        if (left.removed) {
            fmt::print("Removed temporary file: {}\n", left.path);
        } else if (left.needed) {
            fmt::print("Temporary file: {}: an unfinished commit needs it\n", left.path);
        } else {
            fmt::print("Temporary file: {}: left by an interrupted run (verify --repair "
                       "removes it)\n",
                       left.path);
        }
    }
    for (const VerifiedRecord& result : report.records) {
        // Records whose line is empty print nothing, so only records that need a line appear.
        if (!result.line.empty()) {
            fmt::print("{}\n", result.line);
        }
    }
    for (const std::string& pdf : report.without_record) {
        fmt::print("No record: {}\n", pdf);
    }
    // An empty string means no copy opened only with a converted password, and no line is printed.
    if (const std::string converted = report.ConvertedOnlyLine(); !converted.empty()) {
        fmt::print("{}\n", converted);
    }
    // The summary is told whether --folder was given.
    fmt::print("{}\n", report.Summary(!options.folder.empty()));
    std::fflush(stdout);
    // Reads as (AllVerified && repaired), because && binds tighter than the conditional operator.
    return report.AllVerified() && repaired ? kExitOk : kExitNotVerified;
}

} // namespace

// The options live in a shared_ptr because CLI11 writes the parsed values into them during
// parsing, after this function has returned, and the returned callback must still read them.
std::function<int()> SetupVerifyCommand(CLI::App& sub) {
    auto options = std::make_shared<VerifyCommandOptions>();
    sub.add_option("--log", options->logs,
                   "Password log (CSV or XML) whose records are checked; repeat for more, such "
                   "as the shards of one batch, e.g. --log Passwords.csv")
        ->required();
    sub.add_option("--folder", options->folder,
                   "Check the copies in this folder, also when it was copied or moved elsewhere "
                   "(a record whose copy is not in it is looked for there by its file name), and "
                   "list its PDF files that no record names, e.g. --folder secured/")
        ->check(CLI::ExistingDirectory);
    sub.add_option("--settings", options->settings_file,
                   "Check that every copy has the cipher and permissions of this settings file")
        ->check(CLI::ExistingFile);
    sub.add_flag("--repair", options->repair,
                 "First finish the commits that an interrupted run left for each log, then "
                 "remove the temporary files that no unfinished commit needs");
    sub.add_flag("--allow-legacy-encoding", options->allow_legacy_encoding,
                 "Accept copies whose passwords open them only in readers that convert the "
                 "password (RC4 or 128-bit AES with a password outside ASCII)");
    // Zero is passed through unchanged to the verifier; the help text describes it as one per
    // core.
    sub.add_option("--jobs", options->jobs,
                   "Check this many copies at once (default: one per core, also with 0), e.g. "
                   "--jobs 4")
        ->check([](const std::string& text) {
            // The parsed count is thrown away; ParseJobCount only decides whether the text is
            // accepted, and CLI11 stores the value into options->jobs by itself.
            int jobs = 0;
            std::string error;
            // CLI11 treats an empty string as success, so only a parse error message rejects the
            // text.
            return ParseJobCount(text, jobs, error) ? std::string() : error;
        });
    sub.footer(
        "Every copy named in the logs is opened with its logged passwords: the open password\n"
        "must open it and the empty password must not, the permissions password must grant\n"
        "every right, a wrong password must give nothing, and the whole file must read without\n"
        "damage. When several records name one file, the newest one must open it; the older\n"
        "ones are listed as superseded and do not fail. Each record that does not verify gets a\n"
        "line (\"Missing:\", \"Not verified:\"), then a summary line follows. No password is\n"
        "printed. qpdf's library checks every password as typed (its UTF-8 bytes, as viewers\n"
        "built on poppler take it); a copy that opens only with the form that Acrobat and MuPDF\n"
        "make of it (RC4 or 128-bit AES with a password outside ASCII) is listed and counted.\n"
        "With --folder, a copy that is not where its record says (a copied or moved folder) is\n"
        "looked for there by its name, in its subfolders too when the copies were in several\n"
        "folders; each one found so is listed. Temporary files that an interrupted run left\n"
        "beside the copies or the logs are listed; --repair removes those that no unfinished\n"
        "commit needs. Exit status: 0 when every record verified (and, with --folder, every PDF\n"
        "file there has a record; without --allow-legacy-encoding, no copy opens only with a\n"
        "converted password), 1 otherwise, 2 for a bad command line.\n\n"
        "Examples:\n"
        "  tessaril verify --log secured/Passwords.csv --folder secured/\n"
        "  tessaril verify --log shard1.xml --log shard2.xml --settings job.tessaril");
    // Capturing the shared_ptr by value keeps the options alive for as long as the callback
    // exists.
    return [options] { return RunVerify(*options); };
}

} // namespace tessaril::cli
