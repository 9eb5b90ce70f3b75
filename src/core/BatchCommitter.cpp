#include "core/BatchCommitter.h"

#include "CommitMessages.h"
#include "core/PasswordLog.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "util/DeferredSignals.h"
#include "util/FileNames.h"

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
        std::vector<PasswordRecordPlace> places;
        std::string reason = "the password file is not open";
        const bool written = log && log->AppendHeld(records, places, reason);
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
            log->RetractHeld(places, k);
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
    }
    if (log) {
        log->Release();
    }
    if (!published_folder.empty()) {
        // The new names on disk as well, not only the files' contents.
        m_batch.Files().SyncFolder(published_folder);
    }
}

} // namespace tessaril
