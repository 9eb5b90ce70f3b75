/*
 * Secures one document. It chooses the open and permissions passwords by the job's method, applies
 * standard security to the host document, and then either logs the passwords for the document as
 * it stands or saves a temporary copy and publishes it under a free output name. SecureAndSave
 * does this work, and SecureDocument wraps it to collect the document's warnings. ApplySecurity
 * builds the host's SecurityRecord from a working copy that holds the filename table apart. The
 * same EffectivePasswords result feeds both the record and the log, and the log entry is written
 * before the copy is published and taken back when publishing fails.
 */
#include "core/SecureDocument.h"

#include "core/DocumentWarnings.h"
#include "core/PasswordLog.h"
#include "core/SettingsPersistence.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "passwords/FileTable.h"
#include "passwords/PasswordGenerator.h"
#include "search/PasswordSearch.h"
#include "util/FileNames.h"
#include "util/StringUtil.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <utility>

namespace tessaril {

namespace {

// At most 255 characters, cut at a UTF-8 character boundary.
std::string LimitPassword(std::string password) {
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx) and cuts before the 256th
    // such byte. Example: 300 ASCII characters keep 255 bytes, and 300 two-byte characters keep
    // 510 bytes.
    size_t chars = 0;
    for (size_t i = 0; i < password.size(); ++i) {
        if ((static_cast<unsigned char>(password[i]) & 0xC0) != 0x80 && ++chars > 255) {
            password.resize(i);
            break;
        }
    }
    return password;
}

struct DocumentPasswords {
    std::string open;
    std::string perm;
};

// The passwords that reach the document from a working copy and its filename table: the table's
// password when it replaces the open one, each trimmed and cut to 255 characters. The password
// log records exactly these, so the logged password always opens the document.
DocumentPasswords EffectivePasswords(const SecuritySettings& security,
                                     const FileMappingTable& file_table,
                                     const std::string& file_name) {
    // The filename table's password replaces the open password only when UseFileMapping is set and
    // the file name is found.
    std::string open_password = security.Password;
    if (security.UseFileMapping) {
        if (const auto found = LookupFilePassword(file_table, file_name)) {
            open_password = *found;
        }
    }
    // Trimming comes before the cut, so surrounding spaces never count toward the 255 characters.
    return {LimitPassword(std::string(Trim(open_password))),
            LimitPassword(std::string(Trim(security.PermPassword)))};
}

} // namespace

namespace {

// OutputFolder with its final "/".
std::string OutputFolderPrefix(const JobSettings& settings) {
    // An empty folder stays empty, giving a bare file name, and a folder that already ends in "/"
    // gets no second one.
    std::string folder = settings.OutputFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The stem of an output name: InsertBefore + the input's name without extension + AppendAfter.
std::string OutputStem(const JobSettings& settings, const std::string& input_name) {
    return settings.InsertBefore + input_name + settings.AppendAfter;
}

} // namespace

// Tries numbers 0, 1, 2 and so on. Without DoNotOverwrite the first (number 0) name is returned
// even when it exists; with DoNotOverwrite the loop ends only at a name that does not exist.
std::string ComposeOutputPath(const JobSettings& settings, const std::string& input_name) {
    const std::string folder = OutputFolderPrefix(settings);
    const std::string stem = OutputStem(settings, input_name);
    for (unsigned long n = 0;; ++n) {
        std::string path = folder + OutputFileName(stem, n, "pdf");
        if (!settings.DoNotOverwrite || !HostFileSystem::Exists(path)) {
            return path;
        }
    }
}

bool GetOpenPassword(JobSettings& settings, CAcrobatDoc& doc, std::string& password) {
    // Cleared first, so every failing method leaves the password empty.
    password.clear();
    switch (settings.Method) {
    case AutoGenerate:
        // UsedPasswords is shared by the whole batch, so each generated password is checked
        // against those already handed out.
        return GenerateUniquePassword(settings.Generator, settings.UsedPasswords, password);
    case FilenameTable: {
        const auto found = LookupFilePassword(settings.Security.FileMapping, doc.GetFileName(true));
        if (!found) {
            return false;
        }
        password = *found;
        return true;
    }
    case TextSearch: {
        const SecuritySettings& security = settings.Security;
        // The pages, area and pattern to search all come from the security settings.
        auto found = FindPasswordInDocument(doc, security.FirstPageToSearch,
                                            security.LastPageToSearch, security.ExtractionArea,
                                            security.SearchRegex, security.SearchRegexFormat);
        if (!found) {
            return false;
        }
        password = std::move(found->password);
        return true;
    }
    case KeywordTable:
        // The finder catches host errors itself: a document it cannot read has no keyword.
        return !settings.PageTextFinder.Keywords.empty() &&
               settings.PageTextFinder.FindKeywordPassword(doc, password);
    // Any other method yields no open password.
    default:
        return false;
    }
}

namespace {

// ApplyStandardSecurity with the filename table given apart from the other settings.
bool ApplySecurity(CAcrobatDoc& doc, const SecuritySettings& security,
                   const FileMappingTable& file_table, const ApplicationServices& app) {
    // Nothing to change: succeeds without touching the document.
    if (!NeedsSecurity(security)) {
        return true;
    }
    if (!doc.HasDocument()) {
        return false;
    }
    // Cipher fields are set explicitly only for host major version 9 or later with an encryption
    // method chosen. Otherwise only key length 16 is set, and the revision, cipher and handler
    // fields keep the record's defaults.
    const bool full_path = app.Version().major >= 9 && security.EncryptionMethod != 0;
    const std::uint32_t mask = ComputePermissions(security);

    const auto [open_password, perm_password] =
        EffectivePasswords(security, file_table, doc.GetFileName(true));
    // A password counts only when it is non-empty after trimming and PasswordProtect is set.
    const bool has_open = !open_password.empty() && security.PasswordProtect;
    const bool has_perm = !perm_password.empty() && security.PasswordProtect;
    // Without any password the call fails, so no document gets permissions alone.
    if (!has_open && !has_perm) {
        return false;
    }

    SecurityRecord record;
    record.has_open_password = has_open;
    record.open_password = has_open ? open_password : std::string();
    record.has_permission_password = has_perm;
    record.permission_password = has_perm ? perm_password : std::string();
    record.permissions = mask;
    // Key length is in bytes: 16 for 128-bit keys, 32 for AES-256 below.
    record.key_length = 16;
    if (full_path) {
        switch (security.EncryptionMethod) {
        case Rc4With128BitKey:
            record.revision = 3, record.cipher = 2, record.handler_version = 3;
            break;
        case AesWith128BitKey:
            record.revision = 4, record.cipher = 6, record.handler_version = 4;
            break;
        case AesWith256BitKey:
            record.key_length = 32;
            record.revision = 5, record.cipher = 7, record.handler_version = 5;
            break;
        default:
            break; // key length 16, the host chooses the cipher
        }
    }
    // A host error thrown by either call makes the result false.
    return CatchHostError([&] {
        doc.Document()->SetSecurity(record);
        doc.Document()->SetFullSaveFlag();
    });
}

// "Error saving output document as: " with the reason, and the same for a record.
std::string SaveError(const std::string& path, const std::string& reason) {
    return reason.empty() ? fmt::format("Error saving output document as: {}", path)
                          : fmt::format("Error saving output document as: {} ({})", path, reason);
}

std::string RecordError(const std::string& name, const std::string& reason) {
    return reason.empty()
               ? fmt::format("Can't write the password record for {}.", name)
               : fmt::format("Can't write the password record for {} ({}).", name, reason);
}

} // namespace

bool ApplyStandardSecurity(CAcrobatDoc& doc, const SecuritySettings& security,
                           const ApplicationServices& app) {
    return ApplySecurity(doc, security, security.FileMapping, app);
}

SecurityWorkingCopy::SecurityWorkingCopy(const SecuritySettings& live)
    : security(MakeSecurityWorkingCopy(live)),
      file_table(std::exchange(security.FileMapping, FileMappingTable())) {}

bool SecureDocument(JobSettings& settings, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result) {
    // Builds a working copy for this document alone; RunBatch builds one for the whole batch
    // instead.
    return SecureDocument(settings, doc, app, result, SecurityWorkingCopy(settings.Security));
}

namespace {

bool SecureAndSave(JobSettings& settings, CAcrobatDoc& doc, const ApplicationServices& app,
                   SecureDocumentResult& result, const SecurityWorkingCopy& working_copy) {
    // Resets the result so nothing from an earlier document carries over.
    result = SecureDocumentResult{};
    if (!doc.HasDocument()) {
        return false;
    }
    const std::string name = doc.GetFileName(true);
    if (!doc.Document()->PermissionRequestChangeSecurity()) {
        // Without a reason the job report would only show an empty error line.
        result.Message =
            fmt::format("The security settings do not allow password protecting {}.", name);
        return false;
    }

    SecuritySettings copy = working_copy.security;
    // With neither password wanted, the document counts as secured with nothing applied, saved or
    // logged, and OutputPath stays empty.
    if (!settings.HasOpenPassword && !settings.HasPermissionPassword) {
        return true;
    }
    copy.PasswordProtect = true;

    if (settings.HasOpenPassword && !GetOpenPassword(settings, doc, copy.Password)) {
        result.Message = fmt::format("Error getting open password for {}.", name);
        return false;
    }

    // A missing permissions password only sets the message. The document still goes on with its
    // open password, and it fails later only when ApplySecurity finds no password at all.
    if (settings.HasPermissionPassword) {
        const std::string missing =
            fmt::format("Error getting a permission access password for {}.", name);
        switch (settings.Method) {
        case AutoGenerate:
            if (!GenerateUniquePassword(settings.Generator, settings.UsedPasswords,
                                        copy.PermPassword)) {
                copy.PermPassword.clear();
                result.Message = missing;
            }
            break;
        case FilenameTable:
        case TextSearch:
            // These methods use the single permissions password of the live settings, trimmed.
            copy.PermPassword = std::string(Trim(settings.Security.PermPassword));
            if (copy.PermPassword.empty()) {
                result.Message = missing;
            }
            break;
        default:
            // The copy keeps the permissions password it was loaded with.
            result.Message = missing;
            break;
        }
    }

    if (!ApplySecurity(doc, copy, working_copy.file_table, app)) {
        result.Message = fmt::format("Error applying security settings for {}.", name);
        return false;
    }

    // Without SaveFile the document keeps its place, and its record names it by file name. A
    // failed record fails the document.
    if (!settings.SaveFile) {
        result.OutputPath = name;
        auto passwords = EffectivePasswords(copy, working_copy.file_table, name);
        result.OpenPassword = std::move(passwords.open);
        result.PermPassword = std::move(passwords.perm);
        std::string reason;
        if (!AppendPasswordRecord(settings, result.OutputPath, result.OpenPassword,
                                  result.PermPassword, nullptr, &reason)) {
            // An earlier message, such as a missing permissions password, is kept ahead of the
            // record error.
            if (result.Message.empty()) {
                result.Message = RecordError(name, reason);
            }
            return false;
        }
        return true;
    }

    const std::string folder = OutputFolderPrefix(settings);
    const std::string stem = OutputStem(settings, doc.GetFileName(false));
    // Number 0 names the temporary copy; the published name is chosen in the loop below.
    result.OutputPath = folder + OutputFileName(stem, 0, "pdf");
    if (settings.SaveLinearized) {
        doc.SetSaveFlags(doc.SaveFlags() | 0x25);
    }
    std::string reason;
    const auto written = doc.SaveToTemporary(result.OutputPath, &reason, app.Files());
    // No copy was written, so there is nothing to discard.
    if (!written) {
        result.Message = SaveError(result.OutputPath, reason);
        return false;
    }
    const std::string temporary = *written;

    // Computed once, so every name the loop tries logs the same passwords.
    auto passwords = EffectivePasswords(copy, working_copy.file_table, name);
    result.OpenPassword = std::move(passwords.open);
    result.PermPassword = std::move(passwords.perm);

    const std::string& input = doc.Document()->Path();
    // The loop ends only by a return. Example: "a.pdf" left by an earlier run, without
    // DoNotOverwrite, is taken but not protected, so it is replaced; with DoNotOverwrite the next
    // number is tried.
    for (unsigned long n = 0;; ++n) {
        std::string path = folder + OutputFileName(stem, n, "pdf");
        struct stat st {};
        // lstat checks the name itself, so a symbolic link counts as taken without following it.
        const bool taken = ::lstat(path.c_str(), &st) == 0;
        // Never over the run's own files, a copy this batch made, or the input; with
        // DoNotOverwrite never over anything.
        if (taken &&
            (settings.DoNotOverwrite || S_ISDIR(st.st_mode) || settings.Outputs.IsProtected(path) ||
             HostFileSystem::SameEntry(path, input))) {
            continue;
        }
        // A name already claimed in this batch moves on to the next number.
        if (!settings.Outputs.Claim(path)) {
            continue;
        }
        result.OutputPath = std::move(path);

        // The record goes to disk before the copy gets its name.
        PasswordRecordPlace place;
        if (!AppendPasswordRecord(settings, result.OutputPath, result.OpenPassword,
                                  result.PermPassword, &place, &reason)) {
            // The record failed, so the temporary copy is removed and no file gets the name.
            HostDocument::Discard(temporary, app.Files());
            if (result.Message.empty()) {
                // An empty error line would not say which document failed.
                result.Message = RecordError(name, reason);
            }
            return false;
        }
        bool published = false;
        try {
            // Publish replaces the existing file. PublishNew returns false when the name appeared
            // after the check, and the loop below then moves on.
            if (taken) {
                // A file of an earlier run, replaced as the settings allow.
                HostDocument::Publish(temporary, result.OutputPath, app.Files());
                published = true;
            } else {
                published = HostDocument::PublishNew(temporary, result.OutputPath, app.Files());
            }
        } catch (const HostError& e) {
            // The copy is gone: its record must go too.
            RetractPasswordRecord(settings, place);
            result.Message = SaveError(result.OutputPath, e.what());
            return false;
        }
        if (published) {
            // Later documents of the batch then skip this name.
            settings.Outputs.Protect(result.OutputPath);
            return true;
        }
        // Someone else took the name since it was chosen: the record names the next one.
        RetractPasswordRecord(settings, place);
    }
}

} // namespace

bool SecureDocument(JobSettings& settings, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result, const SecurityWorkingCopy& working_copy) {
    const bool secured = SecureAndSave(settings, doc, app, result, working_copy);
    // A secured document with an output path was saved (without SaveFile it is the bare name).
    const bool saved = secured && settings.SaveFile && !result.OutputPath.empty();
    // Warnings are collected whether or not the document was secured; `saved` tells
    // TakeDocumentWarnings whether a copy reached the disk.
    result.Warnings = TakeDocumentWarnings(doc, saved);
    return secured;
}

} // namespace tessaril
