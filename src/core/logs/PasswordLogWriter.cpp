// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PasswordLogWriter.h"

#include "CommitJournal.h"
#include "core/logs/CommitRecovery.h"

#include <fmt/format.h>

namespace tessaril {

void PasswordLogWriter::AddNote(std::string note) {
    m_notes.push_back(std::move(note));
}

std::vector<std::string> PasswordLogWriter::TakeNotes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_notes, {});
}

bool PasswordLogWriter::AppendHeld(const std::vector<PasswordRecord>& records,
                                   std::vector<PasswordRecordPlace>& places, std::string& reason,
                                   const std::vector<PendingCopy>& copies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    places.clear();
    if (!m_held) {
        if (!LockFile(reason)) {
            return false;
        }
        m_held = true;
        // A run that died in the middle of a commit left its journal: its renames are finished
        // before anything else goes into the log.
        CommitRecoveryReport report;
        const bool finished = FinishInterruptedCommit(m_io, m_path, LockedDescriptor(), report);
        for (std::string& note : report.notes) {
            m_notes.push_back(std::move(note));
        }
        if (!finished) {
            reason = fmt::format("an interrupted earlier commit could not be finished: {}",
                                 report.errors.empty() ? std::string() : report.errors.front());
            return false;
        }
    }
    if (records.empty()) {
        return true;
    }
    if (!PlaceRecords(records, places, reason)) {
        places.clear();
        return false;
    }
    if (!copies.empty()) {
        std::vector<JournalCopy> journal;
        journal.reserve(copies.size());
        for (std::size_t i = 0; i < copies.size() && i < places.size(); ++i) {
            journal.push_back({copies[i].temporary, copies[i].final_path, copies[i].may_replace,
                               places[i].offset, places[i].bytes});
        }
        if (!WriteCommitJournal(m_io, m_path, LockedDescriptor(), Tail(), journal, m_journal,
                                reason)) {
            places.clear();
            return false;
        }
    }
    if (!WritePlaced(places, reason)) {
        places.clear();
        return false;
    }
    return true;
}

bool PasswordLogWriter::RetractHeld(const std::vector<PasswordRecordPlace>& places,
                                    std::size_t from, std::string& reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_held || from >= places.size()) {
        reason = "the password file is not held";
        return false;
    }
    std::string bytes;
    for (std::size_t i = from; i < places.size(); ++i) {
        if (places[i].bytes.empty()) {
            reason = "the record was not written";
            return false;
        }
        bytes += places[i].bytes;
    }
    return RemoveRecords(places[from].offset, bytes, reason);
}

void PasswordLogWriter::Release(bool renames_synced) noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The group's copies have their names and their folder is synced: the journal has done
    // its work. (Should clearing fail, the journal describes a finished commit, which the next
    // holder finds complete.)
    if (renames_synced) {
        ClearCommitJournal(m_io, m_journal);
    } else if (m_journal >= 0) {
        m_io.Close(std::exchange(m_journal, -1));
    }
    if (m_held) {
        UnlockFile();
        m_held = false;
    }
}

void PasswordLogWriter::Close() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    ClearCommitJournal(m_io, m_journal);
    std::string reason;
    if (m_held || LockFile(reason)) {
        // Under the lock, so that no other run is writing its journal meanwhile.
        RemoveEmptyCommitJournal(m_io, m_path);
        UnlockFile();
    }
    m_held = false;
    CloseFile();
}

} // namespace tessaril
