// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostCopyCheck.h"

#include "MuPdf.h"
#include "SmallFile.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <stringprep.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace tessaril {

namespace {

using Code = HostError::Code;

// Refuses what no engine should be asked to read: a missing file, a folder, a pipe or a device.
void CheckRegularFile(const std::string& path) {
    if (!HostFileSystem::Exists(path)) {
        throw HostError(Code::System, path, "The file does not exist: " + path);
    }
    if (!HostFileSystem::IsRegularFile(path)) {
        throw HostError(Code::System, path, "Not a regular file: " + path);
    }
}

pdf_document* OpenPdf(fz_context* ctx, const char* path, EngineError& error) {
    pdf_document* volatile doc = nullptr; // volatile: assigned inside the setjmp frame
    fz_try(ctx) {
        doc = pdf_open_document(ctx, path);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return doc;
}

// MuPDF's answer: 0 the password does not open it, 1 no password is needed, bit 2 the open
// (user) password, bit 4 the permissions (owner) password. The engine converts the password to
// the form the security handler needs (PDFDocEncoding or SASLprep).
int Authenticate(fz_context* ctx, pdf_document* doc, const char* password, EngineError& error) {
    volatile int access = 0;
    fz_try(ctx) {
        access = pdf_authenticate_password(ctx, doc, password);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return access;
}

// Loads every page; returns how many were read.
int LoadEveryPage(fz_context* ctx, pdf_document* doc, EngineError& error) {
    volatile int loaded = 0;
    fz_page* volatile page = nullptr;
    fz_try(ctx) {
        const int count = pdf_count_pages(ctx, doc);
        for (int i = 0; i < count; ++i) {
            page = reinterpret_cast<fz_page*>(pdf_load_page(ctx, doc, i));
            fz_bound_page(ctx, page);
            fz_drop_page(ctx, page);
            page = nullptr;
            loaded = i + 1;
        }
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        error.Record(ctx);
    }
    return loaded;
}

// Maps whatever qpdf threw (the current exception) to a HostError about `file`. Must be called
// from inside a catch block.
[[noreturn]] void RethrowAsHostError(const std::string& file) {
    try {
        throw;
    } catch (const HostError&) {
        throw;
    } catch (const QPDFExc& e) {
        Code code = Code::Damaged;
        if (e.getErrorCode() == qpdf_e_password) {
            code = Code::Password;
        } else if (e.getErrorCode() == qpdf_e_system) {
            code = Code::System;
        } else if (e.getErrorCode() == qpdf_e_unsupported) {
            code = Code::Unsupported;
        }
        throw HostError(code, file, e.what());
    } catch (const QPDFSystemError& e) {
        throw HostError(Code::System, file, e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // qpdf also raises plain runtime and logic errors on malformed input.
        throw HostError(Code::Damaged, file, e.what());
    }
}

// The forms a password may have been written in: as given (UTF-8), in PDFDocEncoding (RC4 and
// AES 128-bit) and SASLprep-ed (AES 256-bit), without repeats.
std::vector<std::string> PasswordForms(const std::string& utf8) {
    std::vector<std::string> forms{utf8};
    const auto add = [&forms](std::string form) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
            forms.push_back(std::move(form));
        }
    };
    if (std::string pdf_doc; QUtil::utf8_to_pdf_doc(utf8, pdf_doc)) {
        add(pdf_doc);
    }
    char* prepared = nullptr;
    if (stringprep_profile(utf8.c_str(), &prepared, "SASLprep", Stringprep_profile_flags(0)) ==
            STRINGPREP_OK &&
        prepared != nullptr) {
        add(prepared);
    }
    std::free(prepared);
    return forms;
}

HostCipher CipherOf(QPDF& pdf, int version, QPDF::encryption_method_e streams) {
    if (version >= 5) {
        return HostCipher::Aes256;
    }
    if (version == 4) {
        // Crypt filters: AESV2 is AES 128-bit; V2 is RC4 with a key of the filter's length.
        if (streams == QPDF::e_aes) {
            return HostCipher::Aes128;
        }
        return streams == QPDF::e_rc4 ? HostCipher::Rc4_128 : HostCipher::Other;
    }
    // RC4 with the key length of /Length (in bits; 40 when it is not given).
    QPDFObjectHandle length = pdf.getTrailer().getKey("/Encrypt").getKey("/Length");
    const long long bits = length.isInteger() ? length.getIntValue() : 40;
    return bits == 128 ? HostCipher::Rc4_128 : bits == 40 ? HostCipher::Rc4_40 : HostCipher::Other;
}

// Opens the PDF at `path` with `password` (as given, no conversion), from `bytes` when the file
// was read whole (kept by the caller while the result lives): a copy is opened several times.
// Null when the password does not open it; throws HostError when the file cannot be read.
std::unique_ptr<QPDF> OpenWith(const std::string& path, const std::optional<std::string>& bytes,
                               const std::string& password) {
    auto pdf = std::make_unique<QPDF>();
    try {
        pdf->setSuppressWarnings(true);
        if (bytes) {
            pdf->processMemoryFile(path.c_str(), bytes->data(), bytes->size(), password.c_str());
        } else {
            pdf->processFile(path.c_str(), password.c_str());
        }
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) {
            return nullptr;
        }
        RethrowAsHostError(path);
    } catch (...) {
        RethrowAsHostError(path);
    }
    return pdf;
}

// Reads the opened `pdf` whole: its cross-reference table must need no repair, and every object
// and stream must decode. Returns its security.
HostCopySecurity ReadWhole(QPDF& pdf, const std::string& path) {
    HostCopySecurity security;
    try {
        QPDFPageDocumentHelper(pdf).getAllPages();
        // Every object and stream, decoded, as a new file that goes nowhere.
        Pl_Discard discard;
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&discard);
        writer.setPreserveEncryption(false);
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.write();
        if (pdf.anyWarnings()) {
            const std::vector<QPDFExc> warnings = pdf.getWarnings();
            throw HostError(Code::Damaged, path,
                            "The file is damaged: " + warnings.front().getMessageDetail());
        }
        int revision = 0;
        int permissions = 0;
        int version = 0;
        QPDF::encryption_method_e streams = QPDF::e_none;
        QPDF::encryption_method_e strings = QPDF::e_none;
        QPDF::encryption_method_e files = QPDF::e_none;
        if (!pdf.isEncrypted(revision, permissions, version, streams, strings, files)) {
            security.permissions = kHostPermissionBits;
            return security;
        }
        security.cipher = CipherOf(pdf, version, streams);
        security.permissions = static_cast<std::uint32_t>(permissions) & kHostPermissionBits;
    } catch (...) {
        RethrowAsHostError(path);
    }
    return security;
}

// The values of the Standard security handler of an opened, encrypted `pdf`, as qpdf's own
// key computation takes them.
QPDF::EncryptionData EncryptionDataOf(QPDF& pdf) {
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
    const auto number = [&encrypt](const char* key, int fallback) {
        QPDFObjectHandle value = encrypt.getKey(key);
        return value.isInteger() ? value.getIntValueAsInt() : fallback;
    };
    const auto text = [&encrypt](const char* key) {
        QPDFObjectHandle value = encrypt.getKey(key);
        return value.isString() ? value.getStringValue() : std::string();
    };
    QPDFObjectHandle id = trailer.getKey("/ID");
    std::string id1;
    if (id.isArray() && id.getArrayNItems() > 0 && id.getArrayItem(0).isString()) {
        id1 = id.getArrayItem(0).getStringValue();
    }
    QPDFObjectHandle metadata = encrypt.getKey("/EncryptMetadata");
    const int version = number("/V", 0);
    return QPDF::EncryptionData(version, number("/R", 0),
                                number("/Length", version >= 5 ? 256 : 40) / 8, number("/P", 0),
                                text("/O"), text("/U"), text("/OE"), text("/UE"), text("/Perms"),
                                id1, metadata.isBool() ? metadata.getBoolValue() : true);
}

// The index of the first of `forms` whose file key is `key` (qpdf's computation: a password that
// matches neither stored hash gives another key); -1 for none.
int FormWithKey(const std::vector<std::string>& forms, const QPDF::EncryptionData& data,
                const std::string& key) {
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (QPDF::compute_encryption_key(forms[i], data) == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

HostCopyCheck CheckCopyPasswords(const std::string& path, const std::string& open,
                                 const std::string& perms, HostPdfEngine& engine) {
    CheckRegularFile(path);
    const std::optional<std::string> bytes = ReadSmallFile(path);
    const std::vector<std::string> open_forms = PasswordForms(open);
    HostCopyCheck check;
    std::unique_ptr<QPDF> pdf;
    int open_form = -1; // the form of the open password that opened it, when known
    if (!perms.empty()) {
        const std::vector<std::string> forms = PasswordForms(perms);
        for (std::size_t i = 0; i < forms.size() && !check.owner_granted; ++i) {
            std::unique_ptr<QPDF> opened = OpenWith(path, bytes, forms[i]);
            if (opened && opened->ownerPasswordMatched()) {
                pdf = std::move(opened);
                check.owner_granted = true;
                check.converted_only = i > 0;
            } else if (opened && !pdf) {
                pdf = std::move(opened); // opens, but without every right
            }
        }
    } else {
        check.owner_granted = true; // no permissions password to grant them
    }
    if (!pdf) {
        for (std::size_t i = 0; i < open_forms.size() && !pdf; ++i) {
            pdf = OpenWith(path, bytes, open_forms[i]);
            open_form = pdf ? static_cast<int>(i) : -1;
        }
    }
    if (!pdf) {
        throw HostError(Code::Password, path, "None of the passwords opens the document");
    }
    check.security = ReadWhole(*pdf, path);
    if (check.security.cipher == HostCipher::None) {
        check.open_opens = true;
        check.owner_granted = true;
        return check;
    }
    if (check.security.cipher == HostCipher::Aes256) {
        if (open_form < 0) {
            open_form = FormWithKey(open_forms, EncryptionDataOf(*pdf), pdf->getEncryptionKey());
        }
        check.open_opens = open_form >= 0;
        check.converted_only = check.converted_only || open_form > 0;
        return check;
    }
    // The older ciphers: cheap to try, so MuPDF tries everything as well.
    // Longer than either and different from both in its first bytes, which are all that these
    // ciphers use.
    const std::string wrong = "\x7f wrong \x7f" + open + perms;
    std::vector<std::string> tries{wrong, ""};
    if (!perms.empty()) {
        tries.push_back(perms);
    }
    if (!open.empty()) {
        tries.push_back(open);
    }
    const HostPasswordTrial trial = TryPasswords(path, tries, engine);
    const HostPasswordAccess& with_wrong = trial.access.front();
    check.wrong_refused = !with_wrong.opens && !with_wrong.owner;
    // The empty password is the open one when there is none.
    check.open_opens = (open.empty() ? trial.access[1] : trial.access.back()).opens;
    if (!open.empty()) {
        check.empty_refused = !trial.access[1].opens;
    }
    if (!perms.empty()) {
        check.owner_granted = check.owner_granted && trial.access[2].owner;
    }
    if (!open.empty() && open_form < 0 && open_forms.size() > 1) {
        // MuPDF converts the password itself; qpdf's library takes it as typed.
        check.converted_only = check.converted_only || !OpenWith(path, bytes, open);
    }
    check.converted_only = check.converted_only || open_form > 0;
    return check;
}

namespace {

HostCopySecurity ReadWith(const std::string& path, const std::string& password) {
    QPDF pdf;
    try {
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str(), password.c_str());
    } catch (...) {
        RethrowAsHostError(path);
    }
    return ReadWhole(pdf, path);
}

} // namespace

const char* HostCipherName(HostCipher cipher) noexcept {
    switch (cipher) {
    case HostCipher::None:
        return "no encryption";
    case HostCipher::Rc4_40:
        return "RC4 40-bit";
    case HostCipher::Rc4_128:
        return "RC4 128-bit";
    case HostCipher::Aes128:
        return "AES 128-bit";
    case HostCipher::Aes256:
        return "AES 256-bit";
    case HostCipher::Other:
        break;
    }
    return "another cipher";
}

HostPasswordTrial TryPasswords(const std::string& path, const std::vector<std::string>& passwords,
                               HostPdfEngine& engine) {
    CheckRegularFile(path);
    HostPdfEngine::Impl& state = engine.Engine();
    fz_context* ctx = state.ctx.get();
    state.TakeWarnings(); // what came before belongs to other documents

    EngineError error;
    const PdfDocumentPtr doc(OpenPdf(ctx, path.c_str(), error), PdfDocumentDeleter{ctx});
    if (error.Failed() || !doc) {
        ThrowEngineError(error, Code::Damaged, path,
                         "The file is not a PDF document or is damaged");
    }
    HostPasswordTrial trial;
    trial.encrypted = doc->crypt != nullptr;
    const std::string* opener = nullptr;
    for (const std::string& password : passwords) {
        const int access = Authenticate(ctx, doc.get(), password.c_str(), error);
        if (error.Failed()) {
            ThrowEngineError(error, Code::Damaged, path,
                             "The encryption of the document could not be read");
        }
        trial.access.push_back({access != 0, access == 1 || (access & 4) != 0});
        if (access != 0) {
            opener = &password;
        }
    }
    if (opener == nullptr) {
        throw HostError(Code::Password, path, "None of the passwords opens the document");
    }
    // A failed try leaves the engine without a key: the last one that opened it goes again.
    Authenticate(ctx, doc.get(), opener->c_str(), error);
    trial.page_count = error.Failed() ? 0 : LoadEveryPage(ctx, doc.get(), error);
    state.TakeWarnings();
    if (error.Failed()) {
        ThrowEngineError(error, Code::Damaged, path, "The pages of the document could not be read");
    }
    return trial;
}

HostCopySecurity ReadCopySecurity(const std::string& path, const std::string& password) {
    CheckRegularFile(path);
    const std::vector<std::string> forms = PasswordForms(password);
    for (std::size_t i = 0;; ++i) {
        try {
            return ReadWith(path, forms[i]);
        } catch (const HostError& e) {
            if (e.code() != Code::Password || i + 1 == forms.size()) {
                throw;
            }
        }
    }
}

} // namespace tessaril
