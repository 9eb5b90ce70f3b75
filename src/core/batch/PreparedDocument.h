// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What securing one document gives: the copy prepared by the first step, waiting for its name
// and its record, and the result of the whole.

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

// Securing a document in two steps, so that a batch can run the first on several threads and the
// second in input order. The first step (PrepareDocument) needs no order among the documents:
// the passwords, the security and the copy in a temporary file beside its output name, its
// writing to the disk started. The second (BatchCommitter) syncs each copy and gives it its name
// and its record.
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

    // The output name the copy is written beside, and that messages about its save give: the
    // first of its names (folder, stem, no number). Does not throw (but bad_alloc).
    std::string FirstName() const;

    std::string name;      // the input's file name, for messages
    std::string input;     // the input's path: never replaced by an output
    std::string folder;    // the output folder with its final "/"
    std::string stem;      // the output name without number and ".pdf"
    std::string temporary; // the secured copy, not yet synced; empty when SaveFile is clear
    // Keeps other runs' sweeps away from `temporary`; the committer syncs the copy through it.
    int temporary_lock = -1;
    FileIo* io = &SystemFileIo(); // what `temporary` and its lock were made through
    std::string open_password;    // as recorded and set; empty when none
    std::string perm_password;    // as recorded and set; empty when none
    std::string note;             // why a record failed, when known before (a missing password)
    std::vector<std::string> warnings; // what a reader of the copy should know (said once)
    bool needs_record = true;          // false when the settings ask for no password at all
};

} // namespace tessaril
