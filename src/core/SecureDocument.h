// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Securing one document: its passwords by the job's method, the "Standard" security with the
// chosen permissions and cipher, the copy saved under the output naming rules, and its record in
// the password log. The record is on disk before the copy appears under its output name, so an
// interrupted batch never leaves a secured file whose password is lost.

#include "core/BatchContext.h"
#include "core/JobSettings.h"
#include "host/ApplicationServices.h"
#include "passwords/FileTable.h"
#include "passwords/RandomSequence.h"
#include "search/CAcrobatDoc.h"
#include "search/CPageTextFinder.h"
#include "util/FileIo.h"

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

// The working copy of the security settings (MakeSecurityWorkingCopy of the live ones) that a
// batch makes once, since the live settings do not change while it runs. The filename table is
// kept beside the other settings, so that each document's own copy of them leaves it out: the
// table can hold thousands of entries and is only read. Does not throw (but bad_alloc).
struct SecurityWorkingCopy {
    explicit SecurityWorkingCopy(const SecuritySettings& live);

    SecuritySettings security;   // everything but the filename table (its FileMapping is empty)
    FileMappingTable file_table; // the working copy's FileMapping
};

// Securing a document in two steps, so that a batch can run the first on several threads and the
// second in input order. The first step (PrepareDocument) needs no order among the documents:
// the passwords, the security and the synced copy in a temporary file beside its output name.
// The second (BatchCommitter) gives each copy its name and its record.
struct PreparedDocument {
    PreparedDocument() = default;
    ~PreparedDocument();
    PreparedDocument(PreparedDocument&& other) noexcept;
    PreparedDocument& operator=(PreparedDocument&& other) noexcept;
    PreparedDocument(const PreparedDocument&) = delete;
    PreparedDocument& operator=(const PreparedDocument&) = delete;

    // Removes the temporary copy (unless it was published) and lets go of its lock. Does not
    // throw.
    void Discard() noexcept;

    std::string name;             // the input's file name, for messages
    std::string input;            // the input's path: never replaced by an output
    std::string folder;           // the output folder with its final "/"
    std::string stem;             // the output name without number and ".pdf"
    std::string temporary;        // the synced secured copy; empty when SaveFile is clear
    int temporary_lock = -1;      // keeps other runs' sweeps away from `temporary`
    FileIo* io = &SystemFileIo(); // what `temporary` and its lock were made through
    std::string open_password;    // as recorded and set; empty when none
    std::string perm_password;    // as recorded and set; empty when none
    std::string note;             // why a record failed, when known before (a missing password)
    bool needs_record = true;     // false when the settings ask for no password at all
};

// The first step. True with `prepared` filled; false with `message` saying why the document
// cannot be secured (nothing is left behind then). `choose_cipher` says whether the host lets the
// settings choose the cipher (version 9 and later). Safe to call from several threads with the
// same batch for different documents, each thread with its own `keywords` finder (a copy of the
// settings' finder; it may share its keyword tree) and `sequence`. Does not throw a host error.
bool PrepareDocument(BatchContext& batch, CAcrobatDoc& doc, const SecurityWorkingCopy& working_copy,
                     bool choose_cipher, CPageTextFinder& keywords, RandomSequence& sequence,
                     PreparedDocument& prepared, std::string& message);

// The document's open password by the job's method, found with the thread's `keywords` finder
// and `sequence`. False when there is none. Does not throw a host error.
bool GetOpenPassword(BatchContext& batch, CAcrobatDoc& doc, CPageTextFinder& keywords,
                     RandomSequence& sequence, std::string& password);

// Secures one document at once: both steps, with the batch's own finder and the thread's random
// sequence. The copy is written to a temporary file beside its output name and synced, its
// record is appended to the password log and synced, and only then is the copy renamed to its
// name. The name is the first of the composed name and its numbered forms that is free (or,
// without DoNotOverwrite, holds a file of an earlier run) and is neither one of the run's own
// files nor a copy of this batch; a file that appears there meanwhile is never replaced (the
// next name is taken and the record follows it). A copy that cannot be saved leaves no file and
// no record; the message then says why. result.Warnings holds the document's warnings
// (DocumentWarnings.h). Does not throw a host error.
bool SecureDocument(BatchContext& batch, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result);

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
