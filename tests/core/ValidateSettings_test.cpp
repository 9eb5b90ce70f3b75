// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/ValidateSettings.h"

#include "host/HeadlessApplication.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace tessaril {
namespace {

// The length messages name the setting and its range.
std::string TooShort(const std::string& reason) {
    // Builds the too-short alert around the reason text that names the setting and its range.
    return "Password length is too short (" + reason + "). Increase password length and try again.";
}
// The alert for Password.MinLength 4 against the range 5 to 128.
const std::string kTooShort = TooShort("Password.MinLength takes 5 to 128, not 4");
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
    // ValidateSettings' result.
    bool ok = false;
    // Alerts counted by the host.
    int alerts = 0;
    std::string message; // the alert text without the line end the headless host adds
};

// open_memstream gives a stream whose buffer the host writes its alert text into.
Outcome Validate(const JobSettings& settings) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    Outcome outcome;
    {
        // The host lives in its own block so it is gone before the stream is closed.
        HeadlessApplication app(stream);
        outcome.ok = ValidateSettings(settings, app);
        outcome.alerts = app.AlertCount();
    }
    // The buffer and size are only valid after the stream is flushed or closed, and the caller
    // must free the buffer.
    std::fclose(stream);
    outcome.message.assign(buffer, size);
    std::free(buffer);
    // Only the one trailing line end is removed; an empty message stays empty.
    if (!outcome.message.empty() && outcome.message.back() == '\n') {
        outcome.message.pop_back();
    }
    return outcome;
}

class ValidateSettingsTest : public ::testing::Test {
protected:
    // A record that passes: generated passwords of 10 to 14 characters, an open password.
    JobSettings Valid() const {
        // The password file sits in a "logs" folder that does not exist yet;
        // CreatesThePasswordLogFolder shows the check makes such folders.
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
    // A fresh temporary folder for each test, so file paths never clash between tests.
    test::TempDir m_dir;
};

TEST_F(ValidateSettingsTest, RulesInOrderWithTheirMessages) {
    const std::string blocked_log = m_dir.file("a-file/Passwords.csv");
    // "a-file" is a plain file, so no folder can be made for the password log beneath it.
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
             // With a custom pattern the pattern's length is checked, and the message names
             // Password.Pattern rather than the lengths.
             s.Generator.Pattern = "CA9S";
         },
         TooShort("Password.Pattern needs at least 5 characters, not 4")},
        {"custom pattern of five characters",
         [](JobSettings& s) {
             s.Generator.Method = CustomPattern;
             s.Generator.Pattern = "CA9SN";
             // Five characters with both lengths at 5 is the shortest record that passes.
             s.Generator.MinLength = s.Generator.MaxLength = 5;
         },
         ""},
        {"maximum length 4", [](JobSettings& s) { s.Generator.MaxLength = 4; },
         TooShort("Password.MaxLength takes 5 to 128, not 4")},
        {"empty filename table, permissions password missing too",
         [](JobSettings& s) {
             // An empty table is reported before the missing permissions password.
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
             // The keyword table has no permissions-password rule, so this passes.
             s.Method = KeywordTable;
             s.HasPermissionPassword = true;
         },
         ""},
        {"text search: missing permissions password comes before the pattern",
         [](JobSettings& s) {
             // With neither a permissions password nor a pattern, the password rule is reported.
             s.Method = TextSearch;
             s.HasPermissionPassword = true;
         },
         kNoPermPassword},
        {"text search without a pattern", [](JobSettings& s) { s.Method = TextSearch; },
         kNoPattern},
        {"text search with an unmatched parenthesis",
         [](JobSettings& s) {
             s.Method = TextSearch;
             // A pattern that does not compile gives its own message, apart from the empty one.
             s.Security.SearchRegex = "(\\d+";
         },
         kBadPattern},
        {"text search with a library pattern",
         [](JobSettings& s) {
             s.Method = TextSearch;
             // Lookbehind and \p{Pd} must both be accepted by the regex engine the check uses.
             s.Security.SearchRegex = "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b";
         },
         ""},
        {"unknown method has no rule of its own", [](JobSettings& s) { s.Method = 7; }, ""},
        {"no password asked for", [](JobSettings& s) { s.HasOpenPassword = false; }, kNoSecurity},
        {"method rule comes before the security rule",
         [](JobSettings& s) {
             s.HasOpenPassword = false;
             // Both the length and the security rule fail here; the length message wins.
             s.Generator.MinLength = 4;
         },
         kTooShort},
        {"password log under a file", [&](JobSettings& s) { s.PasswordFile = blocked_log; },
         "Invalid path for a password file: " + blocked_log +
             ".\nPlease select a different location and try again."},
        {"password log rule comes before the output rule",
         [&](JobSettings& s) {
             s.PasswordFile = blocked_log;
             // Both the password log and the output folder fail; the log path is reported.
             s.OutputFolder.clear();
         },
         "Invalid path for a password file: " + blocked_log +
             ".\nPlease select a different location and try again."},
        {"no output folder", [](JobSettings& s) { s.OutputFolder.clear(); }, kNoOutput},
    };
    for (const auto& c : cases) {
        // Each case starts again from the valid record, so changes never add up.
        JobSettings settings = Valid();
        c.change(settings);
        const Outcome outcome = Validate(settings);
        EXPECT_EQ(outcome.ok, c.message.empty()) << c.name;
        // A failing check raises exactly one alert; these passing cases raise none.
        EXPECT_EQ(outcome.alerts, c.message.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
    }
}

// Lengths the generator refuses are refused before the batch, not by every document, and the
// message names the setting to change.
TEST_F(ValidateSettingsTest, LengthAboveTheLongestIsRefused) {
    // Alert for a length above 128, naming the setting and the value given.
    const auto too_long = [](const std::string& reason) {
        return "Password length is too long (" + reason +
               "). Passwords can have at most 128 characters.";
    };
    // Alert for a minimum above the maximum, with both values in the message.
    const auto out_of_order = [](const std::string& reason) {
        return "Password lengths do not fit together (" + reason +
               "). Make the minimum length at most the maximum length and try again.";
    };
    struct Case {
        int min, max;
        std::string message;
    } cases[] = {
        {10, 129, too_long("Password.MaxLength takes 5 to 128, not 129")},
        {129, 200, too_long("Password.MinLength takes 5 to 128, not 129")},
        {128, 128, ""},
        {5, 5, ""},
        // A shortest length above the longest gave passwords of neither length.
        {20, 8, out_of_order("Password.MinLength, 20, is greater than Password.MaxLength, 8")},
        {15, 14, out_of_order("Password.MinLength, 15, is greater than Password.MaxLength, 14")},
        {3, 14, TooShort("Password.MinLength takes 5 to 128, not 3")},
        {-1, 14, TooShort("Password.MinLength takes 5 to 128, not -1")},
        // Below the minimum comes before the order.
        {20, 3, TooShort("Password.MaxLength takes 5 to 128, not 3")},
    };
    // The cases also show the order: MinLength's range first (129 with 200), then MaxLength's (20
    // with 3), and only then whether the two fit together.
    for (const auto& c : cases) {
        JobSettings s = Valid();
        s.Generator.MinLength = c.min;
        s.Generator.MaxLength = c.max;
        const Outcome outcome = Validate(s);
        EXPECT_EQ(outcome.ok, c.message.empty()) << c.min << " " << c.max;
        EXPECT_EQ(outcome.message, c.message) << c.min << " " << c.max;
    }
}

// Restrictions without a permissions password do nothing: the check passes but says so.
TEST_F(ValidateSettingsTest, WarnsOfRestrictionsWithoutPermissionsPassword) {
    // Passing settings can still show this text through the host; SettingsWarnings returns the
    // same text without one.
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
             // AllowAll outweighs CanCopy = false, so nothing counts as restricted.
             s.Security.AllowAll = true;
         },
         false},
    };
    for (const auto& c : cases) {
        JobSettings s = Valid();
        c.change(s);
        const Outcome outcome = Validate(s);
        // A warning never makes the check fail.
        EXPECT_TRUE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.message, c.warns ? warning : "") << c.name;
        // SettingsWarnings returns the warnings as a list and needs no host.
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
        // The table would only replace an open password, and none is applied.
        {"the filename table in place of the open password",
         [](JobSettings& s) {
             // The table is switched on, but no open password is asked for, so it applies none.
             s.Security.UseFileMapping = true;
             s.Security.FileMapping = {{"a.pdf", "pw"}};
         },
         true},
        // Then every document fails instead ("Error applying security settings").
        {"a restriction",
         [](JobSettings& s) {
             // With a restriction and no permissions password the warning is not given.
             s.Security.AllowAll = false;
             s.Security.CanPrint = false;
         },
         false},
    };
    for (const auto& c : cases) {
        JobSettings s = Valid();
        // Base of every case: keyword table, no open password, the permissions password asked for
        // but left empty, everything allowed.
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

// Typed and table passwords: longer than readers take is refused; outside ASCII with a 128-bit
// cipher is warned about (readers built on poppler refuse it), and a permissions password that
// such a cipher cannot encode at all is refused, since every document would fail.
TEST_F(ValidateSettingsTest, FixedPasswordsReadersCannotTakeAreRefusedOrWarnedAbout) {
    // One character over the limit of 128.
    const std::string long_password(129, 'x');
    const std::string readers =
        "in Acrobat and MuPDF but not in viewers built on poppler such as Evince and Okular; "
        "choose 256-bit AES.";
    // 127 'x' and one 'ü' is 128 characters but 129 bytes in UTF-8, and it passes: characters are
    // counted.
    struct Case {
        const char* name;
        int cipher;
        std::string perm;                         // the typed permissions password
        // The entry " " + 129 'x' + " " is reported with 129 characters, so blanks around table
        // passwords are not counted.
        std::map<std::string, std::string> table; // the filename table
        bool ok;
        // A case can pass and still give a warning, which then lands in this text.
        std::string message; // the alert, or the warning when ok
    } cases[] = {
        {"ASCII with 128-bit AES",
         AesWith128BitKey,
         "owner",
         {{"a.pdf", "Mueller-1987"}},
         true,
         ""},
        {"Latin with the default cipher",
         DefaultEncryption,
         "Zoë",
         {{"a.pdf", "Müller"}},
         true,
         ""},
        {"Latin with 256-bit AES",
         AesWith256BitKey,
         "Ørsted€",
         {{"a.pdf", "王小明2024"}},
         true,
         ""},
        {"permissions password of 128 characters",
         AesWith256BitKey,
         std::string(128, 'p'),
         {},
         true,
         ""},
        {"permissions password of 129 characters",
         AesWith256BitKey,
         long_password,
         {},
         false,
         "The change permissions password is too long (it has 129 characters; PDF readers take "
         "at most 128). Shorten it and try again."},
        {"characters are counted, not bytes",
         AesWith256BitKey,
         std::string(127, 'x') + "ü",
         {},
         true,
         ""},
        {"table password of 129 characters",
         AesWith256BitKey,
         "owner",
         {{"a.pdf", "pw"}, {"b.pdf", " " + long_password + " "}},
         false,
         "The password of b.pdf in the filename-to-password table is too long (it has 129 "
         "characters; PDF readers take at most 128). Shorten it and try again."},
        {"Latin permissions password with 128-bit AES",
         AesWith128BitKey,
         "Zoë",
         {},
         true,
         "The change permissions password holds characters outside ASCII: with 128-bit AES it "
         "opens " +
             readers},
        {"CJK permissions password with RC4",
         Rc4With128BitKey,
         "王小明",
         {},
         false,
         "The change permissions password holds characters that 128-bit RC4 security cannot "
         "encode. Choose 256-bit AES or another password and try again."},
        {"one Latin table password with RC4",
         Rc4With128BitKey,
         "owner",
         {{"a.pdf", "ascii"}, {"zoë.pdf", "Zoë-Ørsted"}},
         true,
         "The password of zoë.pdf in the filename-to-password table holds characters outside "
         "ASCII: with 128-bit RC4 it opens " +
             readers},
        {"several Latin and CJK table passwords with 128-bit AES",
         AesWith128BitKey,
         "owner",
         {{"a.pdf", "ñandú"},
          {"b.pdf", "Straße"},
          {"c.pdf", "5€"},
          {"d.pdf", "øre"},
          {"e.pdf", "王小明2024"},
          {"f.pdf", "plain"}},
         true,
         "The passwords of 4 entries of the filename-to-password table (a.pdf, b.pdf, c.pdf and "
         "1 more) hold characters outside ASCII: with 128-bit AES they open " +
             readers +
             "\nThe password of e.pdf in the filename-to-password table holds characters that "
             "128-bit AES security cannot encode: its document will fail; choose 256-bit AES."},
    };
    // In the last case four encodable non-ASCII entries are joined into one warning naming three
    // and "1 more"; e.pdf cannot be encoded by 128-bit AES, which is only warned about for a table
    // entry, while the same for the permissions password is refused.
    for (const Case& c : cases) {
        JobSettings s = Valid();
        s.HasPermissionPassword = true;
        // With a permissions password set, the restriction gives no warning of its own.
        s.Security.CanPrint = false;
        s.Security.EncryptionMethod = c.cipher;
        s.Security.PermPassword = c.perm;
        s.Method = FilenameTable;
        s.Security.FileMapping = c.table;
        if (c.table.empty()) {
            // Cases without a table still need one entry so the filename-table rule passes.
            s.Security.FileMapping["a.pdf"] = "pw";
        }
        const Outcome outcome = Validate(s);
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
    }
}

// Type 9 is no named generator, yet the minimum length rule applies to it as to the others.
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
    // Two levels of missing folders, and an .xml name for the log.
    settings.PasswordFile = m_dir.file("new/deeper/Passwords.xml");
    ASSERT_TRUE(Validate(settings).ok);
    // The check makes the folders for the log but writes no file.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.file("new/deeper")));
    EXPECT_FALSE(test::FileExists(settings.PasswordFile));
}

} // namespace
} // namespace tessaril
