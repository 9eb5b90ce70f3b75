// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The batch: secures a list of input documents with the job settings under a cancellable
// progress monitor, one message per failed document.

#include "core/batch/CProgressMonitorWrapper.h"
#include "core/settings/JobSettings.h"
#include "host/ApplicationServices.h"

#include <string>
#include <vector>

namespace tessaril {

class ProcessingLog;

// The input-list entry that stands for the document active in the application.
inline constexpr const char* kActiveDocumentMarker = "__ACTIVE_DOCUMENT";

// How a batch runs, beyond its settings.
struct BatchOptions {
    // How many documents are secured at once, each on a worker thread of its own; 0 for one per
    // core. The results do not depend on it.
    int jobs = 0;
    // The processing log the batch writes to; null for the program's log.
    ProcessingLog* log = nullptr;
};

// What a batch did.
struct BatchOutcome {
    // False only when the batch could not start (no inputs, no usable password log, no keyword
    // table); true when the loop ran, also after a cancel.
    bool started = false;
    int secured = 0; // the documents secured
    // One message per failed document, and one for a batch that cannot start.
    std::vector<std::string> errors;
    // The documents' warnings (DocumentWarnings.h) in input order; each also went to the
    // processing log after its document's line.
    std::vector<std::string> warnings;
    bool cancelled = false; // the monitor was cancelled before every input was done
    int not_tried = 0;      // the inputs a cancel left untried (nor counted as failed)
};

// The number of jobs for `requested`, held to 1..64; 0 asks for the default, one per core. With
// `one_more_for_the_disk` the default is one job more than there are cores: a worker securing
// documents waits on the disk now and then (reading its document, creating and writing its copy),
// and the one more keeps the cores busy meanwhile. Does not throw.
int BatchJobCount(int requested, bool one_more_for_the_disk = false) noexcept;

// Reads a number of jobs ("4"; "0" for the default) from `text`, as TESSARIL_JOBS and --jobs give
// it. False for anything else (with `error` saying why). Does not throw (but bad_alloc).
bool ParseJobCount(const std::string& text, int& jobs, std::string& error);

// Secures every entry of `inputs` (PDF paths, or kActiveDocumentMarker) and says how it went
// (BatchOutcome). Each secured document gets an "Input document secured" line in the processing
// log when one is open. Before the loop it removes the temporary files that killed saves left in
// OutputFolder, and warns (app.Warn and a processing log line) when other users can read the
// password log. No secured copy is ever published over the password log, the open processing
// log, settings.SourceFile or the program's settings file, nor over one of the batch's inputs or
// a copy of the same batch: such a name counts as taken.
//
// The documents are opened, searched and written on `options.jobs` worker threads, at most that
// many open at once; their copies get their names and records in input order (see
// BatchCommitter), so that the output names, the password log, the processing log, the errors and
// the counts are the same for any number of jobs. The monitor is only used on the calling
// thread. After a cancel no further document starts, and only what a batch of one document at a
// time would have finished is committed: the documents before the first that was not done, and
// that one, which is finished (unless its text search stops at the cancel before its next
// page: it then counts as not tried); copies already made of later documents are thrown away,
// and those documents count as not tried. `settings` changes only by a reload of
// the keyword table from its CSV file before the documents start. A fault of the program
// (std::logic_error) on a worker is no document's failure: the batch commits nothing more and
// throws it again here once the workers have stopped.
BatchOutcome RunBatch(JobSettings& settings, const std::vector<std::string>& inputs,
                      ApplicationServices& app, CProgressMonitorWrapper& monitor,
                      const BatchOptions& options = {});

} // namespace tessaril
