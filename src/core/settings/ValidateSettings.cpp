// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/ValidateSettings.h"

#include "host/HostFolders.h"
#include "passwords/PasswordGenerator.h"
#include "search/CRegularExpression.h"
#include "util/StringUtil.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessaril {

namespace {

const char* const kMissingPermPassword =
    "Please specify \"Change Permissions\" password in the application settings.\n"
    "Go to \"Security\" settings tab to enter this password.";

// Characters, not bytes, of UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The message of the first rule the settings break, or nothing.
std::optional<std::string> FirstBrokenRule(const JobSettings& s) {
    const bool perm_password_missing = s.HasPermissionPassword && s.Security.PermPassword.empty();
    switch (s.Method) {
    case AutoGenerate: {
        const GeneratorSettings& g = s.Generator;
        bool long_enough = g.MinLength >= kShortestPassword && g.MaxLength >= kShortestPassword;
        if (g.Method == CustomPattern) {
            long_enough = long_enough && CharacterCount(g.Pattern) >= kShortestPassword;
        }
        if (!long_enough) {
            return "Password length is too short. Increase password length and try again.";
        }
        if (g.MinLength > kLongestPassword || g.MaxLength > kLongestPassword) {
            // The generator refuses such lengths, so every document would fail.
            return fmt::format("Password length is too long. Passwords can have at most {} "
                               "characters.",
                               kLongestPassword);
        }
        break;
    }
    case FilenameTable:
        if (s.Security.FileMapping.empty()) {
            return "No filename-to-password mappings are specified.";
        }
        if (perm_password_missing) {
            return kMissingPermPassword;
        }
        break;
    case TextSearch:
        if (perm_password_missing) {
            return kMissingPermPassword;
        }
        if (s.Security.SearchRegex.empty()) {
            return "Search pattern is not specified. Please enter a text pattern to search for "
                   "passwords.";
        }
        if (CRegularExpression expression; !expression.CompileNoCase(s.Security.SearchRegex)) {
            return "Invalid search pattern is specified. Please check text pattern to syntax "
                   "errors.";
        }
        break;
    default:
        // The keyword table may secure without a permissions password.
        break;
    }
    if (!s.HasOpenPassword && !s.HasPermissionPassword) {
        return "No security settings are selected. Please specify what kind of password you want "
               "to add to input files.";
    }
    if (!EnsureParentFolder(s.PasswordFile)) {
        return fmt::format("Invalid path for a password file: {}.\nPlease select a different "
                           "location and try again.",
                           s.PasswordFile);
    }
    if (s.OutputFolder.empty()) {
        return "Output folder is empty. Please specify output location and try again.";
    }
    return std::nullopt;
}

} // namespace

bool ValidateSettings(const JobSettings& settings, ApplicationServices& app) {
    if (const auto message = FirstBrokenRule(settings)) {
        app.Alert(*message);
        return false;
    }
    if (const std::vector<std::string> warnings = SettingsWarnings(settings); !warnings.empty()) {
        std::string message;
        for (const std::string& warning : warnings) {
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
    const bool table_gives_open_password = security.UseFileMapping && !security.FileMapping.empty();
    if (!settings.HasOpenPassword && settings.HasPermissionPassword &&
        settings.Method != AutoGenerate && Trim(security.PermPassword).empty() &&
        !table_gives_open_password && ComputePermissions(security) == 0xFFFFFFFFu) {
        // Nothing is left to apply: the copies are saved as they are and still count as secured.
        warnings.emplace_back(
            "No password is set and every permission is allowed: the copies are saved without "
            "password security, and anyone can open and change them. Set an open or "
            "permissions password to secure them.");
    }
    return warnings;
}

} // namespace tessaril
