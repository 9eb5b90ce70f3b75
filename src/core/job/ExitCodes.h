// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Exit statuses of the command-line program and of unattended runs.

namespace tessaril {

constexpr int kExitOk = 0;     // the job ran and every document was secured
constexpr int kExitFailed = 1; // settings failed to load or validate, or a document failed
constexpr int kExitUsage = 2;  // bad command line or bad arguments
// A fault of the program itself (std::logic_error), as sysexits.h's EX_SOFTWARE.
constexpr int kExitInternal = 70;
// tessaril verify: a record did not verify, a log could not be read, or a PDF file has no record.
constexpr int kExitNotVerified = 1;

} // namespace tessaril
