// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Everything that decides how a batch is secured. The state of a running batch lives in its
// BatchContext; the settings are only read while it runs.

#include "core/settings/SecuritySettings.h"
#include "passwords/GeneratorSettings.h"
#include "search/KeywordToPasswordTable.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace tessaril {

// Where the commands take the input from (JobSettings::InputType).
enum InputTypeValue : int {
    IndividualFiles = 0,
    Folder = 1,
    CurrentDocument = 2,
};
inline constexpr const char* kInputTypeMeanings[] = {"individual files", "folder",
                                                     "current document"};
inline constexpr const char* kInputTypeNames[] = {"IndividualFiles", "Folder", "CurrentDocument"};
inline constexpr SettingChoices kInputTypeChoices{IndividualFiles, kInputTypeMeanings,
                                                  kInputTypeNames};
static_assert(std::size(kInputTypeNames) == std::size(kInputTypeMeanings));
static_assert(kInputTypeChoices.Last() == CurrentDocument);

// How each document's passwords are obtained (JobSettings::Method).
enum PasswordMethod : int {
    AutoGenerate = 0,
    FilenameTable = 1,
    TextSearch = 2,
    KeywordTable = 3,
};
inline constexpr const char* kPasswordMethodMeanings[] = {"generate", "filename table",
                                                          "text search", "keyword table"};
inline constexpr const char* kPasswordMethodNames[] = {"AutoGenerate", "FilenameTable",
                                                       "TextSearch", "KeywordTable"};
inline constexpr SettingChoices kPasswordMethodChoices{AutoGenerate, kPasswordMethodMeanings,
                                                       kPasswordMethodNames};
static_assert(std::size(kPasswordMethodNames) == std::size(kPasswordMethodMeanings));
static_assert(kPasswordMethodChoices.Last() == KeywordTable);

class JobSettings {
public:
    JobSettings();
    ~JobSettings();
    // Copies the settings.
    JobSettings(const JobSettings& other);
    JobSettings& operator=(const JobSettings& other);

    int InputType = Folder;
    int Method = FilenameTable;
    bool HasOpenPassword = true;
    bool HasPermissionPassword = false;
    SecuritySettings Security;
    int KeyLength = 16; // stored and loaded only
    GeneratorSettings Generator;
    std::string PasswordFile;
    std::string OutputFolder;
    bool SaveFile = true;
    bool DoNotOverwrite = true;
    bool AppendPasswords = true;
    bool SaveLinearized = false;
    std::string InsertBefore;
    std::string AppendAfter;
    std::string LastInputFolder;
    KeywordToPasswordTable KeywordToPassword;
    bool AlwaysLoadKeywordToPasswordTableFromCSV = false;
    std::u16string KeywordToPasswordCSVFile;
    bool UseSubFolders = false;

    // The settings file the job was loaded from, if any (set by whoever loads it): no output
    // of the batch may replace it.
    std::string SourceFile;

    // Sets the generator to letters and digits, pattern "CA9SCC9N", lengths 10 to 14.
    void ResetGenerator();

    // One line naming the password method, for the processing log. Does not throw.
    std::string DescribeMethod() const;

    // Fills the empty ones of the two paths: an empty OutputFolder becomes the documents folder
    // + "/Tessaril/", an empty PasswordFile becomes "Passwords.csv" in OutputFolder. A path the
    // user set is never replaced. Returns EnsureParentFolder(PasswordFile).
    bool SetDefaultPaths();
};

} // namespace tessaril
