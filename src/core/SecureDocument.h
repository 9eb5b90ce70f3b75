#pragma once
// Securing one document: its passwords by the job's method, the "Standard" security with the
// chosen permissions and cipher, the copy saved under the output naming rules, and its record in
// the password log. The record is on disk before the copy appears under its output name, so an
// interrupted batch never leaves a secured file whose password is lost.

#include "core/JobSettings.h"
#include "host/ApplicationServices.h"
#include "passwords/FileTable.h"
#include "search/CAcrobatDoc.h"

#include <string>
#include <vector>

namespace tessaril {

struct SecureDocumentResult {
    std::string OutputPath;   // the secured copy (the bare file name when SaveFile is clear)
    std::string OpenPassword; // empty when the document got none
    std::string PermPassword; // empty when the document got none
    std::string Message;      // why it failed (may be empty); ignore on success
    // Sentences about the document for the processing log and the terminal, whatever the
    // outcome: what the PDF engines repaired while reading it and, for a saved copy, what
    // securing changed (a signature no longer valid, PDF/A no longer kept).
    std::vector<std::string> Warnings;
};

// Secures `doc` with the live `settings`, which it never changes except for the batch state
// (used passwords, the password log, the batch's outputs). True when the document was secured
// (or needed nothing); false with result.Message saying why. The input file is never modified.
// The copy is written to a temporary file beside its output name and synced, its record is
// appended to the password log and synced, and only then is the copy renamed to its name. The
// name is the first of the composed name and its numbered forms that is free (or, without
// DoNotOverwrite, holds a file of an earlier run) and is neither one of the run's own files nor
// a copy of this batch; a file that appears there meanwhile is never replaced (the next name is
// taken and the record follows it). A copy that cannot be saved leaves no file and no record;
// the message then says why. result.Warnings holds the document's warnings (DocumentWarnings.h).
// Does not throw a host error.
bool SecureDocument(JobSettings& settings, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result);

// The working copy of the security settings (MakeSecurityWorkingCopy of the live ones) that a
// batch makes once, since the live settings do not change while it runs. The filename table is
// kept beside the other settings, so that each document's own copy of them leaves it out: the
// table can hold thousands of entries and is only read. Does not throw (but bad_alloc).
struct SecurityWorkingCopy {
    explicit SecurityWorkingCopy(const SecuritySettings& live);

    SecuritySettings security;   // everything but the filename table (its FileMapping is empty)
    FileMappingTable file_table; // the working copy's FileMapping
};

// The same as above with a working copy made once by the caller.
bool SecureDocument(JobSettings& settings, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result, const SecurityWorkingCopy& working_copy);

// The document's open password by the job's method. False when there is none. Does not throw a
// host error.
bool GetOpenPassword(JobSettings& settings, CAcrobatDoc& doc, std::string& password);

// Puts "Standard" security on the document from the working copy `security` (its Password and
// PermPassword are this document's). True when applied, or when nothing needs applying.
bool ApplyStandardSecurity(CAcrobatDoc& doc, const SecuritySettings& security,
                           const ApplicationServices& app);

// OutputFolder + "/" + the sanitized InsertBefore + input name without extension + AppendAfter +
// ".pdf", numbered when DoNotOverwrite and the name is taken. Invalid UTF-8 in the name becomes
// U+FFFD; a long stem is cut so that the number and ".pdf" always fit in 240 bytes. (The batch
// also skips names it must not replace; see SecureDocument.)
std::string ComposeOutputPath(const JobSettings& settings, const std::string& input_name);

} // namespace tessaril
