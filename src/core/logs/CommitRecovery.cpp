// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/logs/CommitRecovery.h"

#include "CommitJournal.h"
#include "LockedFile.h"
#include "util/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace {

constexpr char kJournalHead[] = "tessaril commit journal 1";

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fields of the journal are hexadecimal, so that paths and records may hold any byte; "-" is
// the empty field.
std::string Hex(const std::string& bytes) {
    if (bytes.empty()) {
        return "-";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

bool FromHex(const std::string& hex, std::string& bytes) {
    bytes.clear();
    if (hex == "-") {
        return true;
    }
    if (hex.size() % 2 != 0) {
        return false;
    }
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

struct Journal {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string tail;
    std::vector<JournalCopy> copies;
};

std::string FormatJournal(const Journal& journal) {
    std::string text = fmt::format("{}\nlog {} {} {}\n", kJournalHead, journal.device,
                                   journal.inode, Hex(journal.tail));
    for (const JournalCopy& c : journal.copies) {
        text += fmt::format("copy {} {} {} {} {}\n", c.may_replace ? 1 : 0, c.offset,
                            Hex(c.temporary), Hex(c.final_path), Hex(c.bytes));
    }
    text += fmt::format("end {}\n", journal.copies.size());
    return text;
}

// False for a journal that is not whole (torn by a power cut while it was written: then no
// record of its group was written yet).
bool ParseJournal(const std::string& text, Journal& journal) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHead || !std::getline(in, line)) {
        return false;
    }
    {
        std::istringstream fields(line);
        std::string word, tail;
        if (!(fields >> word >> journal.device >> journal.inode >> tail) || word != "log" ||
            !FromHex(tail, journal.tail)) {
            return false;
        }
    }
    while (std::getline(in, line)) {
        if (in.eof()) {
            return false; // the last line has no line break: torn
        }
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "end") {
            std::size_t count = 0;
            return static_cast<bool>(fields >> count) && count == journal.copies.size();
        }
        JournalCopy c;
        int replace = 0;
        std::string temporary, final_path, bytes;
        if (word != "copy" ||
            !(fields >> replace >> c.offset >> temporary >> final_path >> bytes) ||
            !FromHex(temporary, c.temporary) || !FromHex(final_path, c.final_path) ||
            !FromHex(bytes, c.bytes) || c.temporary.empty() || c.final_path.empty()) {
            return false;
        }
        c.may_replace = replace != 0;
        journal.copies.push_back(std::move(c));
    }
    return false;
}

bool ReadWholeFile(int fd, std::string& bytes) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && ReadAllAt(fd, bytes, static_cast<std::size_t>(st.st_size), 0);
}

// Opens `path` without following a link and locks it unless another process holds it: the
// descriptor, or -1 (with `held` set when another process holds it).
int LockUnheld(const std::string& path, bool& held) {
    held = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !StillAtPath(fd, path)) {
        held = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the copy at `path` unless another process holds it.
void RemoveUnheld(FileIo& io, const std::string& path) {
    bool held = false;
    const int fd = LockUnheld(path, held);
    if (fd >= 0) {
        io.Unlink(path);
        ::close(fd);
    }
}

// Empties the journal at `path` and syncs it.
bool EmptyJournal(FileIo& io, const std::string& path) {
    const int fd = io.Open(path, O_RDWR);
    if (fd < 0) {
        return errno == ENOENT;
    }
    const bool ok = io.Truncate(fd, 0) == 0 && io.Sync(fd) == 0;
    io.Close(fd);
    return ok;
}

// Removes the log's bytes from `offset` on up to `tail` (its end, or the XML root's end tag),
// and syncs.
bool CutLog(FileIo& io, int log_fd, std::uint64_t offset, const std::string& tail) {
    const auto at = static_cast<off_t>(offset);
    return (tail.empty() || WriteAllAt(io, log_fd, tail, at)) &&
           io.Truncate(log_fd, at + static_cast<off_t>(tail.size())) == 0 && io.Sync(log_fd) == 0;
}

// Whether `rest` (the log from the first record that is not there on) is what a torn write of
// `expected` (those records and the tail) leaves over `tail` (what was there before).
bool IsTornWrite(const std::string& rest, const std::string& expected, const std::string& tail) {
    if (rest == tail) {
        return false; // the records never came: nothing to cut
    }
    std::size_t same = 0;
    while (same < rest.size() && same < expected.size() && rest[same] == expected[same]) {
        ++same;
    }
    if (same == rest.size()) {
        return rest.size() < expected.size();
    }
    // A shorter piece of the new bytes over the old tail, which goes on after it.
    return rest.size() == tail.size() && rest.compare(same, std::string::npos, tail, same) == 0;
}

} // namespace

std::string CommitJournalPath(const std::string& password_file) {
    const std::string folder = FolderOf(password_file);
    const std::string name = "." + FileNameOf(password_file) + ".journal";
    return password_file.find('/') == std::string::npos ? name : folder + "/" + name;
}

bool IsCommitJournalName(const std::string& file_name) noexcept {
    constexpr std::string_view end = ".journal";
    return file_name.size() > end.size() + 1 && file_name.front() == '.' &&
           file_name.ends_with(end);
}

std::vector<std::string> JournalTemporaries(const std::string& journal_path) {
    std::vector<std::string> temporaries;
    const int fd = ::open(journal_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return temporaries;
    }
    std::string text;
    Journal journal;
    if (ReadWholeFile(fd, text) && ParseJournal(text, journal)) {
        for (JournalCopy& c : journal.copies) {
            temporaries.push_back(std::move(c.temporary));
        }
    }
    ::close(fd);
    return temporaries;
}

bool WriteCommitJournal(FileIo& io, const std::string& password_file, int log_fd,
                        const std::string& tail, const std::vector<JournalCopy>& copies,
                        int& journal_fd, std::string& reason) {
    struct stat log {};
    if (::fstat(log_fd, &log) != 0) {
        reason = SystemText(errno);
        return false;
    }
    const std::string path = CommitJournalPath(password_file);
    if (journal_fd < 0) {
        journal_fd = io.Open(path, O_RDWR);
        if (journal_fd < 0 && errno == ENOENT) {
            journal_fd = io.Open(path, O_RDWR | O_CREAT, 0600);
            // A new name in the folder: it must survive a power cut as well as what it holds.
            if (journal_fd >= 0 && io.SyncFolder(FolderOf(path)) != 0) {
                reason = SystemText(errno);
                io.Close(journal_fd);
                journal_fd = -1;
                return false;
            }
        }
        if (journal_fd < 0) {
            reason = SystemText(errno);
            return false;
        }
    }
    Journal journal;
    journal.device = log.st_dev;
    journal.inode = log.st_ino;
    journal.tail = tail;
    journal.copies = copies;
    const std::string text = FormatJournal(journal);
    if (!WriteAllAt(io, journal_fd, text, 0) ||
        io.Truncate(journal_fd, static_cast<off_t>(text.size())) != 0 || io.Sync(journal_fd) != 0) {
        reason = SystemText(errno);
        // Whatever part of it is there describes records that were never written.
        [[maybe_unused]] const int ignored = io.Truncate(journal_fd, 0);
        io.Close(journal_fd);
        journal_fd = -1;
        return false;
    }
    return true;
}

void ClearCommitJournal(FileIo& io, int& journal_fd) noexcept {
    if (journal_fd < 0) {
        return;
    }
    // Not synced: should a power cut bring the journal back, it describes a finished commit
    // (every copy has its name, every record is in the log), and finishing it does nothing.
    [[maybe_unused]] const int ignored = io.Truncate(journal_fd, 0);
    io.Close(journal_fd);
    journal_fd = -1;
}

void RemoveEmptyCommitJournal(FileIo& io, const std::string& password_file) noexcept {
    try {
        const std::string path = CommitJournalPath(password_file);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
            io.Unlink(path);
        }
    } catch (...) {
    }
}

namespace {

enum class JournalState {
    kNone,   // no commit was interrupted
    kRead,   // the journal of an interrupted commit of this log was read
    kFailed, // the journal could not be read or emptied
};

// Reads the commit journal at `journal_path` of the log open at `log_fd` into `journal`. A journal
// torn while it was written (before any record of its group), or that of a log that was since
// replaced, holds nothing of this log: it is emptied. Errors go to `report`.
JournalState ReadInterruptedJournal(FileIo& io, const std::string& journal_path, int log_fd,
                                    Journal& journal, CommitRecoveryReport& report) {
    struct stat st {};
    if (::stat(journal_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return JournalState::kNone;
    }
    std::string text;
    const int fd = ::open(journal_path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ReadWholeFile(fd, text);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!read) {
        report.errors.push_back(
            fmt::format("Can't read {} ({}).", journal_path, SystemText(errno)));
        return JournalState::kFailed;
    }
    struct stat log {};
    if (!ParseJournal(text, journal) || ::fstat(log_fd, &log) != 0 ||
        journal.device != static_cast<std::uint64_t>(log.st_dev) ||
        journal.inode != static_cast<std::uint64_t>(log.st_ino)) {
        if (!EmptyJournal(io, journal_path)) {
            report.errors.push_back(
                fmt::format("Can't empty {} ({}).", journal_path, SystemText(errno)));
            return JournalState::kFailed;
        }
        return JournalState::kNone;
    }
    return JournalState::kRead;
}

// The records of the journal's group that reached the log `content`: those up to the first one
// that is not there (one write put them all in, so only its end can be missing or torn).
std::size_t CommittedRecords(const Journal& journal, const std::string& content) {
    const std::vector<JournalCopy>& copies = journal.copies;
    std::size_t committed = 0;
    while (committed < copies.size() && copies[committed].offset <= content.size() &&
           content.compare(copies[committed].offset, copies[committed].bytes.size(),
                           copies[committed].bytes) == 0) {
        ++committed;
    }
    return committed;
}

// Removes what the interrupted write left of the records after the first `committed` ones from
// the end of the log (`content`), and the copies that have no record: they were never secured.
bool DropUncommitted(FileIo& io, const std::string& password_file, int log_fd,
                     const Journal& journal, std::size_t committed, const std::string& content,
                     CommitRecoveryReport& report) {
    const std::vector<JournalCopy>& copies = journal.copies;
    const std::uint64_t offset = copies[committed].offset;
    std::string expected;
    for (std::size_t i = committed; i < copies.size(); ++i) {
        expected += copies[i].bytes;
    }
    expected += journal.tail;
    if (offset <= content.size() && IsTornWrite(content.substr(offset), expected, journal.tail)) {
        if (!CutLog(io, log_fd, offset, journal.tail)) {
            report.errors.push_back(fmt::format(
                "Can't remove the torn records at the end of the password file {} ({}).",
                password_file, SystemText(errno)));
            return false;
        }
        report.notes.push_back(
            fmt::format("The password file {} ended with records that were cut off by an "
                        "interrupted run; they were removed.",
                        password_file));
    }
    for (std::size_t i = committed; i < copies.size(); ++i) {
        RemoveUnheld(io, copies[i].temporary);
    }
    return true;
}

// Gives the copies of the first `committed` records their names. `conflict` receives the first
// whose name another file took meanwhile (it is left as it is), `folders` the folders where names
// were given. False when a copy could not be renamed for another reason or is still being
// written.
bool RenameCommittedCopies(FileIo& io, const Journal& journal, std::size_t committed,
                           std::size_t& conflict, std::set<std::string>& folders,
                           CommitRecoveryReport& report) {
    bool ok = true;
    conflict = committed;
    for (std::size_t i = 0; i < committed; ++i) {
        const JournalCopy& c = journal.copies[i];
        struct stat temporary {};
        if (::lstat(c.temporary.c_str(), &temporary) != 0) {
            continue; // renamed before the run ended
        }
        bool held = false;
        const int lock = LockUnheld(c.temporary, held);
        if (lock < 0) {
            if (held) {
                report.errors.push_back(fmt::format(
                    "The secured copy {} is still being written by another run.", c.temporary));
                ok = false;
            }
            continue;
        }
        struct stat there {};
        const bool taken = ::lstat(c.final_path.c_str(), &there) == 0;
        int rc = -1;
        if (taken && S_ISDIR(there.st_mode)) {
            errno = EEXIST;
        } else if (c.may_replace) {
            rc = io.Rename(c.temporary, c.final_path);
        } else {
            rc = io.RenameNoReplace(c.temporary, c.final_path);
        }
        const int error = errno;
        ::close(lock);
        if (rc == 0) {
            ++report.completed;
            folders.insert(FolderOf(c.final_path));
            report.notes.push_back(fmt::format(
                "The secured copy {} of an interrupted run was given its name.", c.final_path));
            continue;
        }
        if (error == EEXIST) {
            conflict = i;
            return ok;
        }
        report.errors.push_back(fmt::format("Can't rename {} to {} ({}).", c.temporary,
                                            c.final_path, SystemText(error)));
        return false;
    }
    return ok;
}

// The name of the copy of record `conflict` was taken meanwhile and may not be replaced: that
// record goes, and with it the later ones of the group up to `committed` (they are the last
// records of the log), and their copies.
bool TakeBackRecords(FileIo& io, const std::string& password_file, int log_fd,
                     const Journal& journal, std::size_t conflict, std::size_t committed,
                     CommitRecoveryReport& report) {
    const std::vector<JournalCopy>& copies = journal.copies;
    const std::uint64_t end = copies[committed - 1].offset + copies[committed - 1].bytes.size();
    std::string now;
    const bool last = ReadWholeFile(log_fd, now) && now.size() >= end &&
                      now.compare(end, std::string::npos, journal.tail) == 0;
    if (!last || !CutLog(io, log_fd, copies[conflict].offset, journal.tail)) {
        report.errors.push_back(
            fmt::format("Can't take back the record for {} from the password file {} ({}).",
                        copies[conflict].final_path, password_file,
                        last ? SystemText(errno) : "other records follow it"));
        return false;
    }
    for (std::size_t i = conflict; i < committed; ++i) {
        RemoveUnheld(io, copies[i].temporary);
        ++report.taken_back;
        report.notes.push_back(
            i == conflict ? fmt::format("The record for {} was taken back: another file took that "
                                        "name meanwhile, and files are not overwritten.",
                                        copies[i].final_path)
                          : fmt::format("The record for {} was taken back with the one before it.",
                                        copies[i].final_path));
    }
    return true;
}

} // namespace

bool FinishInterruptedCommit(FileIo& io, const std::string& password_file, int log_fd,
                             CommitRecoveryReport& report) {
    const std::string journal_path = CommitJournalPath(password_file);
    Journal journal;
    const JournalState state = ReadInterruptedJournal(io, journal_path, log_fd, journal, report);
    if (state != JournalState::kRead) {
        return state == JournalState::kNone;
    }
    std::string content;
    if (!ReadWholeFile(log_fd, content)) {
        report.errors.push_back(
            fmt::format("Can't read the password file {} ({}).", password_file, SystemText(errno)));
        return false;
    }
    const std::size_t committed = CommittedRecords(journal, content);
    if (committed < journal.copies.size() &&
        !DropUncommitted(io, password_file, log_fd, journal, committed, content, report)) {
        return false;
    }
    std::size_t conflict = committed;
    std::set<std::string> folders;
    bool ok = RenameCommittedCopies(io, journal, committed, conflict, folders, report);
    if (ok && conflict < committed) {
        ok = TakeBackRecords(io, password_file, log_fd, journal, conflict, committed, report);
    }
    for (const std::string& folder : folders) {
        if (io.SyncFolder(folder) != 0) {
            report.errors.push_back(
                fmt::format("Can't sync the folder {} ({}).", folder, SystemText(errno)));
            ok = false;
        }
    }
    if (ok && !EmptyJournal(io, journal_path)) {
        report.errors.push_back(
            fmt::format("Can't empty {} ({}).", journal_path, SystemText(errno)));
        ok = false;
    }
    return ok;
}

CommitRecoveryReport RecoverInterruptedCommits(const std::string& password_file, FileIo& io) {
    CommitRecoveryReport report;
    const std::string journal_path = CommitJournalPath(password_file);
    struct stat st {};
    if (::stat(journal_path.c_str(), &st) != 0 || st.st_size == 0) {
        return report;
    }
    // The lock of the log, on the file that is at its name once the lock is held (the XML
    // writer may put a new file there).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = io.Open(password_file, O_RDWR);
        if (fd < 0) {
            if (errno == ENOENT) {
                // No log, so no record: nothing of the journal was committed.
                if (!EmptyJournal(io, journal_path)) {
                    report.errors.push_back(
                        fmt::format("Can't empty {} ({}).", journal_path, SystemText(errno)));
                }
                return report;
            }
            report.errors.push_back(fmt::format("Can't open the password file {} ({}).",
                                                password_file, SystemText(errno)));
            return report;
        }
        bool done = true;
        {
            const FileLock lock(fd);
            if (!lock.locked()) {
                report.errors.push_back(fmt::format("Can't lock the password file {} ({}).",
                                                    password_file, SystemText(lock.error())));
            } else if (StillAtPath(fd, password_file)) {
                FinishInterruptedCommit(io, password_file, fd, report);
                RemoveEmptyCommitJournal(io, password_file);
            } else {
                done = false;
            }
        }
        io.Close(fd);
        if (done) {
            return report;
        }
    }
    report.errors.push_back(
        fmt::format("Can't lock the password file {} ({}).", password_file, SystemText(EAGAIN)));
    return report;
}

} // namespace tessaril
