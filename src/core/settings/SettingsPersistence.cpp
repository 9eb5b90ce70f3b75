// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/SettingsPersistence.h"

#include "KeywordTableStorage.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "host/HostFolders.h"
#include "util/AtomicFile.h"
#include "util/TextConv.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace tessaril {

namespace {

// The search area is kept in 16.16 fixed point but stored in points as a single-precision
// number, the way the host converts it.
double FixedToStored(Fixed value) {
    return static_cast<float>(value) / 65536.0f;
}

Fixed StoredToFixed(double stored) {
    const double scaled = std::round(static_cast<double>(static_cast<float>(stored)) * 65536.0);
    // Out of range (or not a number at all): the undefined value, which means the whole page,
    // rather than a wrapped-around rectangle somewhere else on it.
    if (!std::isfinite(scaled) || scaled < std::numeric_limits<Fixed>::min() ||
        scaled > std::numeric_limits<Fixed>::max()) {
        return kFixedUndefinedLow;
    }
    return static_cast<Fixed>(scaled);
}

std::string WithoutLeadingSpace(std::string text) {
    text.erase(0, text.find_first_not_of(" \t\n\v\f\r"));
    return text;
}

// A pair-list key: "0", "1", "2", ... exactly as they are written (no sign, no leading zero).
bool ParseIndex(const std::string& key, std::int64_t& index) {
    if (key.empty() || key.size() > 18 || (key.size() > 1 && key.front() == '0')) {
        return false;
    }
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
    return ec == std::errc() && end == key.data() + key.size() && index >= 0;
}

void SavePairList(const std::map<std::string, std::string>& table, HostStore& store) {
    store.PutInt("NumItems", static_cast<std::int32_t>(table.size() * 2));
    std::size_t i = 0;
    for (const auto& [name, password] : table) {
        store.PutText(std::to_string(i++), name);
        store.PutText(std::to_string(i++), password);
    }
}

// Reads pairs (text under i, text under i + 1) for i = 0, 2, 4, ... below NumItems, a missing
// text reading as empty. Only the pairs that have a key are visited: every other pair is an
// empty name with an empty password, and a damaged NumItems of two billion must not mean two
// billion look-ups.
std::map<std::string, std::string> LoadPairList(const HostStore& store) {
    std::map<std::string, std::string> table;
    const std::int64_t num_items = store.GetInt("NumItems", 0);
    std::set<std::int64_t> pairs; // even index of every pair with at least one key
    for (const std::string& key : store.Keys()) {
        std::int64_t index = 0;
        if (ParseIndex(key, index) && index - index % 2 < num_items) {
            pairs.insert(index - index % 2);
        }
    }
    std::int64_t previous = -2;
    for (const std::int64_t i : pairs) {
        if (i - previous > 2) {
            table[""] = ""; // the pairs in between have no keys
        }
        table[store.GetText(std::to_string(i), "")] = store.GetText(std::to_string(i + 1), "");
        previous = i;
    }
    if (num_items > previous + 2) {
        table[""] = "";
    }
    return table;
}

// The warning of a settings file whose keyword table was stored under another key string.
std::string KeywordTableLeftOut(const std::string& problem) {
    return fmt::format("The keyword-to-password table is left out and every other setting is "
                       "loaded ({}).",
                       problem);
}

void LoadPolicy(JobSettings& settings, const HostStore* policy) {
    if (!policy) {
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        return;
    }
    settings.HasOpenPassword = policy->GetBool("HasOpenPassword", true);
    settings.HasPermissionPassword = policy->GetBool("HasPermissionPassword", false);
    settings.KeyLength = std::max(policy->GetInt("KeyLength", 16), 16);
    if (const HostStore* security = policy->FindStore("Security")) {
        LoadSecuritySettings(settings.Security, *security);
    }
}

void LoadGenerator(JobSettings& settings, const HostStore* password) {
    if (!password) {
        settings.ResetGenerator();
        return;
    }
    settings.Generator.Method = password->GetInt("Method", 0);
    settings.Generator.Pattern = password->GetText("Pattern", "CCAAAAAAAA");
    settings.Generator.MinLength = password->GetInt("MinLength", 10);
    settings.Generator.MaxLength = password->GetInt("MaxLength", 14);
    // Files written before the option existed lack the key: they keep every character.
    settings.Generator.AvoidLookAlikes = password->GetBool("AvoidLookAlikes", false);
}

} // namespace

void SaveSecuritySettings(const SecuritySettings& s, HostStore& store) {
    store.Clear();
    store.PutBool("CanExtractPages", s.CanExtractPages);
    store.PutBool("PasswordProtect", s.PasswordProtect);
    store.PutBool("CanCopy", s.CanCopy);
    store.PutBool("CanEdit", s.CanEdit);
    store.PutBool("CanEditNotes", s.CanEditNotes);
    store.PutBool("CanPrint", s.CanPrint);
    store.PutBool("HiResPrinting", s.HiResPrinting);
    store.PutBool("CanFillForms", s.CanFillForms);
    store.PutBool("CanAssemble", s.CanAssemble);
    store.PutBool("CanCreateTemplates", s.CanCreateTemplates);
    store.PutBool("AllowAll", s.AllowAll);
    store.PutText("Password", s.Password);
    store.PutText("PermPassword", s.PermPassword);
    store.PutBool("UseDataSourceForOpenPassword", s.UseDataSourceForOpenPassword);
    store.PutBool("UseDataSourceForPermissionsPassword", s.UseDataSourceForPermissionsPassword);
    store.PutText("PasswordField", s.PasswordField);
    store.PutText("PermPasswordField", s.PermPasswordField);
    store.PutBool("SearchForPassword", s.SearchForPassword);
    store.PutText("SearchRegex", s.SearchRegex);
    store.PutText("SearchRegexFormat", s.SearchRegexFormat);
    store.PutBool("ExtractPasswordFromPage", s.ExtractPasswordFromPage);
    HostStore& area = store.PutStore("ExtractionArea", HostStore());
    area.PutDouble("Left", FixedToStored(s.ExtractionArea.left));
    area.PutDouble("Right", FixedToStored(s.ExtractionArea.right));
    area.PutDouble("Top", FixedToStored(s.ExtractionArea.top));
    area.PutDouble("Bottom", FixedToStored(s.ExtractionArea.bottom));
    store.PutBool("UseFileMapping", s.UseFileMapping);
    SavePairList(s.FileMapping, store.PutStore("FileMapping", HostStore()));
    store.PutInt("FirstPageToSearch", s.FirstPageToSearch);
    store.PutInt("LastPageToSearch", s.LastPageToSearch);
    store.PutInt("EncryptionMethod", s.EncryptionMethod);
}

void LoadSecuritySettings(SecuritySettings& s, const HostStore& store) {
    s.CanExtractPages = store.GetBool("CanExtractPages", false);
    s.PasswordProtect = store.GetBool("PasswordProtect", false);
    s.CanCopy = store.GetBool("CanCopy", true);
    s.CanEdit = store.GetBool("CanEdit", true);
    s.CanEditNotes = store.GetBool("CanEditNotes", true);
    s.CanPrint = store.GetBool("CanPrint", true);
    s.HiResPrinting = store.GetBool("HiResPrinting", true);
    s.CanFillForms = store.GetBool("CanFillForms", true);
    s.CanAssemble = store.GetBool("CanAssemble", true);
    s.CanCreateTemplates = store.GetBool("CanCreateTemplates", true);
    s.AllowAll = store.GetBool("AllowAll", false);
    s.Password = WithoutLeadingSpace(store.GetText("Password", ""));
    s.PermPassword = WithoutLeadingSpace(store.GetText("PermPassword", ""));
    s.UseDataSourceForOpenPassword = store.GetBool("UseDataSourceForOpenPassword", false);
    s.UseDataSourceForPermissionsPassword =
        store.GetBool("UseDataSourceForPermissionsPassword", false);
    s.PasswordField = store.GetText("PasswordField", "");
    s.PermPasswordField = store.GetText("PermPasswordField", "");
    s.SearchForPassword = store.GetBool("SearchForPassword", false);
    s.SearchRegex = store.GetText("SearchRegex", "");
    s.SearchRegexFormat = store.GetText("SearchRegexFormat", "");
    s.ExtractPasswordFromPage = store.GetBool("ExtractPasswordFromPage", false);
    if (const HostStore* area = store.FindStore("ExtractionArea")) {
        s.ExtractionArea.left = StoredToFixed(area->GetDouble("Left", 0.0));
        s.ExtractionArea.right = StoredToFixed(area->GetDouble("Right", 0.0));
        s.ExtractionArea.top = StoredToFixed(area->GetDouble("Top", 0.0));
        s.ExtractionArea.bottom = StoredToFixed(area->GetDouble("Bottom", 0.0));
    }
    s.UseFileMapping = store.GetBool("UseFileMapping", false);
    if (const HostStore* mapping = store.FindStore("FileMapping")) {
        s.FileMapping = LoadPairList(*mapping);
    } else {
        s.FileMapping.clear();
    }
    s.FirstPageToSearch = store.GetInt("FirstPageToSearch", 0);
    s.LastPageToSearch = store.GetInt("LastPageToSearch", -1);
    s.EncryptionMethod = store.GetInt("EncryptionMethod", 0);
}

bool SaveSettings(const JobSettings& settings, HostStore& store) {
    store.PutBool("AlwaysLoadKeywordToPasswordTableFromCSV",
                  settings.AlwaysLoadKeywordToPasswordTableFromCSV);
    store.PutText("KeywordToPasswordCSVFile", Utf16ToUtf8(settings.KeywordToPasswordCSVFile));
    store.PutInt("InputType", settings.InputType);
    store.PutInt("Method", settings.Method);
    HostStore& policy = store.PutStore("Policy", HostStore());
    policy.PutBool("HasOpenPassword", settings.HasOpenPassword);
    policy.PutBool("HasPermissionPassword", settings.HasPermissionPassword);
    policy.PutInt("KeyLength", settings.KeyLength);
    SaveSecuritySettings(settings.Security, policy.PutStore("Security", HostStore()));
    HostStore& password = store.PutStore("Password", HostStore());
    password.PutInt("Method", settings.Generator.Method);
    password.PutText("Pattern", settings.Generator.Pattern);
    password.PutInt("MinLength", settings.Generator.MinLength);
    password.PutInt("MaxLength", settings.Generator.MaxLength);
    password.PutBool("AvoidLookAlikes", settings.Generator.AvoidLookAlikes);
    store.PutText("PasswordFile", settings.PasswordFile);
    store.PutText("OutputFolder", settings.OutputFolder);
    store.PutText("LastInputFolder", settings.LastInputFolder);
    store.PutText("InsertBefore", settings.InsertBefore);
    store.PutText("AppendAfter", settings.AppendAfter);
    store.PutBool("UseSubFolders", settings.UseSubFolders);
    store.PutBool("SaveFile", settings.SaveFile);
    store.PutBool("DoNotOverwrite", settings.DoNotOverwrite);
    store.PutBool("AppendPasswords", settings.AppendPasswords);
    store.PutBool("SaveLinearized", settings.SaveLinearized);
    HostStore keywords;
    SaveKeywordTable(keywords, settings, /*encrypt=*/true);
    store.PutStore("DictionaryPwd", std::move(keywords));
    return true;
}

namespace {

// LoadSettings; given `taken` (the same store), the keyword table's entries are taken out of it
// as they are read (TakeKeywordTable).
bool ReadSettings(JobSettings& settings, const HostStore& store, HostStore* taken) {
    settings.InputType = store.GetInt("InputType", 1);
    settings.Method = store.GetInt("Method", 0);
    settings.KeywordToPassword.Keywords.clear();
    if (const HostStore* keywords = store.FindStore("DictionaryPwd")) {
        if (taken) {
            TakeKeywordTable(*taken->FindStore("DictionaryPwd"), settings);
        } else {
            LoadKeywordTable(*keywords, settings);
        }
    }
    LoadPolicy(settings, store.FindStore("Policy"));
    LoadGenerator(settings, store.FindStore("Password"));
    settings.PasswordFile = store.GetText("PasswordFile", "");
    settings.OutputFolder = store.GetText("OutputFolder", "");
    settings.LastInputFolder = store.GetText("LastInputFolder", "");
    settings.InsertBefore = store.GetText("InsertBefore", "");
    settings.AppendAfter = store.GetText("AppendAfter", "");
    settings.UseSubFolders = store.GetBool("UseSubFolders", false);
    settings.SaveFile = store.GetBool("SaveFile", true);
    settings.DoNotOverwrite = store.GetBool("DoNotOverwrite", true);
    settings.AppendPasswords = store.GetBool("AppendPasswords", true);
    settings.SaveLinearized = store.GetBool("SaveLinearized", false);
    settings.AlwaysLoadKeywordToPasswordTableFromCSV =
        store.GetBool("AlwaysLoadKeywordToPasswordTableFromCSV", false);
    settings.KeywordToPasswordCSVFile = Utf8ToUtf16(store.GetText("KeywordToPasswordCSVFile", ""));
    return true;
}

} // namespace

bool LoadSettings(JobSettings& settings, const HostStore& store) {
    return ReadSettings(settings, store, nullptr);
}

namespace {

// Writes `settings` to the file `path` whole or not at all, with `kept_keywords` in place of
// the keyword table when given (a stored table that could not be read, written back as it is).
bool WriteSettingsFile(const JobSettings& settings, const std::string& path, std::string* error,
                       FileIo& io, HostStore* kept_keywords = nullptr) {
    HostStore store;
    SaveSettings(settings, store);
    if (kept_keywords) {
        store.PutStore("DictionaryPwd", std::move(*kept_keywords));
    }
    try {
        store.WriteFile(path, io);
        return true;
    } catch (const HostError& e) {
        if (error) {
            *error = e.what();
        }
        return false;
    }
}

} // namespace

bool SaveSettingsFile(const JobSettings& settings, const std::string& path, std::string* error,
                      FileIo& io) {
    return WriteSettingsFile(settings, path, error, io);
}

bool LoadSettingsFile(JobSettings& settings, const std::string& path,
                      SettingsFileProblems* problems) {
    HostStore::ReadProblems read;
    std::optional<HostStore> store = HostStore::ReadFile(path, &read);
    if (!store) {
        if (problems) {
            problems->error = read.error;
        }
        return false;
    }
    if (problems) {
        for (const std::string& key : read.dropped) {
            problems->warnings.push_back(fmt::format(
                "Settings key {} holds a value that is no setting (null or a list); the "
                "default is used instead.",
                key));
        }
        std::vector<std::string> checked = CheckSettingsKeys(*store);
        problems->warnings.insert(problems->warnings.end(), checked.begin(), checked.end());
    }
    // A table under another key string would load as noise (every document would fail), so it
    // stays out; it says nothing about the other settings, which load as they are.
    if (const HostStore* keywords = store->FindStore("DictionaryPwd"); keywords && problems) {
        if (const std::string problem = KeywordTableKeyProblem(*keywords); !problem.empty()) {
            problems->keyword_table = KeywordTableLeftOut(problem);
            problems->warnings.push_back(problems->keyword_table);
        }
    }
    // The store goes when the settings are loaded: a large keyword table leaves it as it goes
    // into the settings.
    return ReadSettings(settings, *store, &*store);
}

namespace {

const char* KindWords(HostStore::Kind kind) {
    switch (kind) {
    case HostStore::Kind::Bool:
        return "true or false";
    case HostStore::Kind::Int:
        return "a whole number";
    case HostStore::Kind::Double:
        return "a number";
    case HostStore::Kind::Text:
        return "text";
    case HostStore::Kind::Store:
        return "a group of settings";
    }
    return "a value";
}

// True when loading reads the value under `key` of `file` as written for the expected kind.
bool Serves(const HostStore& file, const std::string& key, HostStore::Kind expected) {
    const HostStore::Kind kind = *file.KindOf(key);
    if (kind == expected) {
        return true;
    }
    if (expected == HostStore::Kind::Double) {
        return kind == HostStore::Kind::Int;
    }
    if (expected == HostStore::Kind::Int && kind == HostStore::Kind::Double) {
        // The int getter takes a whole number in range: compare with a fallback it cannot give.
        return file.GetInt(key, 0) != 0 || file.GetInt(key, 1) != 1;
    }
    return false;
}

// A numbered pair list (FileMapping, ExcludeWords): NumItems and texts under "0", "1", ...
bool IsPairList(const std::string& dotted) {
    return dotted == "Policy.Security.FileMapping" || dotted == "DictionaryPwd.ExcludeWords";
}

void CheckKeys(const HostStore& file, const HostStore& expected, const std::string& prefix,
               std::vector<std::string>& warnings) {
    const std::string group = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
    for (const std::string& key : file.Keys()) {
        const std::string dotted = prefix + key;
        std::optional<HostStore::Kind> want = expected.KindOf(key);
        if (!want && IsPairList(group)) {
            std::int64_t index = 0;
            if (ParseIndex(key, index)) {
                want = HostStore::Kind::Text;
            }
        }
        if (!want) {
            warnings.push_back(fmt::format("Unknown settings key {} is ignored.", dotted));
            continue;
        }
        const HostStore::Kind kind = *file.KindOf(key);
        if (!Serves(file, key, *want)) {
            warnings.push_back(fmt::format(
                "Settings key {} holds {} where {} belongs; the default is used instead.", dotted,
                // A number read as a double where a whole number belongs has a fraction or is
                // beyond the range of one.
                kind == HostStore::Kind::Double ? "a number that is not a whole number in range"
                                                : KindWords(kind),
                KindWords(*want)));
            continue;
        }
        // The keyword entries are enciphered pairs in forms of their own, read by the keyword
        // table storage; the rest of the tree is checked key by key.
        if (kind == HostStore::Kind::Store && dotted != "DictionaryPwd.Entries") {
            CheckKeys(*file.FindStore(key), *expected.FindStore(key), dotted + ".", warnings);
        }
    }
}

} // namespace

std::vector<std::string> CheckSettingsKeys(const HostStore& store) {
    HostStore expected;
    SaveSettings(JobSettings(), expected);
    std::vector<std::string> warnings;
    CheckKeys(store, expected, "", warnings);
    return warnings;
}

void ClearSettings(JobSettings& settings) {
    HostStore store;
    SaveSettings(JobSettings(), store);
    LoadSettings(settings, store);
    settings.SetDefaultPaths();
}

SecuritySettings MakeSecurityWorkingCopy(const SecuritySettings& live) {
    HostStore store;
    SaveSecuritySettings(live, store);
    SecuritySettings copy;
    LoadSecuritySettings(copy, store);
    return copy;
}

std::string ProgramSettingsPath() {
    const std::string config = ConfigFolder();
    return config.empty() ? std::string() : config + "/Quillmark/Tessaril/Tessaril.cfs";
}

bool LoadProgramSettings(JobSettings& settings, SettingsFileProblems* problems) {
    const std::string path = ProgramSettingsPath();
    if (path.empty()) {
        return false;
    }
    EnsureParentFolder(path);
    return LoadSettingsFile(settings, path, problems);
}

bool SaveProgramSettings(const JobSettings& settings, FileIo& io) {
    const std::string path = ProgramSettingsPath();
    // The folder was made at start, but it may have gone since.
    if (path.empty() || !EnsureParentFolder(path)) {
        return false;
    }
    // The folder is the program's own: what a killed save left there goes.
    RemoveStaleTemporaryFiles(io, FolderOf(path));
    // A keyword table stored under another key string was left out at start. Unless a new table
    // has been made since, the one on disk is written back as it is stored; otherwise the file
    // that holds it is kept beside the new one (Tessaril.cfs.1, ...). Either way nothing is lost.
    if (std::optional<HostStore> old = HostStore::ReadFile(path)) {
        HostStore* keywords = old->FindStore("DictionaryPwd");
        if (keywords && !KeywordTableKeyProblem(*keywords).empty()) {
            if (settings.KeywordToPassword.Keywords.empty()) {
                return WriteSettingsFile(settings, path, nullptr, io, keywords);
            }
            std::string aside;
            for (int n = 1; aside.empty() || HostFileSystem::Exists(aside); ++n) {
                aside = fmt::format("{}.{}", path, n);
            }
            if (std::rename(path.c_str(), aside.c_str()) != 0) {
                return false;
            }
        }
    }
    return SaveSettingsFile(settings, path, nullptr, io);
}

} // namespace tessaril
