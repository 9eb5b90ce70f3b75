// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The warnings that go with one document of a batch: what the PDF engines repaired or worked
// around while they read it, and what securing changed in the copy that was saved (a signature
// that no longer verifies, a PDF/A document that stops being one once it is encrypted). Each is
// one sentence that names the document, for the processing log and the terminal.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "document/CAcrobatDoc.h"
#include "host/HostWarnings.h"

#include <string>
#include <vector>

namespace tessaril {

// The warnings for `doc`, named by its file name. The engines' warnings are taken from the
// document (a second call does not repeat them); the signature and PDF/A warnings are given
// only when `saved` (a copy of the document was written). Empty without a document. Does not
// throw a host error.
std::vector<std::string> TakeDocumentWarnings(CAcrobatDoc& doc, bool saved);

// The engine's texts as they stand inside a warning: the first three joined by "; ", then
// " ... and N more" for the others. Each text is made fit for a log line: valid UTF-8, on one line
// (control characters become spaces), without surrounding white space or a final full stop, and
// cut to about 200 bytes at a character boundary ("..." added); the texts come from the document.
std::string SummarizeEngineWarnings(const HostWarnings& warnings);

} // namespace tessaril
