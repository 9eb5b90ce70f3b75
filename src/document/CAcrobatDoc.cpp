// SPDX-License-Identifier: AGPL-3.0-or-later
#include "document/CAcrobatDoc.h"

#include "document/CAcrobatPage.h"

#include "host/HostError.h"
#include "host/HostFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaril {

namespace {

// Whether the first kilobyte of the file at `path` holds a PDF header, where readers look for it.
bool HasPdfHeader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char head[1024];
    ssize_t got = 0;
    // One read of up to 1024 bytes; a read cut short by a signal before any data arrived is
    // retried instead of being taken as failure.
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    // got > 0 rules out an empty file and a read error, and the search covers only the bytes
    // actually read, so a header at offset 200 is found but one past the first kilobyte is not.
    return got > 0 && std::string_view(head, static_cast<std::size_t>(got)).find("%PDF-") !=
                          std::string_view::npos;
}

// The engine's message without the file's path in front, which the caller's message names.
std::string WithoutPath(const std::string& message, const std::string& path) {
    // With path /d/a.pdf, "/d/a.pdf: bad xref" gives "bad xref" and "/d/a.pdf (offset 12)" gives
    // "(offset 12)"; a message that does not start with the path is returned whole.
    std::string_view rest = message;
    if (rest.starts_with(path)) {
        rest.remove_prefix(path.size());
        if (rest.starts_with(": ")) {
            rest.remove_prefix(2);
        } else if (rest.starts_with(" (")) {
            rest.remove_prefix(1);
        }
    }
    return std::string(rest);
}

// Why the host could not open the regular file at `path`, in a few words.
std::string OpenFailureReason(const std::string& path, const HostError& error) {
    // The file-system causes are asked first, so a missing or unreadable file is reported with the
    // system's text whatever the engine said.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return std::strerror(errno);
    }
    // An empty file is named before the engine's code is looked at, since any code the engine
    // gives for it says less.
    if (st.st_size == 0) {
        return "the file is empty";
    }
    // Only a password or system error is taken from the engine's code; any other code is split by
    // the header check, so a 2-byte file "ab" gives "not a PDF file" and a file holding "%PDF-"
    // gets the damaged text.
    switch (error.code()) {
    case HostError::Code::Password:
        return "it needs a password to open";
    case HostError::Code::System:
        return WithoutPath(error.what(), path);
    default:
        break;
    }
    if (!HasPdfHeader(path)) {
        return "not a PDF file";
    }
    return "damaged beyond repair: " + WithoutPath(error.what(), path);
}

} // namespace

CAcrobatDoc::CAcrobatDoc() = default;

CAcrobatDoc::~CAcrobatDoc() {
    Close();
}

bool CAcrobatDoc::Open(const std::string& path, std::string* reason) {
    // Closing first means every false return below leaves the wrapper empty.
    Close();
    if (path.empty()) {
        return false;
    }
    // The system's text for the stat failure, e.g. no such file, becomes the reason before the
    // host is involved.
    if (struct stat st{}; ::stat(path.c_str(), &st) != 0) {
        if (reason) {
            *reason = std::strerror(errno);
        }
        return false;
    }
    if (!HostFileSystem::IsRegularFile(path)) {
        if (reason) {
            *reason = "not a regular file";
        }
        return false;
    }
    std::unique_ptr<HostDocument> opened;
    // Only HostError is turned into a reason; any other exception leaves Open.
    try {
        opened = HostDocument::Open(path);
    } catch (const HostError& e) {
        if (reason) {
            *reason = OpenFailureReason(path, e);
        }
        return false;
    }
    if (!opened) {
        return false;
    }
    // m_owned keeps the document alive; m_document is the pointer every other method uses, for
    // owned and attached documents alike.
    m_owned = std::move(opened);
    m_document = m_owned.get();
    return true;
}

bool CAcrobatDoc::AttachToView(HostDocument* document) {
    Close();
    m_document = document;
    // The flags go back to their starting value, so flags set for an earlier document do not carry
    // over to the attached one.
    m_save_flags = 0x21;
    return document != nullptr;
}

void CAcrobatDoc::Close() {
    // The text view is dropped before the document it reads; an attached document is only
    // forgotten, never closed.
    m_text.reset();
    if (m_owned) {
        m_owned->Close();
        m_owned.reset();
    }
    m_document = nullptr;
}

std::string CAcrobatDoc::GetFilePath() const {
    return m_document ? m_document->DisplayString() : std::string();
}

std::string CAcrobatDoc::GetFileName(bool with_extension) const {
    std::string name = HostFileSystem::FileName(GetFilePath());
    if (!with_extension) {
        const auto dot = name.rfind('.');
        if (dot != std::string::npos) {
            name.resize(dot);
        }
    }
    return name;
}

int CAcrobatDoc::GetPageCount() const {
    return m_document ? m_document->PageCount() : 0;
}

const HostTextDocument* CAcrobatDoc::TextDocument() {
    if (!m_document) {
        return nullptr;
    }
    // Cached after the first open; if Open throws, m_text stays null and the next call tries
    // again.
    if (!m_text) {
        m_text = m_text_engine ? HostTextDocument::Open(m_document->Path(), *m_text_engine)
                               : HostTextDocument::Open(m_document->Path());
    }
    return m_text.get();
}

HostWarnings CAcrobatDoc::TakeRepairWarnings() {
    return m_document ? m_document->TakeWarnings() : HostWarnings{};
}

HostWarnings CAcrobatDoc::TakeTextWarnings() {
    return m_text ? m_text->TakeWarnings() : HostWarnings{};
}

bool CAcrobatDoc::AcquirePage(CAcrobatPage& page, int page_index) {
    // Releasing first leaves `page` empty on every false return; the result needs both no host
    // error and an attached page, so with no document (a null text view) it is false.
    page.Release();
    return CatchHostError([&] {
               if (const HostTextDocument* text = TextDocument()) {
                   page.Attach(text->AcquirePage(page_index));
               }
           }) &&
           page.Page() != nullptr;
}

std::optional<std::string> CAcrobatDoc::SaveToTemporary(const std::string& path,
                                                        std::string* reason, FileIo& io) {
    // Sets the reason when one is asked for and gives the empty result, for the checks that refuse
    // before anything is written.
    const auto refuse = [reason](const char* why) -> std::optional<std::string> {
        if (reason) {
            *reason = why;
        }
        return std::nullopt;
    };
    if (!m_document) {
        return refuse("no document is open");
    }
    if (HostFileSystem::IsFolder(path)) {
        return refuse("a folder of that name is in the way");
    }
    // Checked before writing, so a later publish can never rename a copy over the input file.
    if (HostFileSystem::SameEntry(path, m_document->Path())) {
        return refuse("it is the input document itself");
    }
    return WriteTemporaryBeside(path, reason, io);
}

std::optional<std::string> CAcrobatDoc::WriteTemporaryBeside(const std::string& path,
                                                             std::string* reason, FileIo& io,
                                                             CopySync sync) {
    if (!m_document) {
        if (reason) {
            *reason = "no document is open";
        }
        return std::nullopt;
    }
    std::optional<std::string> temporary;
    try {
        // Creating the folders inside the try means a failure there reaches `reason` the same way
        // as a failed save.
        HostFileSystem::CreateFolderWithAncestors(HostFileSystem::ParentFolder(path));
        SaveParameters params;
        // The copy is written with the wrapper's current save flags and the document's own PDF
        // version.
        params.flags = m_save_flags;
        params.path = path;
        params.pdf_version = m_document->PdfVersion();
        temporary = m_document->SaveToTemporary(params, io, sync);
    } catch (const HostError& e) {
        if (reason) {
            *reason = e.what();
        }
        return std::nullopt;
    }
    return temporary;
}

bool CAcrobatDoc::SaveAs(const std::string& path, FileIo& io) {
    const auto temporary = SaveToTemporary(path, nullptr, io);
    // Publish runs only when a temporary exists; no reason is collected, so the caller learns only
    // true or false.
    return temporary && CatchHostError([&] { HostDocument::Publish(*temporary, path, io); });
}

} // namespace tessaril
