#include "core/SecureDocument.h"

#include "core/PasswordLog.h"
#include "core/SettingsPersistence.h"
#include "host/HostError.h"
#include "passwords/FileTable.h"
#include "passwords/PasswordGenerator.h"
#include "search/PasswordSearch.h"
#include "util/FileNames.h"
#include "util/StringUtil.h"

#include <fmt/format.h>

#include <utility>

namespace tessaril {

namespace {

// At most 255 characters, cut at a UTF-8 character boundary.
std::string LimitPassword(std::string password) {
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
    std::string open_password = security.Password;
    if (security.UseFileMapping) {
        if (const auto found = LookupFilePassword(file_table, file_name)) {
            open_password = *found;
        }
    }
    return {LimitPassword(std::string(Trim(open_password))),
            LimitPassword(std::string(Trim(security.PermPassword)))};
}

} // namespace

std::string ComposeOutputPath(const JobSettings& settings, const std::string& input_name) {
    std::string name = settings.InsertBefore + input_name + settings.AppendAfter + ".pdf";
    SanitizeFileName(name);
    std::string path = settings.OutputFolder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    if (settings.DoNotOverwrite) {
        MakeUniqueName(path);
    }
    return path;
}

bool GetOpenPassword(JobSettings& settings, CAcrobatDoc& doc, std::string& password) {
    password.clear();
    switch (settings.Method) {
    case AutoGenerate:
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
    default:
        return false;
    }
}

namespace {

// ApplyStandardSecurity with the filename table given apart from the other settings.
bool ApplySecurity(CAcrobatDoc& doc, const SecuritySettings& security,
                   const FileMappingTable& file_table, const ApplicationServices& app) {
    if (!NeedsSecurity(security)) {
        return true;
    }
    if (!doc.HasDocument()) {
        return false;
    }
    const bool full_path = app.Version().major >= 9 && security.EncryptionMethod != 0;
    const std::uint32_t mask = ComputePermissions(security);

    const auto [open_password, perm_password] =
        EffectivePasswords(security, file_table, doc.GetFileName(true));
    const bool has_open = !open_password.empty() && security.PasswordProtect;
    const bool has_perm = !perm_password.empty() && security.PasswordProtect;
    if (!has_open && !has_perm) {
        return false;
    }

    SecurityRecord record;
    record.has_open_password = has_open;
    record.open_password = has_open ? open_password : std::string();
    record.has_permission_password = has_perm;
    record.permission_password = has_perm ? perm_password : std::string();
    record.permissions = mask;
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
    return CatchHostError([&] {
        doc.Document()->SetSecurity(record);
        doc.Document()->SetFullSaveFlag();
    });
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
    return SecureDocument(settings, doc, app, result, SecurityWorkingCopy(settings.Security));
}

bool SecureDocument(JobSettings& settings, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result, const SecurityWorkingCopy& working_copy) {
    result = SecureDocumentResult{};
    if (!doc.HasDocument()) {
        return false;
    }
    const std::string name = doc.GetFileName(true);
    if (!doc.Document()->PermissionRequestChangeSecurity()) {
        // Without a reason the job report would only show an empty error line.
        result.Message = fmt::format(
            "The security settings do not allow password protecting {}.", name);
        return false;
    }

    SecuritySettings copy = working_copy.security;
    if (!settings.HasOpenPassword && !settings.HasPermissionPassword) {
        return true;
    }
    copy.PasswordProtect = true;

    if (settings.HasOpenPassword && !GetOpenPassword(settings, doc, copy.Password)) {
        result.Message = fmt::format("Error getting open password for {}.", name);
        return false;
    }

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

    std::string temporary;
    if (settings.SaveFile) {
        result.OutputPath = ComposeOutputPath(settings, doc.GetFileName(false));
        if (settings.SaveLinearized) {
            doc.SetSaveFlags(doc.SaveFlags() | 0x25);
        }
        const auto written = doc.SaveToTemporary(result.OutputPath);
        if (!written) {
            result.Message = fmt::format("Error saving output document as: {}", result.OutputPath);
            return false;
        }
        temporary = *written;
    } else {
        result.OutputPath = name;
    }

    auto passwords = EffectivePasswords(copy, working_copy.file_table, name);
    result.OpenPassword = std::move(passwords.open);
    result.PermPassword = std::move(passwords.perm);

    // The record goes to disk before the copy gets its name.
    if (!AppendPasswordRecord(settings, result.OutputPath, result.OpenPassword,
                              result.PermPassword)) {
        if (!temporary.empty()) {
            HostDocument::Discard(temporary);
        }
        if (result.Message.empty()) {
            // An empty error line would not say which document failed.
            result.Message = fmt::format("Can't write the password record for {}.", name);
        }
        return false;
    }
    if (!temporary.empty() &&
        !CatchHostError([&] { HostDocument::Publish(temporary, result.OutputPath); })) {
        result.Message = fmt::format("Error saving output document as: {}", result.OutputPath);
        return false;
    }
    return true;
}

} // namespace tessaril
