// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A thin wrapper of one host document: opened from a file (and then owned and closed without
// saving on destruction) or attached to the application's active document (not owned).
//
// Pages and their text are read through a second, read-only view of the same file (the text
// engine), opened the first time a page or the text is needed and closed with the document.
//
// The document layer opens, reads and saves documents and knows nothing of searching: FindText
// is the one operation the search layer adds to the wrapper, and it is defined there
// (search/CAcrobatDoc_text.cpp), for code that links the search layer.

#include "document/DocumentProgressMonitor.h"
#include "host/HostDocument.h"
#include "host/HostTextDocument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {

class CAcrobatPage;
struct CTextSearchRule;

class CAcrobatDoc {
public:
    CAcrobatDoc();
    virtual ~CAcrobatDoc();
    CAcrobatDoc(const CAcrobatDoc&) = delete;
    CAcrobatDoc& operator=(const CAcrobatDoc&) = delete;

    // Closes what the wrapper holds, then opens the PDF at `path`. False, with the wrapper empty
    // and `reason` (when given) saying why: the system's text, "the file is empty", "not a PDF
    // file", "it needs a password to open", "damaged beyond repair: ..." or, for anything but a
    // regular file (a folder, a pipe, /dev/zero), refused unread, "not a regular file" (reading
    // it could block for ever or never end). Does not throw a host error.
    bool Open(const std::string& path, std::string* reason = nullptr);

    // Closes what the wrapper holds and attaches to a document that the application owns.
    // False when `document` is null. The document stays open when the wrapper goes.
    bool AttachToView(HostDocument* document);

    // Closes a document that the wrapper opened; forgets the document either way.
    void Close();

    // The host document, or null.
    HostDocument* Document() const { return m_document; }
    bool HasDocument() const { return m_document != nullptr; }

    // The document's file path as the host shows it; empty without a document.
    std::string GetFilePath() const;
    // The file-name part of the path, with or without its last extension
    // ("Report.final.pdf" / "Report.final").
    std::string GetFileName(bool with_extension) const;
    // The host's page count; 0 without a document.
    int GetPageCount() const;

    // Acquires page `page_index` (0-based) into `page` (which releases what it held first).
    // False, with `page` empty, without a document or when the host cannot read the page.
    // Does not throw a host error.
    bool AcquirePage(CAcrobatPage& page, int page_index);

    // The engine the text view is opened on: borrowed, it must outlive the wrapper's text view
    // (Close or destroy the wrapper first). Null, the default, opens each text view on an
    // engine of its own; a batch lends one engine to the documents it reads one after another.
    void UseTextEngine(HostPdfEngine* engine) { m_text_engine = engine; }

    // The text view of the document, opened on first use. Null without a document.
    // Throws HostError when the file cannot be opened for reading its text.
    const HostTextDocument* TextDocument();

    // What the PDF library reported about the document (the repairs of a damaged file, made
    // while it was opened or saved) since it was opened or since the last call, and forgets it.
    // Empty without a document. Does not throw but bad_alloc.
    HostWarnings TakeRepairWarnings();

    // What the text engine reported while it read the document's text since the text view was
    // opened or since the last call, and forgets it. Empty when the text was not read. Does not
    // throw but bad_alloc.
    HostWarnings TakeTextWarnings();

    // The progress monitor that long operations on this document report to, or null. The
    // batch lends it (it must outlive its use here); the wrapper never owns it.
    DocumentProgressMonitor* GetProgressMonitor() const { return m_progress; }
    void SetProgressMonitor(DocumentProgressMonitor* monitor) { m_progress = monitor; }

    // Defined by the search layer. Runs `rules` over the document's pages. For each rule: the page
    // range is resolved (whole document, or first..last with the two swapped when last < first),
    // the expression is compiled from its options (a pattern that does not compile finds nothing)
    // and an inline "(?#format=...)" replaces its custom format. Then every page is visited in
    // order; a page's text is built once (with line feeds between lines when `line_feeds`) and
    // searched by every rule whose range holds it, inside the rule's area when it has one.
    // Each run of a match is recorded in the rule's matches (CollectMatch), page by page. A
    // rule is searched no further once it is Done() (its first match, for a rule that wants no
    // more, or an engine error, kept in the rule with its page); the search ends when every rule
    // is. The rule also counts the pages it read and those that held text.
    // Progress goes to GetProgressMonitor(): "Searching text...", then "Processing page %d out
    // of %d" on every fourth page; its is_cancelled entry is asked before each page, and a
    // cancel ends the search there (each rule not yet done keeps the page in
    // cancelled_at_page). False without a document, with no rules, when a host error ended the
    // search, after a cancel, or when an engine error ended a rule (the matches found so far
    // stay).
    bool FindText(std::vector<CTextSearchRule>& rules, bool line_feeds);

    // Save flags passed to the host's save: 0x21 (full save, unused objects dropped) from the
    // start; 0x04 asks for a linearized file.
    std::uint16_t SaveFlags() const { return m_save_flags; }
    void SetSaveFlags(std::uint16_t flags) { m_save_flags = flags; }

    // Writes the document to a temporary file next to `path` (creating the folder with its
    // ancestors). The caller publishes it with HostDocument::Publish or discards it. Nothing
    // when there is no document, the host fails, a folder is in the way of `path` (it could
    // never be published) or `path` names the document's own file (the input is never
    // replaced); nothing is left behind then, and `reason` (when given) says why in a few
    // words (the system's text or the PDF library's message). The file is written through `io`.
    std::optional<std::string> SaveToTemporary(const std::string& path,
                                               std::string* reason = nullptr,
                                               FileIo& io = SystemFileIo());

    // SaveToTemporary without looking at what is at `path` now: the copy is written beside it,
    // for a caller that chooses the final name only when it publishes the copy. With
    // CopySync::kByPublisher that caller also syncs it (see HostDocument::SaveToTemporary).
    std::optional<std::string> WriteTemporaryBeside(const std::string& path,
                                                    std::string* reason = nullptr,
                                                    FileIo& io = SystemFileIo(),
                                                    CopySync sync = CopySync::kBeforeReturn);

    // SaveToTemporary, then rename over `path`. False on any failure, leaving nothing behind.
    bool SaveAs(const std::string& path, FileIo& io = SystemFileIo());

private:
    std::unique_ptr<HostDocument> m_owned;
    HostDocument* m_document = nullptr;
    HostPdfEngine* m_text_engine = nullptr;
    std::unique_ptr<HostTextDocument> m_text;
    DocumentProgressMonitor* m_progress = nullptr;
    std::uint16_t m_save_flags = 0x21;
};

} // namespace tessaril
