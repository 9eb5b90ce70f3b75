// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The second step of securing a batch's documents: in input order, each prepared copy gets its
// output name and its record in the password log. A group of documents shares one sync of the
// log: the copies are synced (the disk began writing each while its worker went on to the next
// document), then their folder, the commit journal is written (see CommitRecovery.h), their
// records are written and synced together, then the copies are renamed to their names, then the
// folder is synced and the journal emptied. A record is thus always on disk after its copy and
// before its copy has a name, a copy never gets a name without its record, and a run that dies
// in between leaves what the next holder of the log needs to finish the renames.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "core/batch/BatchContext.h"
#include "core/batch/PreparedDocument.h"

#include <string>
#include <vector>

namespace tessaril {

class BatchCommitter {
public:
    // `batch` is borrowed; its password log must be open.
    explicit BatchCommitter(BatchContext& batch) : m_batch(batch) {}

    // Commits `group` in order. results[i] receives the outcome of group[i]: its output path
    // and passwords, or the message saying why it failed (then it left no file and no record).
    // The name of each copy is the first of its composed name and the numbered forms that is
    // free (or, without DoNotOverwrite, holds a file of an earlier run) and is neither one of the
    // run's own files, the input, nor a copy of this batch; a file that appears there meanwhile
    // is never replaced (the next name is taken and the record follows it). Signals are held
    // back meanwhile, so a group is never cut in half. `ok[i]` says whether group[i] was
    // secured. Does not throw (but bad_alloc).
    void Commit(std::vector<PreparedDocument>& group, std::vector<SecureDocumentResult>& results,
                std::vector<bool>& ok);

private:
    BatchContext& m_batch;
};

} // namespace tessaril
