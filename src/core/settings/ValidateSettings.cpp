// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/ValidateSettings.h"

#include "host/HostFolders.h"
#include "host/SecurityRecord.h"
#include "passwords/PasswordGenerator.h"
#include "search/CRegularExpression.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tessaril {

namespace {

// The one message for a missing permissions password, shared by the filename-table and text-search
// branches of FirstBrokenRule, so both report it in the same words.
const char* const kMissingPermPassword =
    "Please specify \"Change Permissions\" password in the application settings.\n"
    "Go to \"Security\" settings tab to enter this password.";

// The permissions password typed in the settings, when the method uses it.
bool UsesTypedPermPassword(const JobSettings& s) {
    return s.HasPermissionPassword && s.Method != AutoGenerate;
}

// The filename table gives open passwords: by the method, or in place of every open password.
bool UsesFileTablePasswords(const JobSettings& s) {
    // True when the filename-table method supplies open passwords, or when UseFileMapping is set
    // under any method; it gates the per-entry length check and the per-entry encoding warnings.
    return (s.Method == FilenameTable && s.HasOpenPassword) || s.Security.UseFileMapping;
}

// "A.pdf", "A.pdf and B.pdf", "A.pdf, B.pdf, C.pdf and 4 more".
std::string NameList(const std::vector<std::string>& names) {
    return JoinedList(names, " and ", 3);
}

// The message of the first rule the settings break, or nothing.
std::optional<std::string> FirstBrokenRule(const JobSettings& s) {
    const bool perm_password_missing = s.HasPermissionPassword && s.Security.PermPassword.empty();
    switch (s.Method) {
    case AutoGenerate: {
        const auto problem = GeneratorLengthProblem(s.Generator);
        // The custom-pattern check runs before the length problem is reported, unless that problem
        // is TooShort. With MinLength below the minimum, the TooShort message wins. With good
        // lengths and a custom pattern of fewer characters than kShortestPassword, the message
        // gives the character count.
        if (const std::size_t chars = CharacterCount(s.Generator.Pattern);
            (!problem || problem->kind != LengthProblem::TooShort) &&
            s.Generator.Method == CustomPattern &&
            chars < static_cast<std::size_t>(kShortestPassword)) {
            return fmt::format("Password length is too short (Password.Pattern needs at least {} "
                               "characters, not {}). Increase password length and try again.",
                               kShortestPassword, chars);
        }
        // Any kind of length problem stops the batch, not only a too-short one.
        if (problem) {
            switch (problem->kind) {
            case LengthProblem::TooShort:
                return fmt::format("Password length is too short ({}). Increase password length "
                                   "and try again.",
                                   problem->reason);
            case LengthProblem::TooLong:
                // The generator refuses such lengths, so every document would fail.
                return fmt::format("Password length is too long ({}). Passwords can have at most "
                                   "{} characters.",
                                   problem->reason, kLongestPassword);
            case LengthProblem::OutOfOrder:
                return fmt::format("Password lengths do not fit together ({}). Make the minimum "
                                   "length at most the maximum length and try again.",
                                   problem->reason);
            }
        }
        // Lengths and pattern are usable: the common checks below decide.
        break;
    }
    case FilenameTable:
        // An empty table fails even when the open password is not asked for.
        if (s.Security.FileMapping.empty()) {
            return "No filename-to-password mappings are specified.";
        }
        if (perm_password_missing) {
            return kMissingPermPassword;
        }
        break;
    case TextSearch:
        // For text search the password comes first, so a missing password and a missing pattern
        // report the password.
        if (perm_password_missing) {
            return kMissingPermPassword;
        }
        if (s.Security.SearchRegex.empty()) {
            return "Search pattern is not specified. Please enter a text pattern to search for "
                   "passwords.";
        }
        // The pattern is compiled without case only to test its syntax; the compiled expression is
        // not kept.
        if (CRegularExpression expression; !expression.CompileNoCase(s.Security.SearchRegex)) {
            return "Invalid search pattern is specified. Please check text pattern to syntax "
                   "errors.";
        }
        break;
    default:
        // The keyword table may secure without a permissions password.
        break;
    }
    // The common checks run for every method in this order: some password asked for, the password
    // log's folder, the output folder, the typed permissions password's length, the table
    // passwords' lengths, then the legacy cipher's encoding.
    if (!s.HasOpenPassword && !s.HasPermissionPassword) {
        return "No security settings are selected. Please specify what kind of password you want "
               "to add to input files.";
    }
    // This may create the folder, so a check that fails later can still leave a new folder behind.
    if (!EnsureParentFolder(s.PasswordFile)) {
        return fmt::format("Invalid path for a password file: {}.\nPlease select a different "
                           "location and try again.",
                           s.PasswordFile);
    }
    if (s.OutputFolder.empty()) {
        return "Output folder is empty. Please specify output location and try again.";
    }
    // PDF readers cut longer passwords, so a document would not open with its logged password.
    const std::string_view perm_password = Trim(s.Security.PermPassword);
    // Characters are counted on the trimmed password. Under AutoGenerate a long typed password is
    // not checked at all, because it is not used.
    if (const std::size_t chars = CharacterCount(perm_password);
        UsesTypedPermPassword(s) && chars > static_cast<std::size_t>(kLongestPassword)) {
        return fmt::format("The change permissions password is too long (it has {} characters; "
                           "PDF readers take at most {}). Shorten it and try again.",
                           chars, kLongestPassword);
    }
    if (UsesFileTablePasswords(s)) {
        // Stops at the first entry over the limit and names only that file.
        for (const auto& [name, password] : s.Security.FileMapping) {
            if (const std::size_t chars = CharacterCount(Trim(password));
                chars > static_cast<std::size_t>(kLongestPassword)) {
                return fmt::format("The password of {} in the filename-to-password table is too "
                                   "long (it has {} characters; PDF readers take at most {}). "
                                   "Shorten it and try again.",
                                   name, chars, kLongestPassword);
            }
        }
    }
    // A null cipher name skips this check. Only NotEncodable is an error here; a password that is
    // merely outside ASCII becomes a warning in AddLegacyEncodingWarnings.
    if (const char* cipher = LegacyCipherName(s.Security.EncryptionMethod);
        cipher && UsesTypedPermPassword(s) &&
        ClassifyLegacyPassword(std::string(perm_password)) == LegacyPasswordForm::NotEncodable) {
        // Every document would fail.
        return fmt::format("The change permissions password holds characters that {} security "
                           "cannot encode. Choose 256-bit AES or another password and try again.",
                           cipher);
    }
    return std::nullopt;
}

// The warnings about passwords typed in the settings or held by the filename table that the
// 128-bit ciphers store in PDFDocEncoding.
void AddLegacyEncodingWarnings(const JobSettings& settings, std::vector<std::string>& warnings) {
    const char* cipher = LegacyCipherName(settings.Security.EncryptionMethod);
    // Without a legacy cipher no encoding warning applies, typed or from the table.
    if (!cipher) {
        return;
    }
    // Classified on the trimmed password, as in FirstBrokenRule. The NotEncodable form is not
    // warned about here, because FirstBrokenRule already refuses it.
    if (UsesTypedPermPassword(settings) &&
        ClassifyLegacyPassword(std::string(Trim(settings.Security.PermPassword))) ==
            LegacyPasswordForm::PdfDocEncoding) {
        warnings.push_back("The change permissions password holds characters outside ASCII: " +
                           LegacyEncodingAdvice(cipher, false));
    }
    if (!UsesFileTablePasswords(settings)) {
        return;
    }
    // Table entries are sorted into two groups by form, ASCII ones dropped, and each group gives
    // at most one warning.
    std::vector<std::string> outside_ascii;
    std::vector<std::string> not_encodable;
    for (const auto& [name, password] : settings.Security.FileMapping) {
        switch (ClassifyLegacyPassword(std::string(Trim(password)))) {
        case LegacyPasswordForm::PdfDocEncoding:
            outside_ascii.push_back(name);
            break;
        case LegacyPasswordForm::NotEncodable:
            not_encodable.push_back(name);
            break;
        case LegacyPasswordForm::Ascii:
            break;
        }
    }
    // One entry is named in the singular; several are counted and listed by NameList.
    // LegacyEncodingAdvice receives true only in the plural case.
    if (outside_ascii.size() == 1) {
        warnings.push_back(fmt::format("The password of {} in the filename-to-password table "
                                       "holds characters outside ASCII: ",
                                       outside_ascii.front()) +
                           LegacyEncodingAdvice(cipher, false));
    } else if (!outside_ascii.empty()) {
        warnings.push_back(fmt::format("The passwords of {} entries of the filename-to-password "
                                       "table ({}) hold characters outside ASCII: ",
                                       outside_ascii.size(), NameList(outside_ascii)) +
                           LegacyEncodingAdvice(cipher, true));
    }
    if (!not_encodable.empty()) {
        // The wording follows the count. Two entries, A.pdf and B.pdf, read "The passwords of
        // A.pdf and B.pdf ... hold ... their documents will fail".
        warnings.push_back(fmt::format(
            "{} of {} in the filename-to-password table {} characters that {} security cannot "
            "encode: {} will fail; choose 256-bit AES.",
            not_encodable.size() == 1 ? "The password" : "The passwords", NameList(not_encodable),
            not_encodable.size() == 1 ? "holds" : "hold", cipher,
            not_encodable.size() == 1 ? "its document" : "their documents"));
    }
}

} // namespace

std::optional<LengthProblem> GeneratorLengthProblem(const GeneratorSettings& g) {
    // Builds the reason text from the key, the allowed range and the bad value.
    const auto range = [](const char* key, int value) {
        return fmt::format("{} takes {} to {}, not {}", key, kShortestPassword, kLongestPassword,
                           value);
    };
    // Both lengths are tested for too short before either is tested for too long, MinLength first.
    // So MinLength 200 with MaxLength 3 reports MaxLength as TooShort, not MinLength as TooLong.
    for (const auto& [key, value] : {std::pair("Password.MinLength", g.MinLength),
                                     std::pair("Password.MaxLength", g.MaxLength)}) {
        if (value < kShortestPassword) {
            return LengthProblem{LengthProblem::TooShort, range(key, value)};
        }
    }
    for (const auto& [key, value] : {std::pair("Password.MinLength", g.MinLength),
                                     std::pair("Password.MaxLength", g.MaxLength)}) {
        if (value > kLongestPassword) {
            return LengthProblem{LengthProblem::TooLong, range(key, value)};
        }
    }
    // Reached only with both lengths in range. For example, MinLength 20 and MaxLength 10 give
    // OutOfOrder.
    if (g.MinLength > g.MaxLength) {
        return LengthProblem{LengthProblem::OutOfOrder,
                             fmt::format("Password.MinLength, {}, is greater than "
                                         "Password.MaxLength, {}",
                                         g.MinLength, g.MaxLength)};
    }
    return std::nullopt;
}

bool ValidateSettings(const JobSettings& settings, ApplicationServices& app) {
    // Only the first broken rule is shown; warnings are not gathered when the check fails.
    if (const auto message = FirstBrokenRule(settings)) {
        app.Alert(*message);
        return false;
    }
    if (const std::vector<std::string> warnings = SettingsWarnings(settings); !warnings.empty()) {
        std::string message;
        for (const std::string& warning : warnings) {
            // Joins the warnings with newlines, with none before the first.
            message += (message.empty() ? "" : "\n") + warning;
        }
        app.Warn(message);
    }
    return true;
}

std::vector<std::string> SettingsWarnings(const JobSettings& settings) {
    // The permission bits that readers honour: print, modify, copy, annotate, fill forms,
    // assemble and high-resolution print.
    constexpr std::uint32_t kHonoured = 0x04 | 0x08 | 0x10 | 0x20 | 0x100 | 0x400 | 0x800;
    std::vector<std::string> warnings;
    // The permissions are masked to the honoured bits, and the warning fires when any of them is
    // cleared. Bits outside the mask do not count.
    if (settings.HasOpenPassword && !settings.HasPermissionPassword &&
        (ComputePermissions(settings.Security) & kHonoured) != kHonoured) {
        // The owner password then equals the open password: whoever opens the document has
        // every right, whatever the permissions say.
        warnings.emplace_back(
            "Printing, copying or editing is restricted, but no permissions password is set: "
            "anyone who can open a secured document can lift the restrictions. Set a "
            "permissions password to make them hold.");
    }
    const SecuritySettings& security = settings.Security;
    // A filename table in place of the open password does not count: it only replaces a password
    // that is applied, and here none is.
    if (!settings.HasOpenPassword && settings.HasPermissionPassword &&
        settings.Method != AutoGenerate && Trim(security.PermPassword).empty() &&
        !security.UseDataSourceForOpenPassword && !security.UseDataSourceForPermissionsPassword &&
        ComputePermissions(security) == 0xFFFFFFFFu) {
        // Nothing is left to apply: the copies are saved as they are and still count as secured.
        warnings.emplace_back(
            "No password is set and every permission is allowed: the copies are saved without "
            "password security, and anyone can open and change them. Set an open or "
            "permissions password to secure them.");
    }
    // Encoding warnings always come after the two permission warnings, in the order they were
    // added.
    AddLegacyEncodingWarnings(settings, warnings);
    return warnings;
}

} // namespace tessaril
