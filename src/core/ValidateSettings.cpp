/*
 * Checks a job's settings in a fixed order, the password method's own rules first and then those
 * every job shares, and turns the first broken rule into a message that ValidateSettings shows
 * through the host's alert.
 */
#include "core/ValidateSettings.h"

#include "search/CRegularExpression.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessaril {

namespace {

constexpr int kShortestPassword = 5;

const char* const kMissingPermPassword =
    "Please specify \"Change Permissions\" password in the application settings.\n"
    "Go to \"Security\" settings tab to enter this password.";

// Characters, not bytes, of UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", bytes C3 A9,
    // counts as 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The message of the first rule the settings break, or nothing.
std::optional<std::string> FirstBrokenRule(const JobSettings& s) {
    // Missing means a permissions password is asked for but none is entered.
    const bool perm_password_missing = s.HasPermissionPassword && s.Security.PermPassword.empty();
    switch (s.Method) {
    case AutoGenerate: {
        const GeneratorSettings& g = s.Generator;
        // Both bounds must reach 5: MinLength 4 with MaxLength 12 fails, and a custom pattern also
        // needs 5 characters.
        bool long_enough = g.MinLength >= kShortestPassword && g.MaxLength >= kShortestPassword;
        if (g.Method == CustomPattern) {
            long_enough = long_enough && CharacterCount(g.Pattern) >= kShortestPassword;
        }
        if (!long_enough) {
            return "Password length is too short. Increase password length and try again.";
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
        // The pattern is compiled case-insensitively only to test its syntax; the compiled
        // expression is dropped.
        if (CRegularExpression expression; !expression.CompileNoCase(s.Security.SearchRegex)) {
            return "Invalid search pattern is specified. Please check text pattern to syntax "
                   "errors.";
        }
        break;
    default:
        // The keyword table may secure without a permissions password.
        break;
    }
    // Reached only when the method's rules pass, so a method's message comes before this one.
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
    // Only the first broken rule is shown, even when several are.
    if (const auto message = FirstBrokenRule(settings)) {
        app.Alert(*message);
        return false;
    }
    return true;
}

} // namespace tessaril
