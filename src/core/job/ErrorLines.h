// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The errors of a job as a terminal shows them. A read-only or full output folder fails every
// document with the same reason: one line for such a run keeps the screen readable, while the
// processing log and the run log keep every document's line.

#include <string>
#include <vector>

namespace tessaril {

// "Error N: message" for each error, numbered from 1 as in the processing log, except that a run
// of three or more errors in a row that differ only in their document (the same text before the
// first ": " and the same reason in parentheses at the end) becomes one line:
// "Errors N to M: <the first message>, and the same for the next K documents" (with the first
// message's full stop, if any, at the end). Does not throw (but bad_alloc).
std::vector<std::string> FoldedErrorLines(const std::vector<std::string>& errors);

} // namespace tessaril
