// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/batch/SecureDocument.h"

#include "BatchCommitter.h"
#include "CommitMessages.h"
#include "DocumentWarnings.h"
#include "PasswordLog.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "passwords/FileTable.h"
#include "passwords/PasswordGenerator.h"
#include "search/BatchFinder.h"
#include "search/PasswordSearch.h"
#include "util/FileNames.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaril {

namespace {

struct DocumentPasswords {
    std::string open;
    std::string perm;
    // Set when entries of the filename table with different passwords match the document's
    // name: it gets no passwords then (both are empty).
    std::string table_conflict;
};

// The passwords that reach the document from a working copy and its filename table: the table's
// password when it replaces the open one, each trimmed.
DocumentPasswords EffectivePasswords(const SecuritySettings& security,
                                     const FileTableIndex& file_table,
                                     const std::string& file_name) {
    std::string open_password = security.Password;
    if (security.UseFileMapping) {
        FileTableMatch match = file_table.Find(file_name);
        if (match.conflict) {
            return {std::string(), std::string(), std::move(match.reason)};
        }
        if (match.password) {
            open_password = std::move(*match.password);
        }
    }
    return {std::string(Trim(open_password)), std::string(Trim(security.PermPassword)),
            std::string()};
}

} // namespace

namespace {

// OutputFolder with its final "/".
std::string OutputFolderPrefix(const JobSettings& settings) {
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

std::string OpenPasswordError(const std::string& name, const std::string& reason) {
    return reason.empty() ? fmt::format("Error getting open password for {}.", name)
                          : fmt::format("Error getting open password for {} ({}).", name, reason);
}

bool GetOpenPassword(BatchContext& batch, CAcrobatDoc& doc, CPageTextFinder& keywords,
                     RandomSequence& sequence, std::string& password, std::string& reason) {
    password.clear();
    reason.clear();
    const JobSettings& settings = batch.Settings();
    switch (settings.Method) {
    case AutoGenerate:
        if (!batch.GenerateUniquePassword(password, sequence)) {
            reason = "no unique password of the set length is left";
            return false;
        }
        return true;
    case FilenameTable: {
        FileTableMatch match = batch.FileTable().Find(doc.GetFileName(true));
        if (!match.password) {
            reason = std::move(match.reason);
            return false;
        }
        password = std::move(*match.password);
        return true;
    }
    case TextSearch: {
        const SecuritySettings& security = settings.Security;
        auto found = FindPasswordInDocument(
            doc, security.FirstPageToSearch, security.LastPageToSearch, security.ExtractionArea,
            security.SearchRegex, security.SearchRegexFormat, &reason);
        if (!found) {
            return false;
        }
        password = std::move(found->password);
        return true;
    }
    case KeywordTable:
        // The finder catches host errors itself and says why it found no password.
        return keywords.FindKeywordPassword(doc, password, &reason);
    default:
        reason = "the method of getting passwords is unknown";
        return false;
    }
}

namespace {

// What securing set on a document: the passwords as they reach it, both empty when nothing
// needed to be applied (the password log records exactly these, so a logged password always
// opens its file), and the cipher when it stores them in PDFDocEncoding.
struct AppliedSecurity {
    std::string open;
    std::string perm;
    const char* legacy_cipher = nullptr; // "128-bit RC4" or "128-bit AES"; null for the others
};

// The 128-bit cipher that `security` chooses, or null when the copy gets 256-bit AES (which the
// host also chooses when the settings leave it the choice).
const char* ChosenLegacyCipher(const SecuritySettings& security, bool choose_cipher) {
    return choose_cipher ? LegacyCipherName(security.EncryptionMethod) : nullptr;
}

// Why `password` (the open or the permissions password, as `which` says) cannot be set, or
// nothing when it can.
std::optional<std::string> PasswordProblem(const std::string& password, const char* which,
                                           const char* legacy_cipher) {
    if (const std::size_t chars = CharacterCount(password);
        chars > static_cast<std::size_t>(kLongestPassword)) {
        return fmt::format("its {} password has {} characters; PDF readers take at most {}", which,
                           chars, kLongestPassword);
    }
    if (legacy_cipher && ClassifyLegacyPassword(password) == LegacyPasswordForm::NotEncodable) {
        return fmt::format("its {} password holds characters that {} security cannot encode; "
                           "choose 256-bit AES",
                           which, legacy_cipher);
    }
    return std::nullopt;
}

// Puts "Standard" security with the document's `passwords` (EffectivePasswords of `security`,
// worked out once by the caller) on it. On true `applied` says what the document got; on false
// `reason` says why when it is known.
bool ApplySecurity(CAcrobatDoc& doc, const SecuritySettings& security,
                   const DocumentPasswords& passwords, bool choose_cipher, AppliedSecurity& applied,
                   std::string& reason) {
    applied = AppliedSecurity{};
    reason.clear();
    if (!NeedsSecurity(security)) {
        return true;
    }
    if (!doc.HasDocument()) {
        return false;
    }
    const bool full_path = choose_cipher && security.EncryptionMethod != 0;
    const std::uint32_t mask = ComputePermissions(security);

    // Entries of the table that disagree about the name leave both passwords empty.
    const std::string& open_password = passwords.open;
    const std::string& perm_password = passwords.perm;
    const bool has_open = !open_password.empty() && security.PasswordProtect;
    const bool has_perm = !perm_password.empty() && security.PasswordProtect;
    if (!has_open && !has_perm) {
        return false;
    }
    const char* legacy_cipher = ChosenLegacyCipher(security, choose_cipher);
    for (const auto& [given, password, which] :
         {std::tuple(has_open, &open_password, "open"),
          std::tuple(has_perm, &perm_password, "permissions")}) {
        if (const auto problem =
                given ? PasswordProblem(*password, which, legacy_cipher) : std::nullopt) {
            reason = *problem;
            return false;
        }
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
            break; // key length 16, the host chooses the cipher (256-bit AES)
        }
    }
    try {
        doc.Document()->SetSecurity(record);
        doc.Document()->SetFullSaveFlag();
    } catch (const HostError& e) {
        reason = e.what();
        return false;
    }
    applied.open = record.open_password;
    applied.perm = record.permission_password;
    applied.legacy_cipher = legacy_cipher;
    return true;
}

// The warning for a document whose passwords `applied` holds characters outside ASCII under a
// cipher that stores them in PDFDocEncoding, or nothing.
std::optional<std::string> LegacyEncodingWarning(const std::string& name,
                                                 const AppliedSecurity& applied) {
    if (!applied.legacy_cipher) {
        return std::nullopt;
    }
    const auto non_ascii = [](const std::string& password) {
        return ClassifyLegacyPassword(password) != LegacyPasswordForm::Ascii;
    };
    const bool open = non_ascii(applied.open);
    const bool perm = non_ascii(applied.perm);
    if (!open && !perm) {
        return std::nullopt;
    }
    const char* which = open && perm ? "The open and permissions passwords"
                        : open       ? "The open password"
                                     : "The permissions password";
    return fmt::format("{} of {} {} characters outside ASCII: {}", which, name,
                       open && perm ? "hold" : "holds",
                       LegacyEncodingAdvice(applied.legacy_cipher, open && perm));
}

} // namespace

bool ApplyStandardSecurity(CAcrobatDoc& doc, const SecuritySettings& security,
                           const ApplicationServices& app) {
    if (!NeedsSecurity(security)) {
        return true;
    }
    if (!doc.HasDocument()) {
        return false;
    }
    const DocumentPasswords passwords =
        EffectivePasswords(security, FileTableIndex(security.FileMapping), doc.GetFileName(true));
    AppliedSecurity applied;
    std::string reason;
    return ApplySecurity(doc, security, passwords, app.Version().major >= 9, applied, reason);
}

SecurityWorkingCopy::SecurityWorkingCopy(const SecuritySettings& live)
    : security(MakeSecurityWorkingCopy(live)) {
    security.FileMapping.clear();
}

namespace {

// Sets the permissions password of the document `name` in its working copy `copy` by the job's
// method; when there is none, prepared.note says so (its record then fails).
void TakePermissionPassword(BatchContext& batch, const std::string& name, RandomSequence& sequence,
                            SecuritySettings& copy, PreparedDocument& prepared) {
    const JobSettings& settings = batch.Settings();
    const std::string missing =
        fmt::format("Error getting a permission access password for {}.", name);
    switch (settings.Method) {
    case AutoGenerate:
        if (!batch.GenerateUniquePassword(copy.PermPassword, sequence)) {
            copy.PermPassword.clear();
            prepared.note = missing;
        }
        break;
    case FilenameTable:
    case TextSearch:
        copy.PermPassword = std::string(Trim(settings.Security.PermPassword));
        if (copy.PermPassword.empty()) {
            prepared.note = missing;
        }
        break;
    default:
        // The copy keeps the permissions password it was loaded with.
        prepared.note = missing;
        break;
    }
}

} // namespace

bool PrepareDocument(BatchContext& batch, CAcrobatDoc& doc, const SecurityWorkingCopy& working_copy,
                     bool choose_cipher, CPageTextFinder& keywords, RandomSequence& sequence,
                     PreparedDocument& prepared, std::string& message) {
    prepared = PreparedDocument{};
    message.clear();
    if (!doc.HasDocument()) {
        return false;
    }
    const JobSettings& settings = batch.Settings();
    const std::string name = doc.GetFileName(true);
    prepared.name = name;
    prepared.input = doc.Document()->Path();
    if (!doc.Document()->PermissionRequestChangeSecurity()) {
        // Without a reason the job report would only show an empty error line.
        message = fmt::format("The security settings do not allow password protecting {}.", name);
        return false;
    }

    SecuritySettings copy = working_copy.security;
    if (!settings.HasOpenPassword && !settings.HasPermissionPassword) {
        prepared.needs_record = false;
        return true;
    }
    copy.PasswordProtect = true;

    if (std::string reason;
        settings.HasOpenPassword &&
        !GetOpenPassword(batch, doc, keywords, sequence, copy.Password, reason)) {
        message = OpenPasswordError(name, reason);
        return false;
    }

    if (settings.HasPermissionPassword) {
        TakePermissionPassword(batch, name, sequence, copy, prepared);
    }

    // The table replaces the open password only when it names one: entries of different
    // passwords that all match the name give none, and the document none of theirs.
    const DocumentPasswords passwords = EffectivePasswords(copy, batch.FileTable(), name);
    if (!passwords.table_conflict.empty()) {
        message = OpenPasswordError(name, passwords.table_conflict);
        return false;
    }
    AppliedSecurity applied;
    if (std::string reason; !ApplySecurity(doc, copy, passwords, choose_cipher, applied, reason)) {
        message = reason.empty()
                      ? fmt::format("Error applying security settings for {}.", name)
                      : fmt::format("Error applying security settings for {} ({}).", name, reason);
        return false;
    }
    if (auto warning = LegacyEncodingWarning(name, applied)) {
        prepared.warnings.push_back(std::move(*warning));
    }
    prepared.open_password = std::move(applied.open);
    prepared.perm_password = std::move(applied.perm);
    if (!settings.SaveFile) {
        return true;
    }

    prepared.folder = OutputFolderPrefix(settings);
    prepared.stem = OutputStem(settings, doc.GetFileName(false));
    if (settings.SaveLinearized) {
        doc.SetSaveFlags(doc.SaveFlags() | 0x25);
    }
    const std::string first_name = prepared.FirstName();
    std::string reason;
    // The copy is written beside its first name, whatever is there now (the input itself, when
    // the output folder is the input folder, or a folder): the committer gives it a name it may
    // take. The committer syncs it too, so that this thread goes on to its next document while
    // the disk writes this one.
    const auto written =
        doc.WriteTemporaryBeside(first_name, &reason, batch.Files(), CopySync::kByPublisher);
    if (!written) {
        message = SaveError(first_name, reason);
        return false;
    }
    prepared.temporary = *written;
    prepared.temporary_lock = doc.Document()->TakeTemporaryLock();
    prepared.io = &batch.Files();
    return true;
}

bool SecureDocument(BatchContext& batch, CAcrobatDoc& doc, const ApplicationServices& app,
                    SecureDocumentResult& result) {
    result = SecureDocumentResult{};
    const JobSettings& settings = batch.Settings();
    const SecurityWorkingCopy working_copy(settings.Security);
    CPageTextFinder keywords =
        MakeBatchFinder(settings.KeywordToPassword, settings.Method == KeywordTable);
    std::vector<PreparedDocument> group(1);
    if (!PrepareDocument(batch, doc, working_copy, app.Version().major >= 9, keywords,
                         ThreadRandomSequence(), group.front(), result.Message)) {
        result.Warnings = TakeDocumentWarnings(doc, false);
        return false;
    }
    std::vector<SecureDocumentResult> results;
    std::vector<bool> ok;
    BatchCommitter(batch).Commit(group, results, ok);
    result = std::move(results.front());
    // A secured document with an output path was saved (without SaveFile it is the bare name).
    const bool saved = ok.front() && settings.SaveFile && !result.OutputPath.empty();
    result.Warnings = TakeDocumentWarnings(doc, saved);
    result.Warnings.insert(result.Warnings.end(), group.front().warnings.begin(),
                           group.front().warnings.end());
    return ok.front();
}

} // namespace tessaril
