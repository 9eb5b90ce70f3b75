// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/JobSettings.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaril {
namespace {

// Sets every permission flag to the same value and leaves AllowAll and the password fields at
// their defaults. The permission cases then change single flags from a known base.
SecuritySettings AllFlags(bool on) {
    SecuritySettings s;
    s.CanCopy = s.CanEdit = s.CanEditNotes = s.CanPrint = s.CanFillForms = on;
    s.CanAssemble = s.CanCreateTemplates = s.HiResPrinting = s.CanExtractPages = on;
    return s;
}

// ComputePermissions turns the flags into a 32-bit mask. "only copy" differs from "every flag
// clear" in a single bit, so copying has a bit of its own. "print clear, hi-res set" shows that
// clearing CanPrint alone still leaves the high-resolution bit set.
TEST(JobSettings, ComputePermissions) {
    struct Case {
        const char* name;
        SecuritySettings settings;
        std::uint32_t mask;
    };
    SecuritySettings no_print = AllFlags(true);
    no_print.CanPrint = false; // high-resolution printing still adds its bit
    SecuritySettings all_allowed = AllFlags(false);
    all_allowed.AllowAll = true;
    SecuritySettings only_copy = AllFlags(false);
    only_copy.CanCopy = true;
    // AllowAll gives the full mask even with every flag false. A default-constructed record gives
    // the same mask as every flag set.
    const Case cases[] = {
        {"every flag set", AllFlags(true), 0xFFFFFFFFu},
        {"every flag clear", AllFlags(false), 0xFFFDF243u},
        {"AllowAll wins", all_allowed, 0xFFFFFFFFu},
        {"print clear, hi-res set", no_print, 0xFFFFFFFBu},
        {"only copy", only_copy, 0xFFFDF253u},
        {"fresh record", SecuritySettings{}, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputePermissions(c.settings), c.mask) << c.name;
    }
}

// A default record needs no security, and a password counts only once PasswordProtect is set.
// PasswordProtect together with a permissions password taken from a data source counts even with
// no password. Clearing a single permission such as CanPrint also counts.
TEST(JobSettings, NeedsSecurity) {
    SecuritySettings open;
    EXPECT_FALSE(NeedsSecurity(open));
    open.Password = "secret";
    EXPECT_FALSE(NeedsSecurity(open)) << "a password without PasswordProtect does not count";
    open.PasswordProtect = true;
    EXPECT_TRUE(NeedsSecurity(open));
    SecuritySettings data_source;
    data_source.PasswordProtect = true;
    data_source.UseDataSourceForPermissionsPassword = true;
    EXPECT_TRUE(NeedsSecurity(data_source));
    SecuritySettings restricted;
    restricted.CanPrint = false;
    EXPECT_TRUE(NeedsSecurity(restricted));
}

// DescribeMethod picks its text by Method. Method 1 reports the FileMapping size, method 2 quotes
// SearchRegex and SearchRegexFormat, and method 3 names the CSV file only when
// AlwaysLoadKeywordToPasswordTableFromCSV is set. The UTF-16 path comes back with ß as UTF-8 text,
// and 5 and -1 both give the unknown text.
TEST(JobSettings, DescribeMethod) {
    JobSettings s;
    s.Security.FileMapping = {{"a.pdf", "1"}, {"b.pdf", "2"}};
    s.Security.SearchRegex = "\\d{4}";
    s.Security.SearchRegexFormat = "\\1";
    s.KeywordToPasswordCSVFile = u"/data/kw-ß.csv";
    struct Case {
        int method;
        bool dynamic;
        const char* text;
    } cases[] = {
        {0, false, "Auto-generate unique passwords"},
        {1, false, "Filename-to-password mapping table (2 mappings)"},
        {2, false, "Search documents for passwords (search pattern: \\d{4}, format: \\1)"},
        {3, false, "Search documents for keywords and use keyword-to-password lookup table."},
        {3, true,
         "Search documents for keywords and use keyword-to-password lookup file: "
         "/data/kw-ß.csv."},
        {5, false, "Unknown password generation method"},
        {-1, false, "Unknown password generation method"},
    };
    for (const auto& c : cases) {
        s.Method = c.method;
        s.AlwaysLoadKeywordToPasswordTableFromCSV = c.dynamic;
        EXPECT_EQ(s.DescribeMethod(), c.text);
    }
}

TEST(JobSettings, InitialValuesAndCopy) {
    JobSettings s;
    EXPECT_EQ(s.InputType, Folder);
    EXPECT_EQ(s.Method, FilenameTable);
    EXPECT_TRUE(s.HasOpenPassword);
    EXPECT_FALSE(s.HasPermissionPassword);
    EXPECT_EQ(s.Generator.Method, LettersDigits);
    EXPECT_EQ(s.Generator.Pattern, "CA9SCC9N");
    EXPECT_EQ(s.Security.LastPageToSearch, 0);
    EXPECT_TRUE(s.Security.ExtractionArea.IsEmpty());

    // The generator is given values that differ from the defaults. ResetGenerator must overwrite
    // all of them, giving method 3 and lengths 10 to 14. The copy check then shows that
    // OutputFolder carries over through the copy constructor.
    s.Generator = {4, "UUU", 5, 6};
    s.ResetGenerator();
    EXPECT_EQ(s.Generator.Method, 3);
    EXPECT_EQ(s.Generator.MinLength, 10);
    EXPECT_EQ(s.Generator.MaxLength, 14);

    s.OutputFolder = "/out/";
    JobSettings copy(s);
    EXPECT_EQ(copy.OutputFolder, "/out/");
}

// HOME is pointed at a temporary folder and XDG_CONFIG_HOME is unset, so SetDefaultPaths derives
// its documents folder from that home. It also creates the output folder, as is_directory shows,
// and places Passwords.csv inside it.
TEST(JobSettings, SetDefaultPathsUsesTheDocumentsFolder) {
    test::TempDir home;
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");

    JobSettings s;
    EXPECT_TRUE(s.SetDefaultPaths());
    EXPECT_EQ(s.OutputFolder, home.path() + "/Documents/Tessaril/");
    EXPECT_EQ(s.PasswordFile, home.path() + "/Documents/Tessaril/Passwords.csv");
    EXPECT_TRUE(std::filesystem::is_directory(s.OutputFolder));

    // A user-dirs.dirs entry moves the documents folder.
    std::filesystem::create_directories(home.path() + "/.config");
    // The desktop entry is listed first, yet the result is Docs/Tessaril/, so only
    // XDG_DOCUMENTS_DIR decides the folder and $HOME is expanded.
    test::WriteFileBytes(home.path() + "/.config/user-dirs.dirs",
                         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    s = JobSettings();
    EXPECT_TRUE(s.SetDefaultPaths());
    EXPECT_EQ(s.OutputFolder, home.path() + "/Docs/Tessaril/");

    setenv("HOME", saved_home.c_str(), 1);
    if (!saved_config.empty()) {
        setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    }
}

// Only the empty one of the two paths is filled: a user's output folder is never replaced.
TEST(JobSettings, SetDefaultPathsFillsOnlyTheEmptyPath) {
    test::TempDir home;
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", home.path().c_str(), 1);
    const std::string documents = home.path() + "/Documents/Tessaril/";
    // A missing password file is put inside the given output folder, and a slash is added when the
    // folder lacks one, as in "mine" giving "mine/Passwords.csv". A given password file is kept
    // even when the output folder is empty and falls back to the documents folder.
    struct Case {
        std::string output, log;           // as set
        std::string want_output, want_log; // after SetDefaultPaths
    } cases[] = {
        {home.file("mine/"), "", home.file("mine/"), home.file("mine/Passwords.csv")},
        {home.file("mine"), "", home.file("mine"), home.file("mine/Passwords.csv")},
        {"", home.file("logs/p.xml"), documents, home.file("logs/p.xml")},
        {"", "", documents, documents + "Passwords.csv"},
        {home.file("o/"), home.file("l.csv"), home.file("o/"), home.file("l.csv")},
    };
    for (const auto& c : cases) {
        JobSettings s;
        s.OutputFolder = c.output;
        s.PasswordFile = c.log;
        EXPECT_TRUE(s.SetDefaultPaths());
        EXPECT_EQ(s.OutputFolder, c.want_output) << c.output << " | " << c.log;
        EXPECT_EQ(s.PasswordFile, c.want_log) << c.output << " | " << c.log;
    }
    setenv("HOME", saved_home.c_str(), 1);
}

} // namespace
} // namespace tessaril
