// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/VerifyPasswordLogs.h"

#include "core/batch/RunBatch.h"
#include "core/settings/SecuritySettings.h"
#include "host/HostCopyCheck.h"
#include "host/HostError.h"
#include "host/HostPdfEngine.h"
#include "util/TextConv.h"

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace tessaril {

namespace {

namespace fs = std::filesystem;

// A time stamp "MM/dd/yy HH:mm:ss" as a number that grows with the time; -1 when it is none.
long long StampValue(const std::string& stamp) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    if (std::sscanf(stamp.c_str(), "%2d/%2d/%2d %2d:%2d:%2d%c", &month, &day, &year, &hour, &minute,
                    &second, &tail) != 6) {
        return -1;
    }
    return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

// Whether `a` was written after `b`: in one log the later record; between logs the later time
// stamp, then the later log.
bool Newer(const LoggedPasswordRecord& a, const LoggedPasswordRecord& b) {
    if (a.log == b.log) {
        return a.number > b.number;
    }
    const long long ta = StampValue(a.time_stamp);
    const long long tb = StampValue(b.time_stamp);
    return ta != tb ? ta > tb : a.log > b.log;
}

// The file a record names: relative paths are taken relative to the folder of its log.
std::string RecordFile(const LoggedPasswordRecord& record, const std::string& log) {
    fs::path path(record.output_path);
    if (path.is_relative()) {
        path = fs::path(log).parent_path() / path;
    }
    return path.lexically_normal().string();
}

std::string Where(const VerifiedRecord& result, const std::vector<std::string>& logs) {
    return fmt::format("{} ({}, record {})", result.record.output_path, logs.at(result.record.log),
                       result.record.number);
}

// The permissions that matter for a comparison: full-quality printing only with printing.
std::uint32_t Comparable(std::uint32_t permissions) {
    permissions &= kHostPermissionBits;
    return (permissions & 0x04) ? permissions : permissions & ~std::uint32_t{0x800};
}

std::string PermissionNames(std::uint32_t bits) {
    static constexpr std::pair<std::uint32_t, const char*> kNames[] = {
        {0x04, "printing"},
        {0x800, "high-quality printing"},
        {0x08, "changing the document"},
        {0x10, "copying"},
        {0x20, "commenting"},
        {0x100, "filling in forms"},
        {0x200, "accessibility"},
        {0x400, "assembling"}};
    std::string names;
    for (const auto& [bit, name] : kNames) {
        if (bits & bit) {
            names += names.empty() ? name : std::string(", ") + name;
        }
    }
    return names;
}

HostCipher ExpectedCipher(const SecuritySettings& security) {
    switch (security.EncryptionMethod) {
    case Rc4With128BitKey:
        return HostCipher::Rc4_128;
    case AesWith128BitKey:
        return HostCipher::Aes128;
    default:
        return HostCipher::Aes256; // also where the program chooses
    }
}

// Checks the copy of one record; empty when it verified, else why not.
std::string CheckCopy(const LoggedPasswordRecord& record, const std::string& file,
                      const JobSettings* settings, HostPdfEngine& engine) {
    const std::string& open = record.open_password;
    const std::string& perms = record.perms_password;
    if (open.empty() && perms.empty()) {
        return "the record holds no password";
    }
    // Longer than either and different from both in its first bytes, which are all that the
    // older ciphers use.
    const std::string wrong = "\x7f wrong \x7f" + open + perms;
    std::vector<std::string> tries{wrong};
    if (!open.empty()) {
        tries.push_back("");
    }
    if (!perms.empty()) {
        tries.push_back(perms);
    }
    if (!open.empty()) {
        tries.push_back(open);
    }
    HostCopySecurity security;
    try {
        const HostPasswordTrial trial = TryPasswords(file, tries, engine);
        if (!trial.encrypted) {
            return "it has no password security";
        }
        const HostPasswordAccess& with_wrong = trial.access.front();
        if (!open.empty() && !trial.access.back().opens) {
            return "it does not open with its open password";
        }
        if (!open.empty() && trial.access[1].opens) {
            return "it opens without a password";
        }
        if (!perms.empty() && !trial.access[open.empty() ? 1 : 2].owner) {
            return "its permissions password does not grant every right";
        }
        if (with_wrong.opens || with_wrong.owner) {
            return "a wrong password opens it";
        }
        security = ReadCopySecurity(file, perms.empty() ? open : perms);
    } catch (const HostError& e) {
        if (e.code() == HostError::Code::Password) {
            return open.empty() ? "it does not open with its permissions password"
                                : "it does not open with its open password";
        }
        return e.what();
    }
    if (settings != nullptr) {
        const HostCipher expected = ExpectedCipher(settings->Security);
        if (security.cipher != expected) {
            return fmt::format("it is secured with {}, the settings ask for {}",
                               HostCipherName(security.cipher), HostCipherName(expected));
        }
        const std::uint32_t wanted = Comparable(ComputePermissions(settings->Security));
        const std::uint32_t granted = Comparable(security.permissions);
        if (wanted != granted) {
            std::string differences;
            if (const std::uint32_t extra = granted & ~wanted; extra != 0) {
                differences = "it allows " + PermissionNames(extra);
            }
            if (const std::uint32_t lacking = wanted & ~granted; lacking != 0) {
                differences +=
                    (differences.empty() ? "it does not allow " : "; it does not allow ") +
                    PermissionNames(lacking);
            }
            return "its permissions differ from the settings: " + differences;
        }
    }
    return {};
}

// The PDF files of `folder` (regular files, not hidden, not in subfolders), sorted. False with
// `error` when the folder cannot be read.
bool FolderPdfs(const std::string& folder, std::vector<std::string>& pdfs, std::string& error) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (name.empty() || name[0] == '.' || !AsciiLower(name).ends_with(".pdf") ||
            ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        pdfs.push_back(it->path().string());
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    std::sort(pdfs.begin(), pdfs.end());
    return true;
}

// Reads every log's records into `report` (each not verified yet), with a line for every log or
// record that cannot be read and for a log whose last record was cut off.
void ReadLogs(const std::vector<std::string>& logs, VerifyReport& report) {
    for (std::size_t i = 0; i < logs.size(); ++i) {
        PasswordLogContents contents;
        std::string error;
        if (!ReadPasswordLog(logs[i], i, contents, error)) {
            report.log_lines.push_back(
                fmt::format("Can't read password log: {} ({})", logs[i], error));
            ++report.failed;
            continue;
        }
        for (const std::size_t number : contents.unreadable) {
            report.log_lines.push_back(
                fmt::format("Unreadable record: {}, record {}", logs[i], number));
            ++report.failed;
        }
        if (contents.torn_tail) {
            report.log_lines.push_back(fmt::format(
                "Incomplete last record, not checked (a run was cut off while writing it): {}",
                logs[i]));
        }
        for (LoggedPasswordRecord& record : contents.records) {
            report.records.push_back({std::move(record), RecordVerdict::Failed, {}});
        }
    }
}

// The newest record of every file is the one to check: the others are superseded. Returns the
// records to check.
std::vector<std::size_t> SupersedeOlderRecords(const std::vector<std::string>& logs,
                                               const std::vector<std::string>& files,
                                               VerifyReport& report) {
    std::map<std::string, std::size_t> newest;
    for (std::size_t i = 0; i < report.records.size(); ++i) {
        const auto [it, added] = newest.emplace(files[i], i);
        if (!added && Newer(report.records[i].record, report.records[it->second].record)) {
            it->second = i;
        }
    }
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < report.records.size(); ++i) {
        VerifiedRecord& result = report.records[i];
        const std::size_t latest = newest.at(files[i]);
        if (latest != i) {
            const LoggedPasswordRecord& newer = report.records[latest].record;
            result.verdict = RecordVerdict::Superseded;
            result.line = fmt::format("Superseded: {}: a newer record follows in {}, record {}",
                                      Where(result, logs), logs.at(newer.log), newer.number);
            continue;
        }
        todo.push_back(i);
    }
    return todo;
}

// Checks the copies of the records `todo` on `options.jobs` threads and gives each its verdict.
void CheckCopies(const VerifyOptions& options, const std::vector<std::string>& files,
                 const std::vector<std::size_t>& todo, VerifyReport& report) {
    // Each worker checks copies with an engine of its own.
    std::atomic<std::size_t> next{0};
    std::vector<std::string> problems(report.records.size());
    // One byte per record, not std::vector<bool>: workers write neighbouring entries at once.
    std::vector<char> missing(report.records.size(), 0);
    const auto work = [&] {
        std::unique_ptr<HostPdfEngine> engine;
        std::string no_engine;
        try {
            engine = std::make_unique<HostPdfEngine>();
        } catch (const HostError& e) {
            no_engine = e.what();
        }
        for (std::size_t k; (k = next.fetch_add(1)) < todo.size();) {
            const std::size_t i = todo[k];
            struct stat st {};
            if (::stat(files[i].c_str(), &st) != 0) {
                missing[i] = 1;
            } else if (!engine) {
                problems[i] = no_engine;
            } else {
                problems[i] =
                    CheckCopy(report.records[i].record, files[i], options.settings, *engine);
            }
        }
    };
    const std::size_t jobs =
        std::min<std::size_t>(static_cast<std::size_t>(BatchJobCount(options.jobs)), todo.size());
    std::vector<std::thread> workers;
    for (std::size_t j = 1; j < jobs; ++j) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::size_t i : todo) {
        VerifiedRecord& result = report.records[i];
        if (missing[i]) {
            result.verdict = RecordVerdict::Missing;
            result.line = "Missing: " + Where(result, options.logs);
        } else if (!problems[i].empty()) {
            result.line =
                fmt::format("Not verified: {}: {}", Where(result, options.logs), problems[i]);
        } else {
            result.verdict = RecordVerdict::Verified;
        }
    }
}

// The PDF files of `folder` that no record names (`files`), matched as the file system knows
// them, whatever path leads to them.
void FindFilesWithoutRecord(const std::string& folder, const std::vector<std::string>& files,
                            VerifyReport& report) {
    std::vector<std::string> pdfs;
    std::string error;
    if (!FolderPdfs(folder, pdfs, error)) {
        report.log_lines.push_back(fmt::format("Can't read folder: {} ({})", folder, error));
        ++report.failed;
    }
    std::set<std::pair<dev_t, ino_t>> recorded;
    for (const std::string& file : files) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            recorded.emplace(st.st_dev, st.st_ino);
        }
    }
    for (const std::string& pdf : pdfs) {
        struct stat st {};
        if (::stat(pdf.c_str(), &st) == 0 && recorded.count({st.st_dev, st.st_ino}) == 0) {
            report.without_record.push_back(pdf);
        }
    }
}

} // namespace

std::string VerifyReport::Summary(bool with_folder) const {
    std::string line =
        fmt::format("Records: {}; verified: {}; superseded: {}; not verified: {}", records.size(),
                    verified, superseded, records.size() - verified - superseded);
    if (with_folder) {
        line += fmt::format("; PDF files without a record: {}", without_record.size());
    }
    return line;
}

VerifyReport VerifyPasswordLogs(const VerifyOptions& options) {
    VerifyReport report;
    ReadLogs(options.logs, report);
    std::vector<std::string> files(report.records.size()); // the file each record names
    for (std::size_t i = 0; i < report.records.size(); ++i) {
        const LoggedPasswordRecord& record = report.records[i].record;
        files[i] = RecordFile(record, options.logs.at(record.log));
    }
    const std::vector<std::size_t> todo = SupersedeOlderRecords(options.logs, files, report);
    CheckCopies(options, files, todo, report);
    for (const VerifiedRecord& result : report.records) {
        report.verified += result.verdict == RecordVerdict::Verified;
        report.superseded += result.verdict == RecordVerdict::Superseded;
        report.failed +=
            result.verdict == RecordVerdict::Missing || result.verdict == RecordVerdict::Failed;
    }
    if (!options.folder.empty()) {
        FindFilesWithoutRecord(options.folder, files, report);
    }
    return report;
}

} // namespace tessaril
