// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/VerifyPasswordLogs.h"

#include "CommitJournal.h"
#include "core/batch/RunBatch.h"
#include "core/settings/SecuritySettings.h"
#include "host/HostCopyCheck.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "host/HostPdfEngine.h"
#include "util/AtomicFile.h"
#include "util/TextConv.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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
    if (!result.found_at.empty()) {
        return fmt::format("{} ({}, record {}, logged as {})", result.found_at,
                           logs.at(result.record.log), result.record.number,
                           result.record.output_path);
    }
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

// Checks the copy of one record; empty when it verified, else why not. `converted_only` tells
// whether its passwords open it only as a converting reader gives them.
std::string CheckCopy(const LoggedPasswordRecord& record, const std::string& file,
                      const JobSettings* settings, HostPdfEngine& engine, bool& converted_only) {
    const std::string& open = record.open_password;
    const std::string& perms = record.perms_password;
    if (open.empty() && perms.empty()) {
        return "the record holds no password";
    }
    HostCopyCheck check;
    try {
        check = CheckCopyPasswords(file, open, perms, engine);
    } catch (const HostError& e) {
        if (e.code() == HostError::Code::Password) {
            return open.empty() ? "it does not open with its permissions password"
                                : "it does not open with its open password";
        }
        return e.what();
    }
    const HostCopySecurity& security = check.security;
    if (security.cipher == HostCipher::None) {
        return "it has no password security";
    }
    if (!check.open_opens) {
        return open.empty() ? "it does not open without a password"
                            : "it does not open with its open password";
    }
    if (!check.empty_refused) {
        return "it opens without a password";
    }
    if (!check.owner_granted) {
        return "its permissions password does not grant every right";
    }
    if (!check.wrong_refused) {
        return "a wrong password opens it";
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
    converted_only = check.converted_only;
    return {};
}

// The files of `folder` (and of its subfolders with `recursive`; hidden ones and links not
// followed) whose names `wanted` takes, sorted. False with `error` when a folder cannot be read.
template <typename Wanted>
bool FolderFiles(const std::string& folder, bool recursive, Wanted wanted,
                 std::vector<std::string>& found, std::string& error) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive || name.starts_with('.')) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (S_ISREG(st.st_mode) && wanted(name)) {
            found.push_back(it->path().string());
        }
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    return true;
}

bool IsListedPdf(const std::string& name) {
    return !name.empty() && name[0] != '.' && AsciiLower(name).ends_with(".pdf");
}

// The folder that holds every one of `files` (their longest common folder).
fs::path CommonFolder(const std::vector<std::string>& files) {
    fs::path common;
    bool first = true;
    for (const std::string& file : files) {
        const fs::path folder = fs::path(file).parent_path();
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        fs::path shared;
        for (auto a = common.begin(), b = folder.begin();
             a != common.end() && b != folder.end() && *a == *b; ++a, ++b) {
            shared /= *a;
        }
        common = shared;
    }
    return common;
}

// Whether the copies that `files` name lie in more than one folder.
bool InSeveralFolders(const std::vector<std::string>& files) {
    std::set<fs::path> folders;
    for (const std::string& file : files) {
        folders.insert(fs::path(file).parent_path());
    }
    return folders.size() > 1;
}

// Whether `path` (made absolute, links resolved) lies inside `folder` (likewise).
bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    const auto [end, unused] =
        std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    return end == folder.end();
}

// With a folder given: a record whose file is not inside it is looked for there, by its place
// under the batch's common folder and then by its name alone when the batch used several
// folders (then one file of that name must be in the folder's tree), else by its name in the
// folder itself. A file found is the one checked (`files`), and the record says where it was
// found; else the record keeps its logged file. `checked` holds the files of the records `todo`.
void LocateCopiesInFolder(const std::string& folder, const std::vector<std::size_t>& todo,
                          const std::vector<std::string>& checked, bool several_folders,
                          std::vector<std::string>& files, VerifyReport& report) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) {
        return; // said when the folder's files are listed
    }
    const fs::path common = CommonFolder(checked);
    std::map<std::string, std::vector<std::string>> by_name; // the folder's tree, when needed
    bool indexed = false;
    for (const std::size_t i : todo) {
        const fs::path logged(files[i]);
        if (Inside(logged, root)) {
            continue;
        }
        std::string found;
        if (!several_folders) {
            const fs::path there = (fs::path(folder) / logged.filename()).lexically_normal();
            found = HostFileSystem::IsRegularFile(there.string()) ? there.string() : std::string();
        } else {
            const fs::path there =
                (fs::path(folder) / logged.lexically_relative(common)).lexically_normal();
            if (HostFileSystem::IsRegularFile(there.string())) {
                found = there.string();
            } else {
                if (!indexed) {
                    std::vector<std::string> pdfs;
                    std::string error;
                    FolderFiles(folder, true, IsListedPdf, pdfs, error);
                    for (std::string& pdf : pdfs) {
                        by_name[fs::path(pdf).filename().string()].push_back(std::move(pdf));
                    }
                    indexed = true;
                }
                const auto it = by_name.find(logged.filename().string());
                if (it != by_name.end() && it->second.size() == 1) {
                    found = it->second.front();
                }
            }
        }
        if (!found.empty()) {
            files[i] = found;
            report.records[i].found_at = found;
            ++report.found_by_name;
        }
    }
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
            report.records.push_back({std::move(record), RecordVerdict::Failed, {}, {}, false});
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
    std::vector<char> converted(report.records.size(), 0);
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
                bool converted_only = false;
                problems[i] = CheckCopy(report.records[i].record, files[i], options.settings,
                                        *engine, converted_only);
                converted[i] = converted_only ? 1 : 0;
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
            result.converted_only = converted[i] != 0;
            if (result.converted_only) {
                result.line =
                    "Opens only with a converted password: " + Where(result, options.logs);
            } else if (!result.found_at.empty()) {
                result.line = "Found by name: " + Where(result, options.logs);
            }
        }
    }
}

// The PDF files of `folder` (with `recursive`, of its subfolders too) that no record names
// (`files`), matched as the file system knows them, whatever path leads to them.
void FindFilesWithoutRecord(const std::string& folder, bool recursive,
                            const std::vector<std::string>& files, VerifyReport& report) {
    std::vector<std::string> pdfs;
    std::string error;
    if (!FolderFiles(folder, recursive, IsListedPdf, pdfs, error)) {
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

using FileId = std::pair<dev_t, ino_t>;

// The temporary files of interrupted saves and commits beside the copies, beside the logs and
// in the folder given (its tree with `recursive`) that no running program holds. Those that an
// unfinished commit journal there names are needed (the next run, or verify --repair, gives
// them their names); with options.remove_temporaries the others are removed.
void FindTemporaryFiles(const VerifyOptions& options, bool recursive,
                        const std::vector<std::string>& files, const std::vector<std::size_t>& todo,
                        VerifyReport& report) {
    std::set<std::string> folders;
    const auto add_folder_of = [&folders](const std::string& path) {
        const fs::path folder = fs::path(path).parent_path().lexically_normal();
        folders.insert(folder.empty() ? std::string(".") : folder.string());
    };
    for (const std::size_t i : todo) {
        add_folder_of(files[i]);
    }
    std::vector<std::string> journals;
    for (const std::string& log : options.logs) {
        add_folder_of(log);
        journals.push_back(CommitJournalPath(log));
    }
    // Each folder is read once for both kinds of file.
    std::vector<std::string> left_behind;
    const auto wanted = [](const std::string& name) {
        return IsTemporaryFileName(name) || IsCommitJournalName(name);
    };
    std::string error;
    for (const std::string& folder : folders) {
        FolderFiles(folder, false, wanted, left_behind, error);
    }
    if (!options.folder.empty()) {
        FolderFiles(options.folder, recursive, wanted, left_behind, error);
    }
    std::vector<std::string> found;
    for (std::string& path : left_behind) {
        const std::string name = fs::path(path).filename().string();
        if (IsCommitJournalName(name)) {
            journals.push_back(path);
        }
        if (IsTemporaryFileName(name)) {
            found.push_back(std::move(path));
        }
    }
    std::set<FileId> needed;
    for (const std::string& path : journals) {
        for (const std::string& named : JournalTemporaries(path)) {
            struct stat st {};
            if (::stat(named.c_str(), &st) == 0) {
                needed.emplace(st.st_dev, st.st_ino);
            }
        }
    }
    std::set<FileId> seen;
    for (const std::string& path : found) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !seen.emplace(st.st_dev, st.st_ino).second ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Gone meanwhile, listed already, or being written by a running program.
            if (fd >= 0) {
                ::close(fd);
            }
            continue;
        }
        LeftTemporaryFile left{path, needed.count({st.st_dev, st.st_ino}) > 0, false};
        if (options.remove_temporaries && !left.needed) {
            left.removed = ::unlink(path.c_str()) == 0;
        }
        ::close(fd);
        report.temporaries.push_back(std::move(left));
    }
    std::sort(
        report.temporaries.begin(), report.temporaries.end(),
        [](const LeftTemporaryFile& a, const LeftTemporaryFile& b) { return a.path < b.path; });
}

} // namespace

std::string VerifyReport::Summary(bool with_folder) const {
    std::string line =
        fmt::format("Records: {}; verified: {}; superseded: {}; not verified: {}", records.size(),
                    verified, superseded, records.size() - verified - superseded);
    if (found_by_name > 0) {
        line += fmt::format("; found by name in the folder: {}", found_by_name);
    }
    if (with_folder) {
        line += fmt::format("; PDF files without a record: {}", without_record.size());
    }
    const auto left = std::count_if(temporaries.begin(), temporaries.end(),
                                    [](const LeftTemporaryFile& t) { return !t.removed; });
    if (left > 0) {
        line += fmt::format("; temporary files left: {}", left);
    }
    return line;
}

std::string VerifyReport::ConvertedOnlyLine() const {
    if (converted_only == 0) {
        return {};
    }
    std::string line = fmt::format(
        "{} {} only in readers that convert the password (Acrobat, MuPDF), not in viewers built "
        "on poppler such as Evince and Okular.",
        converted_only, converted_only == 1 ? "copy opens" : "copies open");
    if (!allow_converted_passwords) {
        line += " Secure them again with 256-bit AES, or accept them with "
                "--allow-legacy-encoding.";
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
    std::vector<std::string> checked;
    for (const std::size_t i : todo) {
        checked.push_back(files[i]);
    }
    const bool several_folders = InSeveralFolders(checked);
    if (!options.folder.empty()) {
        LocateCopiesInFolder(options.folder, todo, checked, several_folders, files, report);
    }
    FindTemporaryFiles(options, several_folders, files, todo, report);
    CheckCopies(options, files, todo, report);
    report.allow_converted_passwords = options.allow_converted_passwords;
    for (const VerifiedRecord& result : report.records) {
        report.verified += result.verdict == RecordVerdict::Verified;
        report.superseded += result.verdict == RecordVerdict::Superseded;
        report.failed +=
            result.verdict == RecordVerdict::Missing || result.verdict == RecordVerdict::Failed;
        report.converted_only += result.verdict == RecordVerdict::Verified && result.converted_only;
    }
    if (!options.folder.empty()) {
        FindFilesWithoutRecord(options.folder, several_folders, files, report);
    }
    return report;
}

} // namespace tessaril
