// SPDX-License-Identifier: AGPL-3.0-or-later
#include "BatchCommitter.h"

#include "BatchOutputs.h"
#include "CommitMessages.h"
#include "PasswordLog.h"
#include "core/logs/ProcessingLog.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "util/AtomicFile.h"
#include "util/DeferredSignals.h"
#include "util/FileNames.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace tessaril {

namespace {

// The first output name of `doc` that the batch may use now (see BatchCommitter::Commit);
// `taken` says whether a file of an earlier run is there (to be replaced).
std::string ChooseName(BatchContext& batch, const PreparedDocument& doc, bool& taken) {
    const JobSettings& settings = batch.Settings();
    for (unsigned long n = 0;; ++n) {
        std::string path = doc.folder + OutputFileName(doc.stem, n, "pdf");
        struct stat st {};
        taken = ::lstat(path.c_str(), &st) == 0;
        // Never over the run's own files, a copy this batch made, or the input; with
        // DoNotOverwrite never over anything.
        if (taken &&
            (settings.DoNotOverwrite || S_ISDIR(st.st_mode) || batch.Outputs->IsProtected(path) ||
             HostFileSystem::SameEntry(path, doc.input))) {
            continue;
        }
        if (batch.Outputs->Claim(path)) {
            return path;
        }
    }
}

// One group's commit (see BatchCommitter::Commit): the documents still to commit, in order, the
// names chosen for them and where their records went in the password log.
class GroupCommit {
public:
    GroupCommit(BatchContext& batch, std::vector<PreparedDocument>& group,
                std::vector<SecureDocumentResult>& results, std::vector<bool>& ok)
        : m_batch(batch), m_group(group), m_results(results), m_ok(ok),
          m_save(batch.Settings().SaveFile), m_may_replace(!batch.Settings().DoNotOverwrite),
          m_log(batch.PasswordLogStream.get()), m_taken(group.size(), false),
          m_names(group.size()) {}

    void Run() {
        TakePasswords();
        if (m_save && m_log) {
            // The copies, and their temporary names, must outlast a power cut before a record
            // names them.
            SyncCopies();
            SyncCopyFolders();
        }
        while (!m_pending.empty()) {
            ChooseNames();
            const Appended appended = AppendRecords();
            if (appended == Appended::kFewer) {
                continue;
            }
            if (appended == Appended::kNone || !PublishCopies()) {
                break;
            }
            KeepPublishedNames();
        }
        Finish();
    }

private:
    enum class Appended {
        kAll,   // every pending document has its record
        kFewer, // the last pending document failed for room; the others try again
        kNone,  // no record was written: every pending document failed
    };

    // Each result gets its passwords; the documents that need a record become the pending ones.
    void TakePasswords() {
        const std::size_t count = m_group.size();
        m_results.assign(count, SecureDocumentResult{});
        m_ok.assign(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            SecureDocumentResult& result = m_results[i];
            result.OpenPassword = m_group[i].open_password;
            result.PermPassword = m_group[i].perm_password;
            if (!m_group[i].needs_record) {
                m_ok[i] = true; // nothing was asked for: nothing to write
                continue;
            }
            if (!m_save) {
                result.OutputPath = m_group[i].name;
            }
            m_pending.push_back(i);
        }
    }

    // Every pending document fails with the folder-sync error `why`.
    void FailPending(const std::string& why) {
        for (const std::size_t i : m_pending) {
            m_results[i].Message = SaveError(m_group[i].folder + m_group[i].name, why);
            m_group[i].Discard();
        }
        m_pending.clear();
    }

    // Syncs the pending copies (the disk began writing each when it was prepared, while its
    // worker went on). A copy that cannot be synced fails its document and is removed.
    void SyncCopies() {
        std::vector<std::size_t> synced;
        synced.reserve(m_pending.size());
        for (const std::size_t i : m_pending) {
            PreparedDocument& doc = m_group[i];
            if (doc.temporary.empty() || doc.io->Sync(doc.temporary_lock) == 0) {
                synced.push_back(i);
                continue;
            }
            m_results[i].Message = SaveError(doc.FirstName(), std::strerror(errno));
            doc.Discard();
        }
        m_pending = std::move(synced);
    }

    // Syncs the folders of the pending copies' temporary files; when that fails, every pending
    // document fails.
    void SyncCopyFolders() {
        std::set<std::string> folders;
        for (const std::size_t i : m_pending) {
            if (!m_group[i].temporary.empty()) {
                folders.insert(FolderOf(m_group[i].temporary));
            }
        }
        for (const std::string& folder : folders) {
            if (m_batch.Files().SyncFolder(folder) != 0) {
                FailPending(std::strerror(errno));
                return;
            }
        }
    }

    // The pending copies without a name get the first free one.
    void ChooseNames() {
        if (!m_save) {
            return;
        }
        for (const std::size_t i : m_pending) {
            if (m_names[i].empty()) {
                bool was_taken = false;
                m_names[i] = ChooseName(m_batch, m_group[i], was_taken);
                m_taken[i] = was_taken;
                m_results[i].OutputPath = m_names[i];
            }
        }
    }

    // The message of pending document `i` when its record could not be written for `reason`.
    std::string RecordFailure(std::size_t i, const std::string& reason) const {
        return m_group[i].note.empty() ? RecordError(m_group[i].name, reason) : m_group[i].note;
    }

    // Writes the records of the pending documents together, with the commit journal of their
    // copies, and holds the log for the renames.
    Appended AppendRecords() {
        std::vector<PasswordRecord> records;
        records.reserve(m_pending.size());
        const std::string time_stamp = PasswordLogTimeStamp();
        std::vector<PendingCopy> copies; // for the commit journal
        for (const std::size_t i : m_pending) {
            records.push_back({time_stamp, m_results[i].OutputPath, m_results[i].OpenPassword,
                               m_results[i].PermPassword});
            if (m_save) {
                copies.push_back({m_group[i].temporary, m_names[i], m_may_replace});
            }
        }
        m_places.clear();
        std::string reason = "the password file is not open";
        if (m_log && m_log->AppendHeld(records, m_places, reason, copies)) {
            return Appended::kAll;
        }
        if (m_log && m_pending.size() > 1) {
            // The disk may be full: the last copy of the group gives its room back, and the
            // documents before it try again, so that as many are secured as there is room for.
            const std::size_t last = m_pending.back();
            m_results[last].Message = RecordFailure(last, reason);
            m_group[last].Discard();
            m_pending.pop_back();
            return Appended::kFewer;
        }
        // No record, no copy: every document left fails.
        for (const std::size_t i : m_pending) {
            m_results[i].Message = RecordFailure(i, reason);
            m_group[i].Discard();
        }
        return Appended::kNone;
    }

    // Gives copy `i` its chosen name. False when it could not: `failure` then says why, or is
    // empty when someone else took the name meanwhile.
    bool Publish(std::size_t i, std::string& failure) {
        PreparedDocument& doc = m_group[i];
        bool published = false;
        try {
            if (m_taken[i]) {
                // A file of an earlier run, replaced as the settings allow.
                HostDocument::Publish(doc.temporary, m_names[i], m_batch.Files());
                published = true;
            } else {
                published = HostDocument::PublishNew(doc.temporary, m_names[i], m_batch.Files());
            }
        } catch (const HostError& e) {
            failure = e.what();
            doc.temporary.clear(); // the host removed it
        }
        if (published) {
            doc.temporary.clear();
            doc.Discard(); // lets go of the lock
            m_batch.Outputs->Protect(m_names[i]);
            m_published_folder = HostFileSystem::ParentFolder(m_names[i]);
        }
        return published;
    }

    // With the records on disk, the copies get their names, in order. True when a copy could not
    // get its name and its record was taken back with those after it: the pending documents are
    // then the ones left to try again.
    bool PublishCopies() {
        for (std::size_t k = 0; k < m_pending.size(); ++k) {
            const std::size_t i = m_pending[k];
            std::string failure;
            if (!m_save || Publish(i, failure)) {
                m_ok[i] = true;
                continue;
            }
            // This copy has no name: its record goes, and with it those after it, which are
            // written again for the documents that are left.
            if (std::string why; !m_log->RetractHeld(m_places, k, why)) {
                // The records stay where they are: this document fails (never a second record
                // for it), and those after it are published under the names their records give.
                m_results[i].Message = TakeBackError(
                    m_names[i], failure.empty() ? "the name was taken meanwhile" : failure, why);
                m_group[i].Discard();
                continue;
            }
            if (failure.empty()) {
                // Someone else took the name since it was chosen: the next one is tried.
                m_names[i].clear();
            } else {
                m_results[i].Message = SaveError(m_names[i], failure);
                m_group[i].Discard();
                ++k;
            }
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(k));
            return true;
        }
        return false;
    }

    // The names given so far must be on disk before the journal describes the next records;
    // without that the documents left are not secured.
    void KeepPublishedNames() {
        if (!m_published_folder.empty() && !m_pending.empty() &&
            m_batch.Files().SyncFolder(m_published_folder) != 0) {
            FailPending(std::strerror(errno));
        }
    }

    // The new names on disk as well, not only the files' contents; then the journal is done.
    void Finish() {
        const bool synced =
            m_published_folder.empty() || m_batch.Files().SyncFolder(m_published_folder) == 0;
        if (m_log) {
            m_log->Release(synced);
            for (const std::string& note : m_log->TakeNotes()) {
                m_batch.Log().LogValue("Warning", note, 1);
            }
        }
    }

    BatchContext& m_batch;
    std::vector<PreparedDocument>& m_group;
    std::vector<SecureDocumentResult>& m_results;
    std::vector<bool>& m_ok;
    const bool m_save;
    const bool m_may_replace;
    PasswordLogWriter* m_log;
    std::vector<std::size_t> m_pending;        // the documents still to commit, in order
    std::vector<bool> m_taken;                 // a file of an earlier run is at the chosen name
    std::vector<std::string> m_names;          // the chosen output names
    std::vector<PasswordRecordPlace> m_places; // where the held records went
    std::string m_published_folder;            // where copies got their names
};

} // namespace

void BatchCommitter::Commit(std::vector<PreparedDocument>& group,
                            std::vector<SecureDocumentResult>& results, std::vector<bool>& ok) {
    const DeferredSignals deferred; // a group is committed whole before a signal ends the run
    GroupCommit(m_batch, group, results, ok).Run();
}

} // namespace tessaril
