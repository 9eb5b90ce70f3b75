// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostDocument.h"

#include "R6SecurityValues.h"
#include "SmallFile.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "util/AtomicFile.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <stringprep.h>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaril {

namespace {

using Code = HostError::Code;

// Maps whatever qpdf threw (the current exception) to a HostError about `file`. `fallback` is
// the code for errors qpdf does not classify. Must be called from inside a catch block.
[[noreturn]] void RethrowAsHostError(const std::string& file, Code fallback) {
    try {
        throw;
    } catch (const HostError&) {
        throw;
    } catch (const QPDFExc& e) {
        Code code = fallback;
        switch (e.getErrorCode()) {
        case qpdf_e_password:
            code = Code::Password;
            break;
        case qpdf_e_system:
            code = Code::System;
            break;
        case qpdf_e_unsupported:
            code = Code::Unsupported;
            break;
        case qpdf_e_damaged_pdf:
        case qpdf_e_pages:
        case qpdf_e_object:
            code = Code::Damaged;
            break;
        default:
            break;
        }
        throw HostError(code, file, e.what());
    } catch (const QPDFSystemError& e) {
        throw HostError(Code::System, file, e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // qpdf also raises plain runtime and logic errors on malformed input.
        throw HostError(fallback, file, e.what());
    }
}

// A failed save as a host error: a file-system failure (a full disk, a read-only file system)
// says the system's text, anything else qpdf's message.
[[noreturn]] void RethrowAsSaveError(const std::string& path) {
    try {
        throw;
    } catch (const QPDFSystemError& e) {
        throw HostError(Code::System, path, std::strerror(e.getErrno()));
    } catch (const HostError&) {
        throw;
    } catch (...) {
        RethrowAsHostError(path, Code::Internal);
    }
}

// Standard security as qpdf writes it.
enum class Cipher { Rc4_128, Aes128, Aes256 };

Cipher CipherOf(const SecurityRecord& record) {
    switch (record.revision) {
    case 3:
        return Cipher::Rc4_128;
    case 4:
        return Cipher::Aes128;
    default:
        // Revision 5, and the records where the host chooses: AES 256-bit, whose passwords are
        // UTF-8 and so open in every reader as typed.
        return Cipher::Aes256;
    }
}

// A password as the cipher needs its bytes: AES-256 takes the SASLprep-ed UTF-8 form, the older
// handlers take PDFDocEncoding. Throws HostError (Unsupported) when the password has no such form.
std::string EncodePassword(const std::string& utf8, Cipher cipher, const std::string& file) {
    if (cipher == Cipher::Aes256) {
        char* prepared = nullptr;
        const int rc =
            stringprep_profile(utf8.c_str(), &prepared, "SASLprep", Stringprep_profile_flags(0));
        if (rc != STRINGPREP_OK || prepared == nullptr) {
            std::free(prepared);
            throw HostError(Code::Unsupported, file,
                            "A password holds characters that 256-bit AES security does not allow");
        }
        std::string out(prepared);
        std::free(prepared);
        // Readers use at most the first 127 bytes of the password; qpdf's writer hashes all of
        // it, which would lock a longer password out of every reader (qpdf's own included).
        if (out.size() > 127) {
            out.resize(127);
        }
        return out;
    }
    std::string pdf_doc;
    if (!QUtil::utf8_to_pdf_doc(utf8, pdf_doc)) {
        throw HostError(Code::Unsupported, file,
                        "A password holds characters that 128-bit security cannot encode");
    }
    return pdf_doc;
}

// The permission value P of the encryption dictionary for `record`'s mask, exactly as qpdf
// computes it from the same choices when it writes the security itself: bits 1 and 2 are clear,
// and so is each bit of a permission that is not granted (3 print, 12 high-quality print, 4
// modify, 5 copy, 6 annotate and fill in, 9 fill in, 11 assemble; accessibility, bit 10, is
// always granted from revision 4 on). Every other bit is set.
std::int32_t PermissionValue(std::uint32_t mask) {
    std::uint32_t clear = 0x1 | 0x2;
    const auto bit = [](int n) { return std::uint32_t{1} << (n - 1); };
    if (!(mask & 0x04)) {
        clear |= bit(3) | bit(12);
    } else if (!(mask & 0x800)) {
        clear |= bit(12);
    }
    if (!(mask & 0x08)) {
        clear |= bit(4);
    }
    if (!(mask & 0x10)) {
        clear |= bit(5);
    }
    if (!(mask & 0x20)) {
        clear |= bit(6);
    }
    if (!(mask & 0x100)) {
        clear |= bit(9);
    }
    if (!(mask & 0x400)) {
        clear |= bit(11);
    }
    return static_cast<std::int32_t>(~clear);
}

std::string HexString(std::string_view bytes) {
    return "<" + QUtil::hex_encode(std::string(bytes)) + ">";
}

// A minimal PDF whose trailer carries revision-6 security with `values` and the identifier
// `id1`, opened with `file_key` taken as given (no password is checked), for the writer to copy
// its encryption from. The template owns the text that its QPDF object parses.
struct EncryptionTemplate {
    std::string text;
    QPDF pdf;
};

std::unique_ptr<EncryptionTemplate> OpenEncryptionTemplate(const R6SecurityValues& values,
                                                           const R6Secrets& secrets, std::int32_t p,
                                                           const std::string& id1) {
    auto result = std::make_unique<EncryptionTemplate>();
    std::string& text = result->text;
    text = "%PDF-1.7\n";
    std::string offsets[3];
    const auto object = [&](int index, const std::string& body) {
        const std::string offset = std::to_string(text.size());
        offsets[index] = std::string(10 - offset.size(), '0') + offset;
        text += std::to_string(index + 1) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(0, "<< /Type /Catalog /Pages 2 0 R >>");
    object(1, "<< /Type /Pages /Kids [] /Count 0 >>");
    object(2, "<< /Filter /Standard /V 5 /R 6 /Length 256 /P " + std::to_string(p) + " /O " +
                  HexString(values.O) + " /U " + HexString(values.U) + " /OE " +
                  HexString(values.OE) + " /UE " + HexString(values.UE) + " /Perms " +
                  HexString(values.Perms) +
                  " /StmF /StdCF /StrF /StdCF /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3"
                  " /Length 32 >> >> /EncryptMetadata true >>");
    const std::string xref = std::to_string(text.size());
    text += "xref\n0 4\n0000000000 65535 f \n";
    for (const std::string& offset : offsets) {
        text += offset + " 00000 n \n";
    }
    text += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [" + HexString(id1) + " " +
            HexString(id1) + "] >>\nstartxref\n" + xref + "\n%%EOF\n";
    const std::string key = QUtil::hex_encode(std::string(
        reinterpret_cast<const char*>(secrets.file_key.data()), secrets.file_key.size()));
    result->pdf.setSuppressWarnings(true);
    result->pdf.setPasswordIsHexKey(true);
    result->pdf.processMemoryFile("encryption template", result->text.data(), result->text.size(),
                                  key.c_str());
    return result;
}

// The first word of the document's /ID, which the copy keeps (as qpdf keeps it when it writes
// the security itself); 16 random bytes for a document without one.
std::string FirstIdentifier(QPDF& pdf) {
    QPDFObjectHandle id = pdf.getTrailer().getKey("/ID");
    if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString()) {
        std::string first = id.getArrayItem(0).getStringValue();
        if (!first.empty()) {
            return first;
        }
    }
    std::string fresh(16, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    return fresh;
}

// Sets up `writer` to write `record`'s security. For 256-bit AES the revision-6 values are
// computed here (R6SecurityValues.h) and handed to the writer through a template document, which
// the returned pointer keeps until the write is done; with `engine_r6` qpdf computes them itself.
std::unique_ptr<EncryptionTemplate> ApplySecurity(QPDFWriter& writer, QPDF& pdf,
                                                  const SecurityRecord& record, bool engine_r6,
                                                  const std::string& file) {
    if (!record.has_open_password && !record.has_permission_password) {
        throw HostError(Code::Unsupported, file, "The security record has no password");
    }
    const Cipher cipher = CipherOf(record);
    const std::string user =
        record.has_open_password ? EncodePassword(record.open_password, cipher, file) : "";
    // Without a permissions password the owner password is the open password: an empty owner
    // password would let anyone open the document with full rights using the empty password.
    const std::string owner = record.has_permission_password
                                  ? EncodePassword(record.permission_password, cipher, file)
                                  : user;
    if (user.find('\0') != std::string::npos || owner.find('\0') != std::string::npos) {
        throw HostError(Code::Unsupported, file, "A password holds a NUL character");
    }

    const std::uint32_t p = record.permissions;
    if (cipher == Cipher::Aes256 && !engine_r6) {
        const std::int32_t value = PermissionValue(p);
        const R6Secrets secrets = NewR6Secrets();
        auto encryption =
            OpenEncryptionTemplate(ComputeR6SecurityValues(user, owner, value, true, secrets),
                                   secrets, value, FirstIdentifier(pdf));
        writer.copyEncryptionParameters(encryption->pdf);
        return encryption;
    }
    const qpdf_r3_print_e print =
        (p & 0x04) ? ((p & 0x800) ? qpdf_r3p_full : qpdf_r3p_low) : qpdf_r3p_none;
    const bool modify_other = p & 0x08;
    const bool extract = p & 0x10;
    const bool annotate_and_form = p & 0x20;
    const bool form_filling = p & 0x100;
    const bool accessibility = p & 0x200;
    const bool assemble = p & 0x400;
    switch (cipher) {
    case Cipher::Rc4_128:
        writer.setR3EncryptionParametersInsecure(user.c_str(), owner.c_str(), accessibility,
                                                 extract, assemble, annotate_and_form, form_filling,
                                                 modify_other, print);
        break;
    case Cipher::Aes128:
        writer.setR4EncryptionParametersInsecure(user.c_str(), owner.c_str(), accessibility,
                                                 extract, assemble, annotate_and_form, form_filling,
                                                 modify_other, print, true, true);
        break;
    case Cipher::Aes256:
        writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), accessibility, extract,
                                         assemble, annotate_and_form, form_filling, modify_other,
                                         print, true);
        break;
    }
    return nullptr;
}

class ProgressForwarder : public QPDFWriter::ProgressReporter {
public:
    explicit ProgressForwarder(std::function<void(int)> fn) : m_fn(std::move(fn)) {}
    void reportProgress(int percent) override { m_fn(percent); }

private:
    std::function<void(int)> m_fn;
};

// A warning of qpdf in its own words, without the file name (the caller names the document):
// "<where>: <what>", where is the object and the offset in the file when qpdf gives them.
std::string WarningText(const QPDFExc& warning) {
    std::string where = warning.getObject();
    if (warning.getFilePosition() > 0) {
        where +=
            (where.empty() ? "offset " : ", offset ") + std::to_string(warning.getFilePosition());
    }
    return where.empty() ? warning.getMessageDetail() : where + ": " + warning.getMessageDetail();
}

// Keeps the first bytes of what is piped into it and ignores the rest: the metadata is read
// only as far as a conformance claim can be, however far its stream unpacks.
class PrefixPipeline : public Pipeline {
public:
    PrefixPipeline(std::string& out, std::size_t limit)
        : Pipeline("metadata prefix", nullptr), m_out(out), m_limit(limit) {}
    void write(unsigned char const* data, size_t len) override {
        const std::size_t room = m_limit - std::min(m_limit, m_out.size());
        m_out.append(reinterpret_cast<const char*>(data), std::min(room, len));
    }
    void finish() override {}

private:
    std::string& m_out;
    std::size_t m_limit;
};

// How much of an XMP packet is searched for the PDF/A identification.
constexpr std::size_t kMetadataSearched = std::size_t{1} << 20;

// The end of qpdf's output pipeline: the bytes go to the file through the program's file-system
// interface, in large pieces (qpdf hands over many small ones). qpdf calls into a pipeline from
// destructors too, so nothing here throws: the first failed write is kept (Error), later bytes
// are dropped, and the caller checks after the write.
class FileIoPipeline final : public Pipeline {
public:
    FileIoPipeline(FileIo& io, int fd) : Pipeline("secured copy", nullptr), m_io(io), m_fd(fd) {
        m_buffer.reserve(kPiece);
    }

    void write(unsigned char const* data, size_t len) override {
        if (m_error != 0) {
            return;
        }
        if (m_buffer.size() + len > kPiece) {
            Flush();
        }
        if (len >= kPiece) {
            WriteOut(data, len);
            return;
        }
        m_buffer.append(reinterpret_cast<const char*>(data), len);
    }

    void finish() override { Flush(); }

    void Flush() {
        if (!m_buffer.empty()) {
            WriteOut(m_buffer.data(), m_buffer.size());
            m_buffer.clear();
        }
    }

    // The errno of the first failed write, or 0.
    int Error() const { return m_error; }
    // Bytes handed to the file so far.
    std::uint64_t Written() const { return m_written; }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    void WriteOut(const void* data, std::size_t len) {
        if (m_error != 0) {
            return;
        }
        if (!WriteAll(m_io, m_fd, data, len)) {
            m_error = errno != 0 ? errno : EIO;
            return;
        }
        m_written += len;
    }

    FileIo& m_io;
    int m_fd;
    std::string m_buffer;
    int m_error = 0;
    std::uint64_t m_written = 0;
};

} // namespace

struct HostDocument::Impl {
    std::string path;
    // The file's bytes when it was read whole; qpdf parses them in place, so they outlive `pdf`.
    std::optional<std::string> contents;
    std::unique_ptr<QPDF> pdf;
    int page_count = 0;
    std::optional<SecurityRecord> security;
    bool engine_r6 = false; // let qpdf compute the 256-bit AES values itself
    bool full_save = false;
    // The lock on the last temporary file written, held until the document closes, so that
    // another batch's clean-up never takes it for a leftover before it is published.
    int temporary_lock = -1;
    // The warnings qpdf gave so far that TakeWarnings has not handed out.
    HostWarnings warnings;
    FileIo* lock_io = nullptr; // the file system the lock's file was created through

    ~Impl() { HoldTemporaryLock(-1, nullptr); }
    void HoldTemporaryLock(int fd, FileIo* io) noexcept {
        if (temporary_lock >= 0) {
            lock_io->Close(temporary_lock);
        }
        temporary_lock = fd;
        lock_io = io;
    }

    // Moves the warnings qpdf holds into `warnings`. Does not throw but bad_alloc.
    void CollectWarnings() {
        if (pdf) {
            for (const QPDFExc& warning : pdf->getWarnings()) {
                warnings.Add(WarningText(warning));
            }
        }
    }

    QPDF& Pdf() const {
        if (!pdf) {
            throw HostError(Code::Internal, path, "The document is closed");
        }
        return *pdf;
    }
};

HostDocument::HostDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
HostDocument::~HostDocument() = default;

std::unique_ptr<HostDocument> HostDocument::Open(const std::string& path,
                                                 const std::string& password) {
    if (!HostFileSystem::Exists(path)) {
        throw HostError(Code::System, path, "The file does not exist: " + path);
    }
    if (HostFileSystem::IsFolder(path)) {
        throw HostError(Code::System, path, "Not a file: " + path);
    }
    if (!HostFileSystem::IsRegularFile(path)) {
        // A pipe or a device would block the read, or never end it.
        throw HostError(Code::System, path, "Not a regular file: " + path);
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    try {
        impl->pdf = std::make_unique<QPDF>();
        // A repairable file opens; what was repaired is kept for TakeWarnings, not printed.
        impl->pdf->setSuppressWarnings(true);
        impl->contents = ReadSmallFile(path);
        if (impl->contents) {
            impl->pdf->processMemoryFile(path.c_str(), impl->contents->data(),
                                         impl->contents->size(), password.c_str());
        } else {
            impl->pdf->processFile(path.c_str(), password.c_str());
        }
        // Walk the page tree now, so that a file damaged beyond repair fails here and not later.
        impl->page_count =
            static_cast<int>(QPDFPageDocumentHelper(*impl->pdf).getAllPages().size());
    } catch (...) {
        RethrowAsHostError(path, Code::Damaged);
    }
    return std::unique_ptr<HostDocument>(new HostDocument(std::move(impl)));
}

void HostDocument::Close() noexcept {
    m_impl->HoldTemporaryLock(-1, nullptr);
    m_impl->pdf.reset();
    m_impl->contents.reset();
    m_impl->page_count = 0;
    m_impl->security.reset();
}

bool HostDocument::IsOpen() const noexcept {
    return m_impl->pdf != nullptr;
}

int HostDocument::PageCount() const noexcept {
    return m_impl->page_count;
}

const std::string& HostDocument::Path() const noexcept {
    return m_impl->path;
}

const std::string& HostDocument::DisplayString() const noexcept {
    return m_impl->path;
}

std::string HostDocument::PdfVersion() const {
    return m_impl->Pdf().getPDFVersion();
}

bool HostDocument::PermissionRequestChangeSecurity() const noexcept {
    if (!m_impl->pdf) {
        return false;
    }
    try {
        return !m_impl->pdf->isEncrypted() || m_impl->pdf->ownerPasswordMatched();
    } catch (...) {
        return false;
    }
}

LegacyPasswordForm ClassifyLegacyPassword(const std::string& utf8) {
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return LegacyPasswordForm::Ascii;
    }
    std::string pdf_doc;
    return QUtil::utf8_to_pdf_doc(utf8, pdf_doc) ? LegacyPasswordForm::PdfDocEncoding
                                                 : LegacyPasswordForm::NotEncodable;
}

void HostDocument::SetSecurity(const SecurityRecord& record) {
    m_impl->Pdf();
    // Refuse a password nobody could type into a reader now, not at the save.
    const Cipher cipher = CipherOf(record);
    if (record.has_open_password) {
        EncodePassword(record.open_password, cipher, m_impl->path);
    }
    if (record.has_permission_password) {
        EncodePassword(record.permission_password, cipher, m_impl->path);
    }
    m_impl->security = record;
}

bool HostDocument::HasNewSecurity() const noexcept {
    return m_impl->security.has_value();
}

HostWarnings HostDocument::TakeWarnings() {
    m_impl->CollectWarnings();
    return std::exchange(m_impl->warnings, HostWarnings{});
}

bool HostDocument::IsSigned() const noexcept {
    if (!m_impl->pdf) {
        return false;
    }
    try {
        QPDF& pdf = *m_impl->pdf;
        if (!pdf.getRoot().getKey("/AcroForm").isDictionary()) {
            return false;
        }
        QPDFAcroFormDocumentHelper form(pdf);
        for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
            // The value of a signature field is the signature dictionary.
            if (field.getFieldType() == "/Sig" && field.getValue().isDictionary()) {
                return true;
            }
        }
    } catch (...) {
        // A form that cannot be read holds no signature a reader could verify either.
    }
    return false;
}

bool HostDocument::ClaimsPdfA() const noexcept {
    if (!m_impl->pdf) {
        return false;
    }
    try {
        QPDFObjectHandle metadata = m_impl->pdf->getRoot().getKey("/Metadata");
        if (!metadata.isStream()) {
            return false;
        }
        std::string xmp;
        PrefixPipeline prefix(xmp, kMetadataSearched);
        metadata.pipeStreamData(&prefix, 0, qpdf_dl_generalized);
        // The property with its usual prefix, or the namespace under any prefix.
        return xmp.find("pdfaid:part") != std::string::npos ||
               xmp.find("http://www.aiim.org/pdfa/ns/id/") != std::string::npos;
    } catch (...) {
        return false;
    }
}

void HostDocument::SetEngineComputesR6Values(bool engine) noexcept {
    m_impl->engine_r6 = engine;
}

void HostDocument::SetFullSaveFlag() noexcept {
    m_impl->full_save = true;
}

std::string HostDocument::SaveToTemporary(const SaveParameters& params, FileIo& io, CopySync sync) {
    QPDF& pdf = m_impl->Pdf();
    const std::string& file = m_impl->path;
    std::string temporary;
    // 0666 under the umask: the mode any new file would get, until the input's is copied.
    const int lock = CreateTemporaryBeside(io, params.path, 0666, temporary);
    if (lock < 0) {
        const std::string folder = FolderOf(params.path);
        throw HostError(Code::System, folder,
                        "Cannot create a file in " + folder + ": " + std::strerror(errno));
    }
    m_impl->HoldTemporaryLock(lock, &io);
    int fd = -1;
    try {
        // A descriptor of its own for writing, so that the lock stays held after its close.
        fd = io.Open(temporary, O_WRONLY);
        if (fd < 0) {
            throw HostError(Code::System, params.path, std::strerror(errno));
        }
        FileIoPipeline out(io, fd);
        {
            QPDFWriter writer(pdf);
            writer.setOutputPipeline(&out);
            // Stream data is copied as it is: no decoding, no recompression.
            writer.setCompressStreams(false);
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setLinearization((params.flags & kSaveLinearized) != 0);
            const std::string version =
                params.pdf_version.empty() ? pdf.getPDFVersion() : params.pdf_version;
            if (!version.empty()) {
                writer.setMinimumPDFVersion(version);
            }
            std::unique_ptr<EncryptionTemplate> encryption;
            if (m_impl->security) {
                encryption = ApplySecurity(writer, pdf, *m_impl->security, m_impl->engine_r6, file);
            }
            if (params.progress) {
                writer.registerProgressReporter(
                    std::make_shared<ProgressForwarder>(params.progress));
            }
            writer.write();
        }
        out.Flush();
        if (out.Error() != 0) {
            throw HostError(Code::System, params.path, std::strerror(out.Error()));
        }
        // The copy may be read by exactly those who may read the document it was made from.
        struct stat input {};
        if (::stat(file.c_str(), &input) == 0 && io.ChangeMode(fd, input.st_mode & 0777) != 0) {
            throw HostError(Code::System, params.path, std::strerror(errno));
        }
        // On disk before it is published: a published output is never half written. A full
        // disk may only show at the sync or the close. When the publisher syncs it, the disk
        // starts on it now (a hint: whether it succeeds shows at that sync).
        if (sync == CopySync::kByPublisher) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        } else if (io.Sync(fd) != 0) {
            throw HostError(Code::System, params.path, std::strerror(errno));
        }
        // Every byte written is in the file: nothing was lost on the way.
        struct stat written {};
        if (::fstat(fd, &written) != 0 ||
            static_cast<std::uint64_t>(written.st_size) != out.Written()) {
            throw HostError(Code::System, params.path, std::strerror(EIO));
        }
        if (io.Close(std::exchange(fd, -1)) != 0) {
            throw HostError(Code::System, params.path, std::strerror(errno));
        }
    } catch (...) {
        if (fd >= 0) {
            io.Close(fd);
        }
        Discard(temporary, io);
        m_impl->HoldTemporaryLock(-1, nullptr);
        RethrowAsSaveError(params.path);
    }
    return temporary;
}

void HostDocument::Publish(const std::string& temporary, const std::string& final_path,
                           FileIo& io) {
    if (io.Rename(temporary, final_path) != 0) {
        const std::string reason = std::strerror(errno);
        Discard(temporary, io);
        throw HostError(Code::System, final_path, reason);
    }
}

bool HostDocument::PublishNew(const std::string& temporary, const std::string& final_path,
                              FileIo& io) {
    if (io.RenameNoReplace(temporary, final_path) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string reason = std::strerror(errno);
    Discard(temporary, io);
    throw HostError(Code::System, final_path, reason);
}

int HostDocument::TakeTemporaryLock() noexcept {
    m_impl->lock_io = nullptr;
    return std::exchange(m_impl->temporary_lock, -1);
}

void HostDocument::Discard(const std::string& temporary, FileIo& io) noexcept {
    if (!temporary.empty()) {
        io.Unlink(temporary);
    }
}

void HostDocument::Save(const SaveParameters& params, FileIo& io) {
    const std::string temporary = SaveToTemporary(params, io);
    // Published or removed, the file needs its lock no more; and `io` may not outlive this call.
    struct Release {
        Impl& impl;
        ~Release() { impl.HoldTemporaryLock(-1, nullptr); }
    } release{*m_impl};
    Publish(temporary, params.path, io);
}

} // namespace tessaril
