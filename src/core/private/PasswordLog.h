// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The password log of a batch: opened at its start, one record per secured document, closed at
// its end. The log's format follows PasswordFile: a name ending in "xml" (any case) is an XML
// log, anything else a CSV log. Files created here get mode 0600: they hold passwords.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include "PasswordLogWriter.h"
#include "util/FileIo.h"

#include <string>

namespace tessaril {

class BatchContext;

// Opens the batch settings' PasswordFile (closing a log left open) and sets the batch's
// PasswordLogStream and PasswordLogFormat (0 CSV, 1 XML). With AppendPasswords the records go
// after those already in the file; without it the file starts empty. An existing XML log in
// another layout is rewritten once in ours, whole (temporary file and rename), before records
// are added; one that does not parse is refused and left as it is; an empty one is a new log.
// Without AppendPasswords an existing log that holds records is kept under the next free
// numbered name beside it (PasswordFile.1, .2, ...; batch.KeptPasswordLog says which), and the
// log is refused, unchanged, while another run still has it open. The batch holds the log (see
// PasswordLogClaim) until ClosePasswordLog.
// An existing PDF document (a file that begins with "%PDF-") is refused as a log and left as it is.
// False when the log cannot be used; `message` then says why (it is left unchanged for an empty
// PasswordFile). Every change to the log goes through `io`, which must outlive the open log.
// Does not throw (but bad_alloc).
bool OpenPasswordLog(BatchContext& batch, std::string& message, FileIo& io = SystemFileIo());

// The warning for a password log that other users of the computer can read (its mode lets the
// group or everyone read it), or an empty text. Does not throw (but bad_alloc).
std::string PasswordLogExposure(const std::string& path);

// Closes the open log, if any. Every record is on disk already. Does not throw.
void ClosePasswordLog(BatchContext& batch);

// The time stamp of a record: local time as "%m/%d/%y %H:%M:%S"; empty if it cannot be
// formatted. Does not throw (but bad_alloc).
std::string PasswordLogTimeStamp();

} // namespace tessaril
