#pragma once
// The batch: secures a list of input documents with the job settings under a cancellable
// progress monitor, one message per failed document.

#include "core/CProgressMonitorWrapper.h"
#include "core/JobSettings.h"
#include "host/ApplicationServices.h"

#include <string>
#include <vector>

namespace tessaril {

// The input-list entry that stands for the document active in the application.
inline constexpr const char* kActiveDocumentMarker = "__ACTIVE_DOCUMENT";

// Secures every entry of `inputs` (PDF paths, or kActiveDocumentMarker). `errors` receives one
// message per failed document (and one for a batch that cannot start); `secured` counts the
// secured documents. False only when the batch could not start (no inputs, no usable password
// log, no keyword table); true when the loop ran, also after a cancel. Each secured document
// gets an "Input document secured" line in the processing log when one is open. Before the loop
// it removes the temporary files that killed saves left in OutputFolder, and warns (an alert and
// a processing log line) when other users can read the password log. No secured copy is ever
// published over the password log, the open processing log, settings.SourceFile or the
// program's settings file, nor over a copy of the same batch: such a name counts as taken.
// A document's warnings (SecureDocumentResult::Warnings) each get a "Warning" line in the
// processing log and are appended to `warnings` when it is given.
bool RunBatch(JobSettings& settings, const std::vector<std::string>& inputs,
              std::vector<std::string>& errors, int& secured, ApplicationServices& app,
              CProgressMonitorWrapper& monitor, std::vector<std::string>* warnings = nullptr);

} // namespace tessaril
