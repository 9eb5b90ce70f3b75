// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A PDF document opened by the host: page count, version, permission to change its security,
// new "Standard" security, and saving a restructured copy.

#include "host/HostWarnings.h"
#include "host/SecurityRecord.h"
#include "util/FileIo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessaril {

// Save flags, as kept with each document wrapper.
inline constexpr std::uint16_t kSaveFull = 0x01;       // write the whole file (always done)
inline constexpr std::uint16_t kSaveLinearized = 0x04; // linearized ("fast web view")
inline constexpr std::uint16_t kSaveDropUnused = 0x20; // leave unused objects out (always done)

// When SaveToTemporary's copy must be on the disk.
enum class CopySync {
    kBeforeReturn, // synced before SaveToTemporary returns
    // Its writing to the disk is started and not waited for: whoever publishes the copy syncs it
    // first, through the descriptor TakeTemporaryLock gives (the descriptor was opened before the
    // copy was written, so its sync reports any failure to write it back). A batch prepares its
    // next document meanwhile.
    kByPublisher,
};

struct SaveParameters {
    std::uint16_t flags = kSaveFull | kSaveDropUnused;
    std::string path; // destination; its folder must exist
    // Called with 0..100 while writing; may be empty. Must not throw.
    std::function<void(int percent)> progress;
    // The lowest PDF version to write ("1.7"); the cipher may raise it. Empty: the document's.
    std::string pdf_version;
};

class HostDocument {
public:
    // Opens the PDF at `path`, trying `password` (empty: the empty password) as user or owner
    // password. A damaged file that can be repaired opens; what was repaired is kept for
    // TakeWarnings.
    // Throws HostError: System when the file is missing or unreadable, Password when a password
    // that was not given is needed, Damaged when it is not a PDF or cannot be repaired.
    static std::unique_ptr<HostDocument> Open(const std::string& path,
                                              const std::string& password = "");
    ~HostDocument();
    HostDocument(const HostDocument&) = delete;
    HostDocument& operator=(const HostDocument&) = delete;

    // Closes the document without saving; the file is never changed. Afterwards PageCount is 0
    // and the other operations throw HostError (Internal). Does not throw.
    void Close() noexcept;
    bool IsOpen() const noexcept;

    // Number of pages; 0 after Close. Does not throw.
    int PageCount() const noexcept;

    // The path the document was opened from, as given. Does not throw.
    const std::string& Path() const noexcept;

    // The document's path as shown to the user (the full path). Does not throw.
    const std::string& DisplayString() const noexcept;

    // The header version, e.g. "1.7". Throws HostError when closed.
    std::string PdfVersion() const;

    // The "change security" permission request: granted when the document is not encrypted, or
    // was opened with its owner password. Does not throw (false when closed).
    bool PermissionRequestChangeSecurity() const noexcept;

    // Gives the document a new "Standard" security handler with `record` as its data; takes
    // effect at the next save. Without this call a save keeps the document's own security.
    // Throws HostError: Unsupported when a password cannot be encoded for the cipher
    // (PDFDocEncoding for RC4 and AES-128, SASLprep for AES-256), Internal when closed.
    void SetSecurity(const SecurityRecord& record);

    // True after SetSecurity: the next save writes an encrypted copy. Does not throw.
    bool HasNewSecurity() const noexcept;

    // What the PDF library reported about the document since it was opened or since the last
    // call (the repairs of a damaged file, made while it was read or saved), and forgets it.
    // Does not throw but bad_alloc.
    HostWarnings TakeWarnings();

    // True when the document holds a signature field with a value (/FT /Sig with /V): it is
    // signed, and its signatures no longer verify in any copy saved anew. False when closed or
    // when its form cannot be read. Does not throw.
    bool IsSigned() const noexcept;

    // True when the document's XMP metadata says it conforms to PDF/A (a pdfaid:part property),
    // which allows no encryption. False when closed or when the metadata cannot be read. Does
    // not throw.
    bool ClaimsPdfA() const noexcept;

    // For tests and benchmarks only, never reachable from the settings: with `engine` set, the
    // next saves let qpdf compute the 256-bit AES security values itself (its own, slower
    // password hashing) instead of taking those of R6SecurityValues.h. The written files are
    // alike either way. Does not throw.
    void SetEngineComputesR6Values(bool engine) noexcept;

    // Requests a full save. Every save is a full save here; kept so callers say what they mean.
    void SetFullSaveFlag() noexcept;

    // Writes the document to params.path in one step: SaveToTemporary + Publish, and the
    // temporary file is removed on every failure. Stream data is copied as it is (never decoded
    // or recompressed). The document stays open and unchanged. Throws HostError: Unsupported when
    // a password cannot be encoded for the chosen cipher, System for file-system failures,
    // Damaged/Internal when the document cannot be written. Every change goes through `io`.
    void Save(const SaveParameters& params, FileIo& io = SystemFileIo());

    // The first half of Save: writes the whole file to a new temporary file (see AtomicFile.h)
    // in the folder of params.path, syncs it (unless `sync` leaves that to the caller) and
    // returns its path; the caller publishes or discards it. qpdf's output reaches the file through
    // `io`. The document holds the file locked until it closes or writes the next one, so that
    // RemoveStaleTemporaryFiles leaves it alone meanwhile. The copy gets the permission bits of the
    // document's own file. A failure to create, write, sync or close the file throws HostError
    // (System) with the system's text as its message; nothing is left behind when it throws (same
    // errors as Save).
    std::string SaveToTemporary(const SaveParameters& params, FileIo& io = SystemFileIo(),
                                CopySync sync = CopySync::kBeforeReturn);

    // Renames `temporary` over `final_path` (replacing a file there). On failure the temporary
    // file is removed and HostError (System) is thrown with the system's text. The folder is not
    // synced here: a batch syncs it once after a group of renames.
    static void Publish(const std::string& temporary, const std::string& final_path,
                        FileIo& io = SystemFileIo());

    // Gives `temporary` the name `final_path` only when nothing is there, so that a file that
    // appeared since the name was chosen is never replaced. False when the name is taken (the
    // temporary file stays, for another name). On any other failure the temporary file is
    // removed and HostError (System) is thrown with the system's text. The folder is not synced.
    static bool PublishNew(const std::string& temporary, const std::string& final_path,
                           FileIo& io = SystemFileIo());

    // Hands the lock on the last temporary file to the caller, who closes the descriptor once the
    // file is published or removed (the document may then be closed before that). -1 when the
    // document holds none. Does not throw.
    int TakeTemporaryLock() noexcept;

    // Removes a temporary file that will not be published. Does not throw.
    static void Discard(const std::string& temporary, FileIo& io = SystemFileIo()) noexcept;

private:
    struct Impl;
    explicit HostDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace tessaril
