// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Securing one document: its passwords by the job's method, the "Standard" security with the
// chosen permissions and cipher, the copy saved under the output naming rules, and its record in
// the password log. The record is on disk before the copy appears under its output name, so an
// interrupted batch never leaves a secured file whose password is lost.

#include "core/batch/BatchContext.h"
#include "core/batch/PreparedDocument.h"
#include "core/settings/JobSettings.h"
#include "document/CAcrobatDoc.h"
#include "host/ApplicationServices.h"
#include "passwords/FileTable.h"
#include "passwords/RandomSequence.h"
#include "search/CPageTextFinder.h"
#include "util/FileIo.h"

#include <string>
#include <vector>

namespace tessaril {

// The working copy of the security settings (MakeSecurityWorkingCopy of the live ones) that a
// batch makes once, since the live settings do not change while it runs. The filename table is
// left out, so that each document's own copy of them leaves it out too: the table can hold
// thousands of entries, and the batch's context holds it ready for lookups
// (BatchContext::FileTable). Does not throw (but bad_alloc).
struct SecurityWorkingCopy {
    explicit SecurityWorkingCopy(const SecuritySettings& live);

    SecuritySettings security; // everything but the filename table (its FileMapping is empty)
};

// The first step. True with `prepared` filled; false with `message` saying why the document
// cannot be secured (nothing is left behind then). `choose_cipher` says whether the host lets the
// settings choose the cipher (version 9 and later). Safe to call from several threads with the
// same batch for different documents, each thread with its own `keywords` finder (a copy of the
// batch's finder of MakeBatchFinder, sharing its keyword tree) and `sequence`. Does not throw a
// host error.
bool PrepareDocument(BatchContext& batch, CAcrobatDoc& doc, const SecurityWorkingCopy& working_copy,
                     bool choose_cipher, CPageTextFinder& keywords, RandomSequence& sequence,
                     PreparedDocument& prepared, std::string& message);

// The document's open password by the job's method, found with the thread's `keywords` finder
// (with the keyword tree of the settings' table for the keyword method) and `sequence`. False when
// there is none, with `reason` saying why in words for the person who reads the log (never
// empty then). Does not throw a host error.
bool GetOpenPassword(BatchContext& batch, CAcrobatDoc& doc, CPageTextFinder& keywords,
                     RandomSequence& sequence, std::string& password, std::string& reason);

// "Error getting open password for NAME (REASON)." — the line a document without an open
// password gets in every log.
std::string OpenPasswordError(const std::string& name, const std::string& reason);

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
