// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Saving the job settings into a key/value store and loading them back, settings files, the
// per-document working copy of the security settings, and the program's own settings file.
//
// The key tree (top level, in the order written): AlwaysLoadKeywordToPasswordTableFromCSV,
// KeywordToPasswordCSVFile, InputType, Method, Policy {HasOpenPassword, HasPermissionPassword,
// KeyLength, Security {...}}, Password {Method, Pattern, MinLength, MaxLength, AvoidLookAlikes},
// PasswordFile, OutputFolder, LastInputFolder, InsertBefore, AppendAfter, UseSubFolders, SaveFile,
// DoNotOverwrite, AppendPasswords, SaveLinearized, DictionaryPwd {keyword table}.
//
// Loading is forgiving: a missing key, or one of another kind, takes its documented default,
// and those defaults are not always a fresh record's (Method 0, Pattern "CCAAAAAAAA",
// CanExtractPages false, LastPageToSearch -1). Unknown keys are ignored.

#include "core/settings/JobSettings.h"
#include "host/HostStore.h"
#include "util/FileIo.h"

#include <string>
#include <vector>

namespace tessaril {

// Writes every key of `settings` (defaults included) into `store`, which the caller gives empty.
// Returns true. Does not throw (but bad_alloc).
bool SaveSettings(const JobSettings& settings, HostStore& store);

// Loads `settings` from `store`, key by key with the defaults for missing keys. Empties the
// keyword table first. Returns true. Does not throw (but bad_alloc).
bool LoadSettings(JobSettings& settings, const HostStore& store);

// The `Security` group alone: `store` is emptied first, then every key is written.
// Does not throw (but bad_alloc).
void SaveSecuritySettings(const SecuritySettings& security, HostStore& store);

// Loads the `Security` group from `store`. Leading white space of Password and PermPassword is
// removed; the search area passes through single precision. Does not throw (but bad_alloc).
void LoadSecuritySettings(SecuritySettings& security, const HostStore& store);

// Saves `settings` into a settings file at `path`, replacing any file there in one step (a
// failed save leaves the previous file as it was); the file is created with mode 0600 because it
// holds passwords. False when the file cannot be written; then `error`, when given, receives
// why. Does not throw (but bad_alloc).
bool SaveSettingsFile(const JobSettings& settings, const std::string& path,
                      std::string* error = nullptr, FileIo& io = SystemFileIo());

// What loading a settings file found wrong with it.
struct SettingsFileProblems {
    // Why the file did not load (the system's text, or the JSON reader's message with line and
    // column); empty when it loaded.
    std::string error;
    // One message per key whose value is of an unexpected kind (it loads as its default) or
    // whose name the key tree does not know (it is ignored), in file order; last, the message of
    // `keyword_table` when there is one.
    std::vector<std::string> warnings;
    // Why the keyword table was left out: it was stored under another key string than
    // TESSARIL_KEYWORD_TABLE_KEY gives (KeywordTableKeyProblem). Empty when it loaded.
    std::string keyword_table;
};

// Loads `settings` from the settings file at `path`. False, with `settings` unchanged, when the
// file is missing, unreadable or not a store; `problems`, when given, gets why, or the keys not
// used as written. A keyword table stored under another key string is left out (the table loads
// empty, every other setting as stored) and said in `problems`.
bool LoadSettingsFile(JobSettings& settings, const std::string& path,
                      SettingsFileProblems* problems = nullptr);

// The keys of `store` (as read from a settings file) that loading does not use as written: one
// message per value of an unexpected kind and per unknown key. The loading rule stays forgiving
// (older files rely on it); this says where it was forgiving. Does not throw (but bad_alloc).
std::vector<std::string> CheckSettingsKeys(const HostStore& store);

// Resets the live record to the initial values through a store, so the loading rules apply
// (and the keyword table is emptied), then sets the default paths. Does not throw (but bad_alloc).
void ClearSettings(JobSettings& settings);

// The working copy of the security settings that securing one document starts from: `live`
// saved into a fresh store and loaded back into a fresh record, so the loading rules apply
// (leading white space of the passwords gone, the area through single precision). The caller
// sets PasswordProtect and the document's passwords. Does not throw (but bad_alloc).
SecuritySettings MakeSecurityWorkingCopy(const SecuritySettings& live);

// The program's own settings file: ConfigFolder() + "/Quillmark/Tessaril/Tessaril.cfs". Empty
// when there is no configuration folder (neither XDG_CONFIG_HOME nor HOME). Does not throw.
std::string ProgramSettingsPath();

// At start: creates the folder of the program's settings file and loads `settings` from it.
// False, with `settings` unchanged (the initial values), when there is no such file or it cannot
// be loaded; `problems` as for LoadSettingsFile. Does not throw (but bad_alloc).
bool LoadProgramSettings(JobSettings& settings, SettingsFileProblems* problems = nullptr);

// At exit: saves `settings` to the program's settings file. A keyword table in the file that was
// stored under another key string (left out at start) is written back as it was stored while
// `settings` holds no keywords; when a new table was made since, the old file is kept beside the
// new one as Tessaril.cfs.1, .2, ... Whether it was saved; hosts don't report.
bool SaveProgramSettings(const JobSettings& settings, FileIo& io = SystemFileIo());

} // namespace tessaril
