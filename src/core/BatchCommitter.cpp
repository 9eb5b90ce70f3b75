// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/BatchCommitter.h"

#include "CommitMessages.h"
#include "core/PasswordLog.h"
#include "core/ProcessingLog.h"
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
            (settings.DoNotOverwrite || S_ISDIR(st.st_mode) || batch.Outputs.IsProtected(path) ||
             HostFileSystem::SameEntry(path, doc.input))) {
            continue;
        }
        if (batch.Outputs.Claim(path)) {
            return path;
        }
    }
}

} // namespace

void BatchCommitter::Commit(std::vector<PreparedDocument>& group,
                            std::vector<SecureDocumentResult>& results, std::vector<bool>& ok) {
    const DeferredSignals deferred; // a group is committed whole before a signal ends the run
    const std::size_t count = group.size();
    results.assign(count, SecureDocumentResult{});
    ok.assign(count, false);
    const bool save = m_batch.Settings().SaveFile;

    std::vector<std::size_t> pending; // the documents still to commit, in order
    for (std::size_t i = 0; i < count; ++i) {
        SecureDocumentResult& result = results[i];
        result.OpenPassword = group[i].open_password;
        result.PermPassword = group[i].perm_password;
        if (!group[i].needs_record) {
            ok[i] = true; // nothing was asked for: nothing to write
            continue;
        }
        if (!save) {
            result.OutputPath = group[i].name;
        }
        pending.push_back(i);
    }
    std::vector<bool> taken(count, false);
    std::vector<std::string> names(count);
    PasswordLogWriter* log = m_batch.PasswordLogStream.get();
    std::string published_folder; // where copies got their names
    const bool may_replace = !m_batch.Settings().DoNotOverwrite;
    if (save && log) {
        // The copies' temporary names must outlast a power cut before a record names them.
        SyncCopyFolders(group, pending, results);
    }

    while (!pending.empty()) {
        std::vector<PasswordRecord> records;
        records.reserve(pending.size());
        const std::string time_stamp = PasswordLogTimeStamp();
        for (const std::size_t i : pending) {
            if (save && names[i].empty()) {
                bool was_taken = false;
                names[i] = ChooseName(m_batch, group[i], was_taken);
                taken[i] = was_taken;
                results[i].OutputPath = names[i];
            }
            records.push_back({time_stamp, results[i].OutputPath, results[i].OpenPassword,
                               results[i].PermPassword});
        }
        std::vector<PendingCopy> copies; // for the commit journal
        if (save) {
            for (const std::size_t i : pending) {
                copies.push_back({group[i].temporary, names[i], may_replace});
            }
        }
        std::vector<PasswordRecordPlace> places;
        std::string reason = "the password file is not open";
        const bool written = log && log->AppendHeld(records, places, reason, copies);
        if (!written && log && pending.size() > 1) {
            // The disk may be full: the last copy of the group gives its room back, and the
            // documents before it try again, so that as many are secured as there is room for.
            const std::size_t last = pending.back();
            results[last].Message =
                group[last].note.empty() ? RecordError(group[last].name, reason) : group[last].note;
            group[last].Discard();
            pending.pop_back();
            continue;
        }
        if (!written) {
            // No record, no copy: every document left fails.
            for (const std::size_t i : pending) {
                results[i].Message =
                    group[i].note.empty() ? RecordError(group[i].name, reason) : group[i].note;
                group[i].Discard();
            }
            break;
        }
        // The records are on disk: the copies may get their names, in order.
        std::size_t k = 0;
        bool retry = false;
        for (; k < pending.size(); ++k) {
            const std::size_t i = pending[k];
            if (!save) {
                ok[i] = true;
                continue;
            }
            PreparedDocument& doc = group[i];
            bool published = false;
            std::string failure;
            try {
                if (taken[i]) {
                    // A file of an earlier run, replaced as the settings allow.
                    HostDocument::Publish(doc.temporary, names[i], m_batch.Files());
                    published = true;
                } else {
                    published = HostDocument::PublishNew(doc.temporary, names[i], m_batch.Files());
                }
            } catch (const HostError& e) {
                failure = e.what();
                doc.temporary.clear(); // the host removed it
            }
            if (published) {
                doc.temporary.clear();
                doc.Discard(); // lets go of the lock
                m_batch.Outputs.Protect(names[i]);
                ok[i] = true;
                published_folder = HostFileSystem::ParentFolder(names[i]);
                continue;
            }
            // This copy has no name: its record goes, and with it those after it, which are
            // written again for the documents that are left.
            if (std::string why; !log->RetractHeld(places, k, why)) {
                // The records stay where they are: this document fails (never a second record
                // for it), and those after it are published under the names their records give.
                results[i].Message = TakeBackError(
                    names[i], failure.empty() ? "the name was taken meanwhile" : failure, why);
                doc.Discard();
                continue;
            }
            if (failure.empty()) {
                // Someone else took the name since it was chosen: the next one is tried.
                names[i].clear();
            } else {
                results[i].Message = SaveError(names[i], failure);
                doc.Discard();
                ++k;
            }
            retry = true;
            break;
        }
        if (!retry) {
            break;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(k));
        if (!published_folder.empty() && !pending.empty() &&
            m_batch.Files().SyncFolder(published_folder) != 0) {
            // The names given so far must be on disk before the journal describes the next
            // records; without that the documents left are not secured.
            const std::string why = std::strerror(errno);
            for (const std::size_t i : pending) {
                results[i].Message = SaveError(group[i].folder + group[i].name, why);
                group[i].Discard();
            }
            pending.clear();
        }
    }
    // The new names on disk as well, not only the files' contents; then the journal is done.
    const bool synced =
        published_folder.empty() || m_batch.Files().SyncFolder(published_folder) == 0;
    if (log) {
        log->Release(synced);
        for (const std::string& note : log->TakeNotes()) {
            m_batch.Log().LogValue("Warning", note, 1);
        }
    }
}

void BatchCommitter::SyncCopyFolders(std::vector<PreparedDocument>& group,
                                     std::vector<std::size_t>& pending,
                                     std::vector<SecureDocumentResult>& results) {
    std::set<std::string> folders;
    for (const std::size_t i : pending) {
        if (!group[i].temporary.empty()) {
            folders.insert(FolderOf(group[i].temporary));
        }
    }
    for (const std::string& folder : folders) {
        if (m_batch.Files().SyncFolder(folder) != 0) {
            const std::string why = std::strerror(errno);
            for (const std::size_t i : pending) {
                results[i].Message = SaveError(group[i].folder + group[i].name, why);
                group[i].Discard();
            }
            pending.clear();
            return;
        }
    }
}

} // namespace tessaril
