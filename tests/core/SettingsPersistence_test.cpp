// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/SettingsPersistence.h"

#include "support/EnvGuard.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>

namespace tessaril {
namespace {

using test::EnvGuard;

// Scales points by 65536, so a Fixed has 16 fractional bits: Points(72.5) is 72.5 * 65536 =
// 4751360. The cast truncates toward zero, so any part finer than 1/65536 point is lost.
Fixed Points(double points) {
    return static_cast<Fixed>(points * 65536.0);
}

// Every stored field changed from its initial value.
JobSettings Changed() {
    // Starts from the initial values of a default record. Each assignment below moves one stored
    // field off that value, so a save or load that drops or resets any field changes the
    // comparison.
    JobSettings s;
    s.InputType = IndividualFiles;
    s.Method = TextSearch;
    s.HasOpenPassword = false;
    s.HasPermissionPassword = true;
    s.KeyLength = 32;
    s.PasswordFile = "/out/p\xC3\xA4sswords.xml";
    s.OutputFolder = "/out/";
    s.SaveFile = false;
    s.DoNotOverwrite = false;
    s.AppendPasswords = false;
    s.SaveLinearized = true;
    s.InsertBefore = "pre-";
    s.AppendAfter = "-post";
    s.LastInputFolder = "/in";
    s.AlwaysLoadKeywordToPasswordTableFromCSV = true;
    // A UTF-16 literal with a character outside the basic plane, so the stored text must carry a
    // surrogate pair through the round trip.
    s.KeywordToPasswordCSVFile = u"/k/\u00E9\U0001F511.csv";
    s.UseSubFolders = true;
    // Aggregate initialization fills the generator's members in their declaration order.
    s.Generator = {CustomPattern, "9999", 6, 7, true};
    SecuritySettings& c = s.Security;
    c.EncryptionMethod = AesWith256BitKey;
    c.PasswordProtect = true;
    c.Password = "open pw";
    // Keeps a trailing space because loading strips only leading white space; the round trip
    // checks that this space survives.
    c.PermPassword = "perm pw ";
    c.UseDataSourceForOpenPassword = c.UseDataSourceForPermissionsPassword = true;
    c.PasswordField = "OpenField";
    c.PermPasswordField = "PermField";
    // Every permission flag is off and AllowAll is on, the opposite of a fresh record, whose saved
    // form shows them true and false.
    c.CanCopy = c.CanEdit = c.CanEditNotes = c.CanPrint = c.CanFillForms = false;
    c.CanAssemble = c.CanCreateTemplates = c.HiResPrinting = c.CanExtractPages = false;
    c.AllowAll = true;
    // The entries hold a comma, an empty password and a quoted password. Once saved, the list
    // becomes a NumItems count plus numbered keys, with names at even indices and passwords at odd
    // ones, so these texts must stay apart.
    c.FileMapping = {{"a.pdf", "pw a"}, {"b, c.pdf", ""}, {"\xC3\xBC.pdf", "\"q\""}};
    c.UseFileMapping = true;
    c.SearchRegex = "Password: (\\w+)";
    c.SearchRegexFormat = "$1";
    c.SearchForPassword = true;
    // 2 and 5 differ both from a fresh record's 0 and from the -1 that an empty Security object
    // loads.
    c.FirstPageToSearch = 2;
    c.LastPageToSearch = 5;
    // These sides are exact in single precision, so they survive the float pass the area goes
    // through.
    c.ExtractionArea = {Points(72.5), Points(36), Points(540.25), Points(100)};
    c.ExtractPasswordFromPage = true;
    // The keyword table is not in StoredFields, so the checks below compare it on its own.
    s.KeywordToPassword.Keywords = {{u"k", u"v"}};
    return s;
}

// Gathers every persisted field into one tuple, so one EXPECT_EQ compares them all and names the
// record as a whole. The keyword table is left out because some loads clear it on purpose.
auto StoredFields(const JobSettings& s) {
    const SecuritySettings& c = s.Security;
    const GeneratorSettings& g = s.Generator;
    return std::make_tuple(
        s.InputType, s.Method, s.HasOpenPassword, s.HasPermissionPassword, s.KeyLength,
        s.PasswordFile, s.OutputFolder, s.SaveFile, s.DoNotOverwrite, s.AppendPasswords,
        s.SaveLinearized, s.InsertBefore, s.AppendAfter, s.LastInputFolder,
        s.AlwaysLoadKeywordToPasswordTableFromCSV, s.KeywordToPasswordCSVFile, s.UseSubFolders,
        g.Method, g.Pattern, g.MinLength, g.MaxLength, g.AvoidLookAlikes, c.EncryptionMethod,
        c.PasswordProtect, c.Password, c.PermPassword, c.UseDataSourceForOpenPassword,
        c.UseDataSourceForPermissionsPassword, c.PasswordField, c.PermPasswordField, c.CanCopy,
        c.CanEdit, c.CanEditNotes, c.CanPrint, c.CanFillForms, c.CanAssemble, c.CanCreateTemplates,
        c.AllowAll, c.HiResPrinting, c.CanExtractPages, c.FileMapping, c.UseFileMapping,
        c.SearchRegex, c.SearchRegexFormat, c.SearchForPassword, c.FirstPageToSearch,
        c.LastPageToSearch, c.ExtractionArea, c.ExtractPasswordFromPage);
}

// The file form of `s`, its indentation shown as four spaces a level (the file has a tab; a tab
// inside a text is written as "\t", so every tab is indentation).
std::string SavedJson(const JobSettings& s) {
    // A fresh store holds only what SaveSettings writes. Since tabs are only indentation, turning
    // each one into four spaces keeps every text value intact.
    HostStore store;
    SaveSettings(s, store);
    std::string json;
    for (const char c : store.ToJson()) {
        json += c == '\t' ? std::string(4, ' ') : std::string(1, c);
    }
    return json;
}

// Loads into a copy of `start`, which is Changed() unless given. Any key absent from `json`
// therefore shows whether loading resets a field or leaves it alone. A parse failure or a false
// LoadSettings is recorded as a failure, and `start` is then returned as it came.
JobSettings LoadedFrom(const std::string& json, JobSettings start = Changed()) {
    auto store = HostStore::FromJson(json);
    EXPECT_TRUE(store) << json;
    if (store) {
        EXPECT_TRUE(LoadSettings(start, *store));
    }
    return start;
}

// Pins the whole saved layout of a fresh record, key order and nesting included.
TEST(SettingsPersistence, FreshRecordFileForm) {
    JobSettings fresh;
    // One name/password pair saves as NumItems 2, since each pair counts as two items.
    fresh.Security.FileMapping = {{"a.pdf", "x"}};
    // 1.5 points, stored as 98304 in Fixed, is written back in points as the decimal 1.5.
    fresh.Security.ExtractionArea.left = Points(1.5);
    // The keys do not follow the field layout. Policy holds HasOpenPassword,
    // HasPermissionPassword, KeyLength and a nested Security object. Password holds the generator,
    // and DictionaryPwd is written although none of its parts are in StoredFields.
    EXPECT_EQ(SavedJson(fresh), R"({
    "AlwaysLoadKeywordToPasswordTableFromCSV": false,
    "KeywordToPasswordCSVFile": "",
    "InputType": 1,
    "Method": 1,
    "Policy": {
        "HasOpenPassword": true,
        "HasPermissionPassword": false,
        "KeyLength": 16,
        "Security": {
            "CanExtractPages": true,
            "PasswordProtect": false,
            "CanCopy": true,
            "CanEdit": true,
            "CanEditNotes": true,
            "CanPrint": true,
            "HiResPrinting": true,
            "CanFillForms": true,
            "CanAssemble": true,
            "CanCreateTemplates": true,
            "AllowAll": false,
            "Password": "",
            "PermPassword": "",
            "UseDataSourceForOpenPassword": false,
            "UseDataSourceForPermissionsPassword": false,
            "PasswordField": "",
            "PermPasswordField": "",
            "SearchForPassword": false,
            "SearchRegex": "",
            "SearchRegexFormat": "",
            "ExtractPasswordFromPage": false,
            "ExtractionArea": {
                "Left": 1.5,
                "Right": 0.0,
                "Top": 0.0,
                "Bottom": 0.0
            },
            "UseFileMapping": false,
            "FileMapping": {
                "NumItems": 2,
                "0": "a.pdf",
                "1": "x"
            },
            "FirstPageToSearch": 0,
            "LastPageToSearch": 0,
            "EncryptionMethod": 0
        }
    },
    "Password": {
        "Method": 3,
        "Pattern": "CA9SCC9N",
        "MinLength": 10,
        "MaxLength": 14,
        "AvoidLookAlikes": false
    },
    "PasswordFile": "",
    "OutputFolder": "",
    "LastInputFolder": "",
    "InsertBefore": "",
    "AppendAfter": "",
    "UseSubFolders": false,
    "SaveFile": true,
    "DoNotOverwrite": true,
    "AppendPasswords": true,
    "SaveLinearized": false,
    "DictionaryPwd": {
        "Entries": {},
        "Name": "",
        "Desc": "",
        "IsEncrypted": true,
        "KeyCheck": "B/eUm8pwsnbTnWForCZtKg==",
        "ExcludeWords": {
            "NumItems": 0
        }
    }
}
)");
}

// Loads into a default record, so any field the save leaves out would show its initial value
// instead of Changed()'s.
TEST(SettingsPersistence, RoundTripKeepsEveryField) {
    const JobSettings original = Changed();
    JobSettings loaded = LoadedFrom(SavedJson(original), JobSettings());

    JobSettings expected = original;
    // Restated to make plain what loading must give back: the same texts, the trailing space kept.
    expected.Security.Password = "open pw";
    expected.Security.PermPassword = "perm pw "; // only leading white space goes
    EXPECT_EQ(StoredFields(loaded), StoredFields(expected));
    EXPECT_EQ(loaded.KeywordToPassword.Keywords, original.KeywordToPassword.Keywords);

    // Leading white space of the two passwords is removed on load, nothing else.
    JobSettings spaced = original;
    // Spaces, tabs, CR and LF in front are all removed, so "\r\n perm pw " loads as "perm pw ".
    spaced.Security.Password = " \t open pw";
    spaced.Security.PermPassword = "\r\n perm pw ";
    EXPECT_EQ(StoredFields(LoadedFrom(SavedJson(spaced), JobSettings())), StoredFields(expected));
}

// The working copy sends each area side through single precision, whose 24-bit significand holds
// only some Fixed values. 0x01234567 has 25 significant bits and lies halfway between 0x01234566
// and 0x01234568, so round-to-nearest-even gives 0x01234568.
TEST(SettingsPersistence, AreaPassesThroughSinglePrecision) {
    const struct {
        Fixed stored;
        Fixed loaded;
    } cases[] = {
        {Points(72.5), Points(72.5)},
        {1, 1},                   // 1/65536 point survives
        {0x01234567, 0x01234568}, // 25 significant bits: the last one rounds
        {-0x01234567, -0x01234568},
        {kFixedUndefinedLow, kFixedUndefinedLow},  // the "no area" value stays undefined
        {kFixedUndefinedHigh, kFixedUndefinedLow}, // 32768.0 does not fit: still undefined
    };
    // All four sides get the same value, so a side handled differently from the others stands out.
    for (const auto& c : cases) {
        SecuritySettings s;
        s.ExtractionArea = {c.stored, c.stored, c.stored, c.stored};
        // The working copy, not a save, applies the single-precision pass here.
        const SecuritySettings copy = MakeSecurityWorkingCopy(s);
        EXPECT_EQ(copy.ExtractionArea, (FixedRect{c.loaded, c.loaded, c.loaded, c.loaded}))
            << std::hex << c.stored;
    }
}

// What a store holds decides what loads; the starting record is Changed(), so anything a case
// does not mention shows whether it was reset or left alone.
TEST(SettingsPersistence, LoadingRules) {
    const JobSettings changed = Changed();
    // Keeps Changed()'s Security, KeyLength and keyword-free fields. Only a store with a Policy
    // object touches those, so a store without one leaves them as they started.
    JobSettings defaults = changed; // what a store without keys loads
    defaults.InputType = 1;
    defaults.Method = 0;
    defaults.HasOpenPassword = true;
    defaults.HasPermissionPassword = false;
    // ResetGenerator gives what a store with no Password object loads. When a Password object is
    // present, its missing keys take the values the cases below list.
    defaults.ResetGenerator();
    defaults.PasswordFile = defaults.OutputFolder = defaults.LastInputFolder = "";
    defaults.InsertBefore = defaults.AppendAfter = "";
    defaults.SaveFile = defaults.DoNotOverwrite = defaults.AppendPasswords = true;
    defaults.SaveLinearized = defaults.UseSubFolders = false;
    defaults.AlwaysLoadKeywordToPasswordTableFromCSV = false;
    defaults.KeywordToPasswordCSVFile.clear();

    // A present Security object resets the whole security record to these values before its own
    // keys apply.
    SecuritySettings security_defaults; // what an empty Security store loads
    // An empty Security object loads CanExtractPages false and LastPageToSearch -1, unlike a
    // default record's true and 0.
    security_defaults.CanExtractPages = false;
    security_defaults.LastPageToSearch = -1;
    // Without an ExtractionArea key the area keeps the starting record's value.
    security_defaults.ExtractionArea = changed.Security.ExtractionArea; // no area: unchanged

    struct Case {
        const char* name;
        std::string json;
        // Edits a copy of `defaults` into what the case must load.
        std::function<void(JobSettings&)> expect; // applied to `defaults`
    };
    const Case cases[] = {
        {"no keys", "{}", [](JobSettings&) {}},
        {"unknown keys", R"({"Bogus": 1, "Policy": {"Bogus": {}}, "Password": {"X": 1}})",
         [](JobSettings& e) {
             // A Policy object, even one with only unknown keys, sets KeyLength to 16. A Password
             // object sets the generator to method 0, pattern "CCAAAAAAAA" and lengths 10 to 14.
             e.KeyLength = 16;
             e.Generator = {0, "CCAAAAAAAA", 10, 14};
         }},
        {"Password without Pattern", R"({"Password": {"Method": 4, "MinLength": 12}})",
         [](JobSettings& e) {
             // MinLength 12 is taken, while the missing Pattern and MaxLength keep the values a
             // Password object starts from.
             e.Generator = {CustomPattern, "CCAAAAAAAA", 12, 14};
         }},
        // A file of an older version has no AvoidLookAlikes ("Password without Pattern"): off.
        {"Password with AvoidLookAlikes", R"({"Password": {"AvoidLookAlikes": true}})",
         [](JobSettings& e) {
             // Present in newer files, the flag is read; when absent it stays off, as in the case
             // above.
             e.Generator = {0, "CCAAAAAAAA", 10, 14, true};
         }},
        {"KeyLength 5", R"({"Policy": {"KeyLength": 5}})",
         [](JobSettings& e) { e.KeyLength = 16; }},
        {"KeyLength 32", R"({"Policy": {"KeyLength": 32, "HasOpenPassword": false}})",
         [](JobSettings& e) {
             // 32 is accepted, while 5 and -1 in the cases around it fall back to 16.
             e.KeyLength = 32;
             e.HasOpenPassword = false;
         }},
        {"KeyLength -1", R"({"Policy": {"KeyLength": -1}})",
         [](JobSettings& e) { e.KeyLength = 16; }},
        {"Security without LastPageToSearch", R"({"Policy": {"Security": {"CanCopy": false}}})",
         [&](JobSettings& e) {
             // Only CanCopy comes from the store; every other security field takes
             // security_defaults.
             e.KeyLength = 16;
             e.Security = security_defaults;
             e.Security.CanCopy = false;
         }},
        {"empty ExtractionArea", R"({"Policy": {"Security": {"ExtractionArea": {"Top": 36}}}})",
         [&](JobSettings& e) {
             e.KeyLength = 16;
             e.Security = security_defaults;
             // Once an ExtractionArea object exists, sides it does not mention load as 0 rather
             // than keeping the old area.
             e.Security.ExtractionArea = {0, Points(36), 0, 0};
         }},
        {"area out of range", R"({"Policy": {"Security": {"ExtractionArea":
             {"Left": 1e12, "Right": -1e300, "Top": 10, "Bottom": 20}}}})",
         [&](JobSettings& e) {
             e.KeyLength = 16;
             e.Security = security_defaults;
             // Sides beyond the Fixed range (1e12, -1e300) load as the undefined value, while
             // sides in range load normally.
             e.Security.ExtractionArea = {kFixedUndefinedLow, Points(10), kFixedUndefinedLow,
                                          Points(20)};
         }},
        {"FileMapping NumItems 3", R"({"Policy": {"Security": {"FileMapping":
             {"NumItems": 3, "0": "a.pdf", "1": "pa", "2": "b.pdf", "4": "c.pdf", "5": "pc"}}}})",
         [&](JobSettings& e) {
             e.KeyLength = 16;
             e.Security = security_defaults;
             // NumItems 3 reads indices 0 to 2, which is two pairs: the second pair's password
             // index 3 is absent and loads empty. Keys 4 and 5 lie past the count and are ignored.
             e.Security.FileMapping = {{"a.pdf", "pa"}, {"b.pdf", ""}};
         }},
        // Every pair without keys reads as an empty name with an empty password; a damaged count
        // must not turn that into billions of look-ups.
        {"FileMapping with gaps", R"({"Policy": {"Security": {"FileMapping":
             {"NumItems": 2147483647, "1": "lost", "10": "x.pdf", "11": "px", "01": "y"}}}})",
         [&](JobSettings& e) {
             e.KeyLength = 16;
             e.Security = security_defaults;
             // Only two pairs result. "lost" goes with its nameless pair, and "01" is not taken as
             // index 1.
             e.Security.FileMapping = {{"", ""}, {"x.pdf", "px"}};
         }},
        {"FileMapping NumItems missing", R"({"Policy": {"Security": {"FileMapping": {"0": "a"}}}})",
         [&](JobSettings& e) {
             // Without NumItems no pair is read, so the mapping keeps security_defaults' value.
             e.KeyLength = 16;
             e.Security = security_defaults;
         }},
        {"kind mismatches read as defaults",
         R"({"InputType": "2", "Method": 2.5, "SaveFile": 0, "OutputFolder": 7,
             "Policy": 1, "Password": "x", "KeywordToPasswordCSVFile": false})",
         [](JobSettings&) {}},
        {"a whole double serves an int", R"({"InputType": 2.0, "Method": 3e0})",
         [](JobSettings& e) {
             // Doubles with no fractional part are taken as whole numbers, while 2.5 in the case
             // above is not.
             e.InputType = 2;
             e.Method = 3;
         }},
    };
    for (const Case& c : cases) {
        JobSettings expected = defaults;
        c.expect(expected);
        // LoadedFrom starts from Changed(), so untouched fields keep its values.
        const JobSettings loaded = LoadedFrom(c.json);
        EXPECT_EQ(StoredFields(loaded), StoredFields(expected)) << c.name;
        // Changed() holds one keyword, so each load, even of "{}", leaves the keyword table empty.
        EXPECT_TRUE(loaded.KeywordToPassword.Keywords.empty()) << c.name;
    }
}

// The working copy applies the loading rules to a live record without a store in between.
TEST(SettingsPersistence, WorkingCopy) {
    SecuritySettings live = Changed().Security;
    // Leading spaces and tabs are stripped from the copy's passwords; the trailing space of "perm
    // " stays.
    live.Password = "  open";
    live.PermPassword = "\tperm ";
    const SecuritySettings copy = MakeSecurityWorkingCopy(live);
    SecuritySettings expected = live;
    expected.Password = "open";
    expected.PermPassword = "perm ";
    JobSettings a, b;
    a.Security = copy;
    b.Security = expected;
    EXPECT_EQ(StoredFields(a), StoredFields(b));
    // A fresh record's copy differs from it only by loading rules that keep its values.
    EXPECT_EQ(MakeSecurityWorkingCopy(SecuritySettings{}).CanExtractPages, true);
    EXPECT_EQ(MakeSecurityWorkingCopy(SecuritySettings{}).LastPageToSearch, 0);
}

TEST(SettingsPersistence, ClearSettings) {
    test::TempDir home;
    // HOME points at a temporary folder and XDG_CONFIG_HOME is unset, so default paths are derived
    // from HOME alone.
    EnvGuard home_env("HOME", home.path());
    EnvGuard config_env("XDG_CONFIG_HOME", std::nullopt);
    JobSettings live = Changed();
    // Resets every stored field and the keyword table, as a save and load of a fresh record would.
    ClearSettings(live);

    JobSettings expected; // the initial values, saved and loaded
    expected.SetDefaultPaths();
    EXPECT_EQ(StoredFields(live), StoredFields(expected));
    // The default output folder hangs below HOME and ends in a slash.
    EXPECT_EQ(live.OutputFolder, home.path() + "/Documents/Tessaril/");
    EXPECT_TRUE(live.KeywordToPassword.Keywords.empty());
}

TEST(SettingsPersistence, SettingsFiles) {
    test::TempDir dir;
    const std::string path = dir.file("job.tessaril");
    const JobSettings original = Changed();
    ASSERT_TRUE(SaveSettingsFile(original, path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A saved file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    JobSettings loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, path));
    EXPECT_EQ(StoredFields(loaded), StoredFields(original));

    // Replacing an existing, readable file also leaves it readable by its owner only.
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(SaveSettingsFile(JobSettings(), path));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    std::string error;
    // A missing parent folder fails the save, and the error carries the system's text for it.
    EXPECT_FALSE(SaveSettingsFile(original, dir.file("missing/job.tessaril"), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(SettingsPersistence, FilesThatAreNotStores) {
    test::TempDir dir;
    const JobSettings valid = Changed();
    ASSERT_TRUE(SaveSettingsFile(valid, dir.file("valid")));
    const std::string text = test::ReadFileBytes(dir.file("valid"));
    const struct {
        const char* name;
        std::optional<std::string> content; // nullopt: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"truncated", text.substr(0, text.size() / 2)},
        {"JSON array", "[" + text + "]"},
        {"not JSON", "Method=1\n"},
    };
    JobSettings start = Changed();
    // Method 7 sets `start` apart from Changed(), so a load that replaced the record with the
    // file's content would show.
    start.Method = 7;
    // The saved form compares the whole record, the dictionary part included, not just
    // StoredFields.
    const std::string unchanged = SavedJson(start);
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.content) {
            test::WriteFileBytes(path, *c.content);
        }
        JobSettings record = start;
        // Each failed load must return false and leave every field of the record as it was.
        EXPECT_FALSE(LoadSettingsFile(record, path)) << c.name;
        EXPECT_EQ(SavedJson(record), unchanged) << c.name << ": the record is unchanged";
    }
    JobSettings record = start;
    // A folder path fails like a bad file.
    EXPECT_FALSE(LoadSettingsFile(record, dir.path())) << "a folder";
}

// Why a file did not load: the system's text, or the JSON reader's with line and column.
TEST(SettingsPersistence, LoadFailuresSayWhy) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::optional<std::string> content; // nullopt: no file
        std::string error;
    } cases[] = {
        {"missing", std::nullopt, "No such file or directory"},
        {"syntax", "{\n  \"Method\": 1,\n}\n",
         "parse error at line 3, column 1: syntax error while parsing object key - unexpected "
         "'}'; expected string literal"},
        {"array", "[1]", "the file holds no JSON object"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.content) {
            test::WriteFileBytes(path, *c.content);
        }
        JobSettings record;
        SettingsFileProblems problems;
        // Each failure fills `problems.error` with the reason and returns false.
        EXPECT_FALSE(LoadSettingsFile(record, path, &problems)) << c.name;
        EXPECT_EQ(problems.error, c.error) << c.name;
    }
    SettingsFileProblems problems;
    JobSettings record;
    EXPECT_FALSE(LoadSettingsFile(record, dir.path(), &problems));
    EXPECT_EQ(problems.error, "it is a folder, not a file");
}

// The loading rule stays forgiving, but every key it did not use as written is named.
TEST(SettingsPersistence, KeysOfUnexpectedKindOrNameAreReported) {
    test::TempDir dir;
    const std::string path = dir.file("odd.tessaril");
    test::WriteFileBytes(path, R"({
    "Method": 0,
    "InputType": 1.5,
    "Colour": "blue",
    "Policy": {"HasPermissionPassword": "true", "KeyLength": 32.0,
               "Security": {"EncryptionMethod": "3", "ExtractionArea": {"Left": 72},
                            "FileMapping": {"NumItems": 2, "0": "a.pdf", "1": "pw", "x": 1},
                            "CanPrint": null}},
    "Password": {"Method": 3, "MinLength": [10]},
    "DictionaryPwd": {"Entries": {"0": {"word2": "k", "code2": "p"}}, "Name": 5},
    "SaveFile": 1
})");
    JobSettings record;
    SettingsFileProblems problems;
    ASSERT_TRUE(LoadSettingsFile(record, path, &problems)) << problems.error;
    // The text "3" is not read as a number, so EncryptionMethod keeps its default.
    EXPECT_EQ(record.Security.EncryptionMethod, 0) << "the loading rule is kept";
    // The text "true" is not read as a boolean.
    EXPECT_FALSE(record.HasPermissionPassword);
    const auto wrong = [](const char* key, const char* is, const char* belongs) {
        return "Settings key " + std::string(key) + " holds " + is + " where " + belongs +
               " belongs; the default is used instead.";
    };
    const auto dropped = [](const char* key) {
        return "Settings key " + std::string(key) +
               " holds a value that is no setting (null or a list); the default is used "
               "instead.";
    };
    // Null and list values are reported first, then the other problems in file order, each key
    // named by its dotted path. KeyLength 32.0 and the whole-number Left raise nothing, and
    // DictionaryPwd.Entries raises nothing either.
    EXPECT_EQ(
        problems.warnings,
        (std::vector<std::string>{
            dropped("Policy.Security.CanPrint"),
            dropped("Password.MinLength"),
            wrong("InputType", "a number that is not a whole number in range", "a whole number"),
            "Unknown settings key Colour is ignored.",
            wrong("Policy.HasPermissionPassword", "text", "true or false"),
            wrong("Policy.Security.EncryptionMethod", "text", "a whole number"),
            "Unknown settings key Policy.Security.FileMapping.x is ignored.",
            wrong("DictionaryPwd.Name", "a whole number", "text"),
            wrong("SaveFile", "a whole number", "true or false"),
        }));

    // A file as the program writes it has nothing to report.
    ASSERT_TRUE(SaveSettingsFile(Changed(), path));
    // Cleared so that only warnings from the next load are counted.
    problems = {};
    ASSERT_TRUE(LoadSettingsFile(record, path, &problems));
    EXPECT_EQ(problems.warnings, std::vector<std::string>{});
}

// Holds the process's file size limit low, so that a write fails part way (EFBIG) as it would on
// a full disk.
class FileSizeLimit {
public:
    // Takes the old limit first so the destructor can restore it. SIGXFSZ is ignored, so going
    // past the limit makes the write fail with EFBIG instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = m_old;
        // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the
        // soft limit again.
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    // Puts back the old limit and signal handler when the scope ends.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }

private:
    // The limits in force before construction, restored on destruction.
    rlimit m_old{};
    // The SIGXFSZ handler in force before construction, restored on destruction.
    void (*m_old_handler)(int) = nullptr;
};

TEST(SettingsPersistence, FailedSaveKeepsThePreviousFile) {
    test::TempDir dir;
    const std::string path = dir.file("job.tessaril");
    JobSettings previous;
    previous.OutputFolder = "/previous/";
    ASSERT_TRUE(SaveSettingsFile(previous, path));
    const std::string before = test::ReadFileBytes(path);

    JobSettings next = Changed();
    std::string error;
    {
        // Half the previous file's size is too small for Changed()'s larger content. The block
        // ends the limit before the reads and checks below.
        FileSizeLimit limit(before.size() / 2);
        EXPECT_FALSE(SaveSettingsFile(next, path, &error));
    }
    EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
    // The failed save leaves the old file byte for byte and leaves no partial or temporary file in
    // the folder.
    EXPECT_EQ(test::ReadFileBytes(path), before);
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"job.tessaril"});
    JobSettings loaded;
    ASSERT_TRUE(LoadSettingsFile(loaded, path));
    // The old file still loads, so a failed save loses nothing.
    EXPECT_EQ(loaded.OutputFolder, "/previous/");
}

// A settings file whose keyword table was stored under another key string loads every other
// setting and leaves only the table out (deciphered under the wrong key it would be noise), with
// a warning that names the variable. The program's own file keeps the table as it was stored
// through any number of starts and exits, so setting the variable later brings it back.
TEST(SettingsPersistence, KeywordTableUnderAnotherKeyString) {
    const struct Case {
        const char* name;
        std::optional<std::string> loaded_with;
        const char* reason;
    } cases[] = {
        {"variable unset now", std::nullopt,
         "the keyword-to-password table was stored under the key string of "
         "TESSARIL_KEYWORD_TABLE_KEY, which is not set; set TESSARIL_KEYWORD_TABLE_KEY to the "
         "key string it was stored with"},
        {"another key string now", "other key",
         "the keyword-to-password table was stored under another key string than "
         "TESSARIL_KEYWORD_TABLE_KEY gives; set TESSARIL_KEYWORD_TABLE_KEY to the key string it "
         "was stored with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir config;
        const EnvGuard env("XDG_CONFIG_HOME", config.path());
        // The program's own settings file lives under XDG_CONFIG_HOME.
        const std::string folder = config.path() + "/Quillmark/Tessaril";
        const std::string path = folder + "/Tessaril.cfs";
        JobSettings stored = Changed();
        stored.Method = KeywordTable;
        stored.KeywordToPassword.Keywords = {{u"503-24-1234", u"6142Tmob"}, {u"E00042", u"x"}};
        stored.KeywordToPassword.ExcludeWords = {{u"SSN", u"number"}};
        {
            const EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", "site key");
            // The key string is set only while saving, so the table is enciphered under "site
            // key".
            ASSERT_TRUE(SaveProgramSettings(stored));
        }
        const std::string written = test::ReadFileBytes(path);
        const std::string warning = "The keyword-to-password table is left out and every other "
                                    "setting is loaded (" +
                                    std::string(c.reason) + ").";
        // Now the variable is unset or gives another key string, depending on the case.
        const EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", c.loaded_with);

        JobSettings live;
        SettingsFileProblems problems;
        ASSERT_TRUE(LoadSettingsFile(live, path, &problems));
        EXPECT_EQ(problems.error, "");
        EXPECT_EQ(problems.keyword_table, warning);
        EXPECT_EQ(problems.warnings, std::vector<std::string>{warning});
        // Every stored field loads as a plain round trip of `stored` would give it; only the table
        // is missing.
        EXPECT_EQ(StoredFields(live), StoredFields(LoadedFrom(SavedJson(stored), JobSettings())));
        EXPECT_TRUE(live.KeywordToPassword.Keywords.empty());
        // The exclude words load even under the wrong key string.
        EXPECT_EQ(live.KeywordToPassword.ExcludeWords, stored.KeywordToPassword.ExcludeWords)
            << "not enciphered: still read";

        // The desktop program's start and exit, once as started, once with a setting changed:
        // the file is saved, its table as it was stored, and nothing is set aside.
        JobSettings started;
        SettingsFileProblems at_start;
        // Loading the program's file gives the same warning as loading the file by path.
        ASSERT_TRUE(LoadProgramSettings(started, &at_start));
        EXPECT_EQ(at_start.keyword_table, warning);
        ASSERT_TRUE(SaveProgramSettings(started));
        // Saving right after such a load writes back the exact bytes read, the unread table
        // included.
        EXPECT_EQ(test::ReadFileBytes(path), written);
        started.OutputFolder = "/elsewhere/";
        // Even with a changed setting, the save keeps the unread table rather than an empty one.
        ASSERT_TRUE(SaveProgramSettings(started));
        // No set-aside copy is made while the table was never replaced.
        EXPECT_EQ(test::ListFolder(folder), std::vector<std::string>{"Tessaril.cfs"});

        const EnvGuard right_key("TESSARIL_KEYWORD_TABLE_KEY", "site key");
        JobSettings restored;
        SettingsFileProblems restored_problems;
        // With the right key string the table comes back, and the setting changed while it was
        // unread persists.
        ASSERT_TRUE(LoadProgramSettings(restored, &restored_problems));
        EXPECT_EQ(restored_problems.keyword_table, "");
        EXPECT_EQ(restored.KeywordToPassword.Keywords, stored.KeywordToPassword.Keywords);
        EXPECT_EQ(restored.OutputFolder, "/elsewhere/");
    }
}

// A new table made while the stored one was left out is saved; the file that holds the stored
// one is kept beside it under the next free number rather than lost.
TEST(SettingsPersistence, NewKeywordTableKeepsTheUnreadOneAside) {
    test::TempDir config;
    const EnvGuard env("XDG_CONFIG_HOME", config.path());
    const std::string path = config.path() + "/Quillmark/Tessaril/Tessaril.cfs";
    JobSettings stored;
    stored.Method = KeywordTable;
    stored.KeywordToPassword.Keywords = {{u"503-24-1234", u"6142Tmob"}};
    {
        const EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", "site key");
        ASSERT_TRUE(SaveProgramSettings(stored));
    }
    const std::string written = test::ReadFileBytes(path);

    JobSettings live;
    // No key string is set, so the stored table is left out.
    ASSERT_TRUE(LoadProgramSettings(live));
    EXPECT_TRUE(live.KeywordToPassword.Keywords.empty());
    // Takes ".1" so that the set-aside must move on to the next free number.
    test::WriteFileBytes(path + ".1", "taken");
    live.KeywordToPassword.Keywords = {{u"E00042", u"new"}};
    // A new table replaces the unread one, so the old file is kept aside before the save.
    ASSERT_TRUE(SaveProgramSettings(live));
    // The set-aside holds exactly the bytes of the file with the stored table.
    EXPECT_EQ(test::ReadFileBytes(path + ".2"), written);
    // A taken number's file is left as it was.
    EXPECT_EQ(test::ReadFileBytes(path + ".1"), "taken");
    JobSettings next;
    ASSERT_TRUE(LoadProgramSettings(next));
    EXPECT_EQ(next.KeywordToPassword.Keywords, live.KeywordToPassword.Keywords);
    ASSERT_TRUE(SaveProgramSettings(next)); // a readable file is simply replaced
    // No table was left unread this time, so no new set-aside appears.
    EXPECT_FALSE(test::FileExists(path + ".3"));

    const EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", "site key");
    JobSettings restored;
    // The set-aside file still loads its table under the original key string.
    ASSERT_TRUE(LoadSettingsFile(restored, path + ".2"));
    EXPECT_EQ(restored.KeywordToPassword.Keywords, stored.KeywordToPassword.Keywords);
}

TEST(SettingsPersistence, ProgramSettingsFile) {
    test::TempDir config;
    {
        EnvGuard env("XDG_CONFIG_HOME", config.path());
        const std::string path = config.path() + "/Quillmark/Tessaril/Tessaril.cfs";
        // The path is built from XDG_CONFIG_HOME.
        EXPECT_EQ(ProgramSettingsPath(), path);

        JobSettings live;
        // A missing file makes the load return false, yet the folder for it is made and the record
        // keeps its initial values.
        EXPECT_FALSE(LoadProgramSettings(live)) << "no file yet";
        EXPECT_TRUE(test::FileExists(config.path() + "/Quillmark/Tessaril")) << "folder made";
        EXPECT_EQ(StoredFields(live), StoredFields(JobSettings())) << "initial values stay";

        live.Method = KeywordTable;
        live.OutputFolder = "/o/";
        ASSERT_TRUE(SaveProgramSettings(live));
        JobSettings next;
        ASSERT_TRUE(LoadProgramSettings(next));
        EXPECT_EQ(StoredFields(next), StoredFields(live));

        test::WriteFileBytes(path, "{ damaged");
        JobSettings after_damage;
        // A damaged file fails to load and leaves the record as it was.
        EXPECT_FALSE(LoadProgramSettings(after_damage));
        EXPECT_EQ(StoredFields(after_damage), StoredFields(JobSettings()));
    }
    EnvGuard no_config("XDG_CONFIG_HOME", std::nullopt);
    EnvGuard no_home("HOME", std::nullopt);
    // With neither XDG_CONFIG_HOME nor HOME set there is no path, so loading and saving both fail.
    EXPECT_EQ(ProgramSettingsPath(), "");
    JobSettings live;
    EXPECT_FALSE(LoadProgramSettings(live));
    EXPECT_FALSE(SaveProgramSettings(live));
}

} // namespace
} // namespace tessaril
