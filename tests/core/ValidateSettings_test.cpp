// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/ValidateSettings.h"

#include "host/HeadlessApplication.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace tessaril {
namespace {

const char* const kTooShort =
    "Password length is too short. Increase password length and try again.";
const char* const kNoMappings = "No filename-to-password mappings are specified.";
const char* const kNoPermPassword =
    "Please specify \"Change Permissions\" password in the application settings.\n"
    "Go to \"Security\" settings tab to enter this password.";
const char* const kNoPattern =
    "Search pattern is not specified. Please enter a text pattern to search for passwords.";
const char* const kBadPattern =
    "Invalid search pattern is specified. Please check text pattern to syntax errors.";
const char* const kNoSecurity = "No security settings are selected. Please specify what kind of "
                                "password you want to add to input files.";
const char* const kNoOutput =
    "Output folder is empty. Please specify output location and try again.";

// Runs ValidateSettings with a headless host whose alerts are captured.
struct Outcome {
    bool ok = false;
    int alerts = 0;
    std::string message; // the alert text without the line end the headless host adds
};

Outcome Validate(const JobSettings& settings) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    Outcome outcome;
    {
        HeadlessApplication app(stream);
        outcome.ok = ValidateSettings(settings, app);
        outcome.alerts = app.AlertCount();
    }
    std::fclose(stream);
    outcome.message.assign(buffer, size);
    std::free(buffer);
    if (!outcome.message.empty() && outcome.message.back() == '\n') {
        outcome.message.pop_back();
    }
    return outcome;
}

class ValidateSettingsTest : public ::testing::Test {
protected:
    // A record that passes: generated passwords of 10 to 14 characters, an open password.
    JobSettings Valid() const {
        JobSettings s;
        s.Method = AutoGenerate;
        s.Generator.Method = LettersDigits;
        s.Generator.MinLength = 10;
        s.Generator.MaxLength = 14;
        s.HasOpenPassword = true;
        s.HasPermissionPassword = false;
        s.PasswordFile = m_dir.file("logs/Passwords.csv");
        s.OutputFolder = m_dir.file("out");
        return s;
    }
    test::TempDir m_dir;
};

TEST_F(ValidateSettingsTest, RulesInOrderWithTheirMessages) {
    const std::string blocked_log = m_dir.file("a-file/Passwords.csv");
    test::WriteFileBytes(m_dir.file("a-file"), "not a folder");

    struct Case {
        const char* name;
        std::function<void(JobSettings&)> change;
        std::string message; // empty: passes
    } cases[] = {
        {"valid generated passwords", [](JobSettings&) {}, ""},
        {"custom pattern of four characters",
         [](JobSettings& s) {
             s.Generator.Method = CustomPattern;
             s.Generator.Pattern = "CA9S";
         },
         kTooShort},
        {"custom pattern of five characters",
         [](JobSettings& s) {
             s.Generator.Method = CustomPattern;
             s.Generator.Pattern = "CA9SN";
             s.Generator.MinLength = s.Generator.MaxLength = 5;
         },
         ""},
        {"maximum length 4", [](JobSettings& s) { s.Generator.MaxLength = 4; }, kTooShort},
        {"empty filename table, permissions password missing too",
         [](JobSettings& s) {
             s.Method = FilenameTable;
             s.HasPermissionPassword = true;
         },
         kNoMappings},
        {"filename table, permissions password missing",
         [](JobSettings& s) {
             s.Method = FilenameTable;
             s.Security.FileMapping["a.pdf"] = "pw";
             s.HasPermissionPassword = true;
         },
         kNoPermPassword},
        {"filename table with a permissions password",
         [](JobSettings& s) {
             s.Method = FilenameTable;
             s.Security.FileMapping["a.pdf"] = "pw";
             s.HasPermissionPassword = true;
             s.Security.PermPassword = "owner";
         },
         ""},
        {"keyword table without a permissions password",
         [](JobSettings& s) {
             s.Method = KeywordTable;
             s.HasPermissionPassword = true;
         },
         ""},
        {"text search: missing permissions password comes before the pattern",
         [](JobSettings& s) {
             s.Method = TextSearch;
             s.HasPermissionPassword = true;
         },
         kNoPermPassword},
        {"text search without a pattern", [](JobSettings& s) { s.Method = TextSearch; },
         kNoPattern},
        {"text search with an unmatched parenthesis",
         [](JobSettings& s) {
             s.Method = TextSearch;
             s.Security.SearchRegex = "(\\d+";
         },
         kBadPattern},
        {"text search with a library pattern",
         [](JobSettings& s) {
             s.Method = TextSearch;
             s.Security.SearchRegex = "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b";
         },
         ""},
        {"unknown method has no rule of its own", [](JobSettings& s) { s.Method = 7; }, ""},
        {"no password asked for", [](JobSettings& s) { s.HasOpenPassword = false; }, kNoSecurity},
        {"method rule comes before the security rule",
         [](JobSettings& s) {
             s.HasOpenPassword = false;
             s.Generator.MinLength = 4;
         },
         kTooShort},
        {"password log under a file", [&](JobSettings& s) { s.PasswordFile = blocked_log; },
         "Invalid path for a password file: " + blocked_log +
             ".\nPlease select a different location and try again."},
        {"password log rule comes before the output rule",
         [&](JobSettings& s) {
             s.PasswordFile = blocked_log;
             s.OutputFolder.clear();
         },
         "Invalid path for a password file: " + blocked_log +
             ".\nPlease select a different location and try again."},
        {"no output folder", [](JobSettings& s) { s.OutputFolder.clear(); }, kNoOutput},
    };
    for (const auto& c : cases) {
        JobSettings settings = Valid();
        c.change(settings);
        const Outcome outcome = Validate(settings);
        EXPECT_EQ(outcome.ok, c.message.empty()) << c.name;
        EXPECT_EQ(outcome.alerts, c.message.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
    }
}

// Lengths the generator refuses are refused before the batch, not by every document.
TEST_F(ValidateSettingsTest, LengthAboveTheLongestIsRefused) {
    const std::string too_long =
        "Password length is too long. Passwords can have at most 128 characters.";
    struct Case {
        int min, max;
        std::string message;
    } cases[] = {{10, 129, too_long}, {129, 200, too_long}, {128, 128, ""}};
    for (const auto& c : cases) {
        JobSettings s = Valid();
        s.Generator.MinLength = c.min;
        s.Generator.MaxLength = c.max;
        const Outcome outcome = Validate(s);
        EXPECT_EQ(outcome.ok, c.message.empty()) << c.max;
        EXPECT_EQ(outcome.message, c.message) << c.max;
    }
}

// Restrictions without a permissions password do nothing: the check passes but says so.
TEST_F(ValidateSettingsTest, WarnsOfRestrictionsWithoutPermissionsPassword) {
    const std::string warning =
        "Printing, copying or editing is restricted, but no permissions password is set: anyone "
        "who can open a secured document can lift the restrictions. Set a permissions password "
        "to make them hold.";
    struct Case {
        const char* name;
        std::function<void(JobSettings&)> change;
        bool warns;
    } cases[] = {
        {"no restriction", [](JobSettings&) {}, false},
        {"printing forbidden", [](JobSettings& s) { s.Security.CanPrint = false; }, true},
        {"copying forbidden", [](JobSettings& s) { s.Security.CanCopy = false; }, true},
        {"page extraction has no standard meaning",
         [](JobSettings& s) { s.Security.CanExtractPages = false; }, false},
        {"with a permissions password",
         [](JobSettings& s) {
             s.Security.CanPrint = false;
             s.HasPermissionPassword = true;
         },
         false},
        {"all allowed",
         [](JobSettings& s) {
             s.Security.CanCopy = false;
             s.Security.AllowAll = true;
         },
         false},
    };
    for (const auto& c : cases) {
        JobSettings s = Valid();
        c.change(s);
        const Outcome outcome = Validate(s);
        EXPECT_TRUE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.message, c.warns ? warning : "") << c.name;
        EXPECT_EQ(SettingsWarnings(s),
                  c.warns ? std::vector<std::string>{warning} : std::vector<std::string>{})
            << c.name;
    }
}

// Settings that give a document no password and allow everything save copies without any
// password security (and count them secured): the check passes, but says so.
TEST_F(ValidateSettingsTest, WarnsOfCopiesWithoutPasswordSecurity) {
    const std::string warning =
        "No password is set and every permission is allowed: the copies are saved without "
        "password security, and anyone can open and change them. Set an open or permissions "
        "password to secure them.";
    struct Case {
        const char* name;
        std::function<void(JobSettings&)> change;
        bool warns;
    } cases[] = {
        {"keyword table, empty permissions password", [](JobSettings&) {}, true},
        {"a permissions password of blanks", [](JobSettings& s) { s.Security.PermPassword = "  "; },
         true},
        {"text search, permissions password of blanks",
         [](JobSettings& s) {
             s.Method = TextSearch;
             s.Security.SearchRegex = "(\\d+)";
             s.Security.PermPassword = " ";
         },
         true},
        {"a permissions password", [](JobSettings& s) { s.Security.PermPassword = "owner"; },
         false},
        {"an open password too", [](JobSettings& s) { s.HasOpenPassword = true; }, false},
        {"generated permissions passwords", [](JobSettings& s) { s.Method = AutoGenerate; }, false},
        {"the filename table gives the open password",
         [](JobSettings& s) {
             s.Security.UseFileMapping = true;
             s.Security.FileMapping = {{"a.pdf", "pw"}};
         },
         false},
        // Then every document fails instead ("Error applying security settings").
        {"a restriction",
         [](JobSettings& s) {
             s.Security.AllowAll = false;
             s.Security.CanPrint = false;
         },
         false},
    };
    for (const auto& c : cases) {
        JobSettings s = Valid();
        s.Method = KeywordTable;
        s.HasOpenPassword = false;
        s.HasPermissionPassword = true;
        s.Security.PermPassword.clear();
        s.Security.AllowAll = true;
        c.change(s);
        const Outcome outcome = Validate(s);
        EXPECT_TRUE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.message, c.warns ? warning : "") << c.name;
    }
}

TEST_F(ValidateSettingsTest, MinimumLengthFourFailsForEveryGeneratorType) {
    for (int type :
         std::initializer_list<int>{Pronounceable, PronounceableMixedCase, LettersDigitsSymbols,
                                    LettersDigits, CustomPattern, 9}) {
        JobSettings settings = Valid();
        settings.Generator.Method = type;
        settings.Generator.MinLength = 4;
        EXPECT_EQ(Validate(settings).message, kTooShort) << "generator type " << type;
    }
}

TEST_F(ValidateSettingsTest, CreatesThePasswordLogFolder) {
    JobSettings settings = Valid();
    settings.PasswordFile = m_dir.file("new/deeper/Passwords.xml");
    ASSERT_TRUE(Validate(settings).ok);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.file("new/deeper")));
    EXPECT_FALSE(test::FileExists(settings.PasswordFile));
}

} // namespace
} // namespace tessaril
