// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril settings: make, show and change settings files without the desktop program.
// Each action is one row of kActions below and one Setup function; adding an action (an import,
// say) is a new row and a new function.

#include "Commands.h"
#include "core/job/ExitCodes.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "core/settings/ValidateSettings.h"
#include "passwords/FileTable.h"
#include "passwords/PasswordGenerator.h"
#include "util/CTextFileRead.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace tessaril::cli {

namespace {

// The settings of `path` loaded into `settings` for a command that saves them back; prints the
// reason and gives false when the file cannot be loaded, or when its keyword table was left out
// (stored under another key string): saved back, the file would lose it.
bool LoadForChange(JobSettings& settings, const std::string& path) {
    SettingsFileProblems problems;
    const bool loaded = LoadSettingsFile(settings, path, &problems);
    ReportSettingsFileProblems(path, problems);
    if (loaded && !problems.keyword_table.empty()) {
        fmt::print(stderr,
                   "Nothing was changed in {}: saving it without its keyword-to-password table "
                   "would lose the table.\n",
                   path);
        return false;
    }
    return loaded;
}

// The settings in `path` as a batch would use them after loading: loaded into a fresh record and
// saved into a store again, so every key is there, in the order of the key tree. Prints the
// reason and gives nothing when the file cannot be loaded (or, `for_change`, not be saved back
// whole: LoadForChange).
std::optional<HostStore> LoadAsUsed(const std::string& path, bool for_change = false) {
    JobSettings settings;
    if (!(for_change ? LoadForChange(settings, path) : LoadCommandSettings(settings, path))) {
        return std::nullopt;
    }
    HostStore store;
    SaveSettings(settings, store);
    return store;
}

// One line of standard input, the value for `key` of a KEY=- assignment: asked for and read
// without echo on a terminal, so a password never shows on the screen or in the process list.
// Nothing at the end of the input.
std::optional<std::string> ReadValueFromInput(const std::string& key) {
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        fmt::print(stderr, "Value for {} (not shown): ", key);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!got && line.empty()) {
        return std::nullopt;
    }
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    return line;
}

int Save(const JobSettings& settings, const std::string& path) {
    std::string error;
    if (!SaveSettingsFile(settings, path, &error)) {
        fmt::print(stderr, "Can't save settings to a file: {} ({})\n", path, error);
        return kExitFailed;
    }
    return kExitOk;
}

// Keys whose values are passwords: shown only on request.
bool IsSecretKey(const std::string& dotted) {
    if (dotted == "Policy.Security.Password" || dotted == "Policy.Security.PermPassword") {
        return true;
    }
    const std::string mapping = "Policy.Security.FileMapping.";
    if (dotted.rfind(mapping, 0) == 0) {
        const std::string index = dotted.substr(mapping.size());
        return !index.empty() && index.find_first_not_of("0123456789") == std::string::npos &&
               (index.back() - '0') % 2 == 1; // odd keys hold the passwords
    }
    const std::string keywords = "DictionaryPwd.Entries.";
    return dotted.rfind(keywords, 0) == 0 &&
           (dotted.ends_with(".code2") || dotted.ends_with(".code"));
}

std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string FormatDouble(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0"; // a double always shows it is one
    }
    return text;
}

// Settings whose numbers stand for a choice: any other number would be stored and then act as
// something the user did not choose (an unknown encryption method means the default one).
struct Choice {
    const char* key;
    const SettingChoices& choices;
};
constexpr Choice kChoices[] = {
    {"InputType", kInputTypeChoices},
    {"Method", kPasswordMethodChoices},
    {"Password.Method", kGeneratorTypeChoices},
    {"Policy.Security.EncryptionMethod", kEncryptionMethodChoices},
};

// The choices of the setting at `dotted`, or null when its number is not a choice.
const SettingChoices* ChoicesOf(const std::string& dotted) {
    for (const Choice& choice : kChoices) {
        if (dotted == choice.key) {
            return &choice.choices;
        }
    }
    return nullptr;
}

// Whole-number settings with a range of their own, for the message of a value that is not one.
struct IntRange {
    const char* key;
    int lowest;
    int highest;
};
constexpr IntRange kIntRanges[] = {
    {"Password.MinLength", kShortestPassword, kLongestPassword},
    {"Password.MaxLength", kShortestPassword, kLongestPassword},
};

// Tables (groups of numbered items with a NumItems count) longer than this many rows are
// summarised by `settings show` unless it is given --full: the count and the first rows.
constexpr std::size_t kLongestTableShown = 20;
constexpr std::size_t kSummaryRows = 10;

bool IsItemNumber(const std::string& key) {
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

// Prints the settings of `store`, each key after `prefix`; of a table, only the items numbered
// below `item_limit`.
void PrintStore(const HostStore& store, const std::string& prefix, bool show_secrets, bool full,
                std::size_t item_limit = std::numeric_limits<std::size_t>::max()) {
    for (const std::string& key : store.Keys()) {
        const std::string dotted = prefix + key;
        if (IsItemNumber(key) && (key.size() > 9 || std::stoul(key) >= item_limit)) {
            continue;
        }
        std::string value;
        switch (*store.KindOf(key)) {
        case HostStore::Kind::Store:
            if (dotted == "DictionaryPwd.Entries") {
                // Enciphered texts, one pair per keyword: nothing a person can read, and
                // thousands of lines for a large table. The count is printed at the end.
                fmt::print("{} = ({} entries)\n", dotted, store.FindStore(key)->Keys().size());
                continue;
            }
            if (const HostStore& table = *store.FindStore(key);
                !full && table.KindOf("NumItems") == HostStore::Kind::Int) {
                // The filename table keeps a name and its password in two items per row.
                const std::size_t per_row = dotted == "Policy.Security.FileMapping" ? 2 : 1;
                const std::size_t rows =
                    static_cast<std::size_t>(std::max(table.GetInt("NumItems", 0), 0)) / per_row;
                if (rows > kLongestTableShown) {
                    PrintStore(table, dotted + ".", show_secrets, full, kSummaryRows * per_row);
                    fmt::print("{}: the first {} of {} rows; add --full to show them all\n", dotted,
                               kSummaryRows, rows);
                    continue;
                }
            }
            PrintStore(*store.FindStore(key), dotted + ".", show_secrets, full);
            continue;
        case HostStore::Kind::Bool:
            value = store.GetBool(key, false) ? "true" : "false";
            break;
        case HostStore::Kind::Int:
            value = std::to_string(store.GetInt(key, 0));
            if (dotted == "Policy.Security.EncryptionMethod" && value == "0") {
                // The number alone does not say which cipher the copies get.
                value += " (the default: 256 bit AES)";
            } else if (const SettingChoices* choices = ChoicesOf(dotted)) {
                if (const char* name = choices->NameOf(store.GetInt(key, 0))) {
                    value += fmt::format(" ({})", name);
                }
            }
            break;
        case HostStore::Kind::Double:
            value = FormatDouble(store.GetDouble(key, 0.0));
            break;
        case HostStore::Kind::Text: {
            const std::string text = store.GetText(key, "");
            if (IsSecretKey(dotted) && !show_secrets) {
                value = text.empty() ? "(empty)" : "(set)";
            } else {
                value = Quoted(text);
            }
            break;
        }
        }
        fmt::print("{} = {}\n", dotted, value);
    }
}

// The permission flags a preset sets, all in Policy.Security: those it names become true, the
// others false. Kept in step with the help of `settings set`, which lists them.
constexpr const char* kPermissionFlags[] = {
    "CanPrint",     "HiResPrinting", "CanFillForms",       "CanCopy",         "CanEdit",
    "CanEditNotes", "CanAssemble",   "CanCreateTemplates", "CanExtractPages", "AllowAll",
};
struct PermissionPreset {
    const char* name;
    std::vector<std::string_view> allowed;
};
const PermissionPreset kPermissionPresets[] = {
    {"none", {}},
    {"print", {"CanPrint", "HiResPrinting"}},
    {"print-only", {"CanPrint", "HiResPrinting"}},
    {"fill-forms", {"CanPrint", "HiResPrinting", "CanFillForms"}},
    {"all", {std::begin(kPermissionFlags), std::end(kPermissionFlags)}},
};

// Assigns the flags of the preset named `text` (in any case) to `store`, each added to
// `assigned`. Returns the reason when no preset has that name, or an empty string.
std::string AssignPermissions(HostStore& store, const std::string& text,
                              std::vector<std::string>& assigned) {
    const std::string wanted = AsciiLower(text);
    for (const PermissionPreset& preset : kPermissionPresets) {
        if (AsciiLower(preset.name) != wanted) {
            continue;
        }
        for (const char* flag : kPermissionFlags) {
            const bool on = std::ranges::find(preset.allowed, flag) != preset.allowed.end();
            HostStore* security = store.FindStore("Policy");
            security = security ? security->FindStore("Security") : nullptr;
            if (!security) {
                return "Policy.Security is missing";
            }
            security->PutBool(flag, on);
            assigned.push_back(fmt::format("Policy.Security.{}={}", flag, on));
        }
        return {};
    }
    std::vector<std::string> names;
    for (const PermissionPreset& preset : kPermissionPresets) {
        names.emplace_back(preset.name);
    }
    return fmt::format("Permissions takes {}, not {}", JoinedList(names, " or "), Quoted(text));
}

// The presets with the flags each makes true, for the help of `settings set`.
std::string PermissionPresetsHelp() {
    std::string text = "Permissions=PRESET sets the permission flags of Policy.Security at once "
                       "(CanPrint,\nHiResPrinting, CanFillForms, CanCopy, CanEdit, CanEditNotes, "
                       "CanAssemble,\nCanCreateTemplates, CanExtractPages, AllowAll): those a "
                       "preset names become true,\nthe others false.\n";
    static_assert(std::size(kPermissionFlags) == 10, "the text above lists every flag");
    for (const PermissionPreset& preset : kPermissionPresets) {
        std::string flags;
        for (std::string_view flag : preset.allowed) {
            flags += (flags.empty() ? "" : ", ") + std::string(flag);
        }
        if (preset.allowed.empty()) {
            flags = "no flag";
        } else if (preset.allowed.size() == std::size(kPermissionFlags)) {
            flags = "every flag";
        }
        text += fmt::format("  {:<12}{}\n", preset.name, flags);
    }
    return text;
}

// Every dotted key of `store` that holds a value, the keys of its groups included.
void CollectKeys(const HostStore& store, const std::string& prefix,
                 std::vector<std::string>& keys) {
    for (const std::string& key : store.Keys()) {
        if (store.KindOf(key) == HostStore::Kind::Store) {
            CollectKeys(*store.FindStore(key), prefix + key + ".", keys);
        } else {
            keys.push_back(prefix + key);
        }
    }
}

// The whole key that `given` stands for: `given` itself when the store has it, otherwise the one
// key that ends in it ("EncryptionMethod" for "Policy.Security.EncryptionMethod"). Gives the
// reason instead when no key or more than one ends in it.
std::string ResolveKey(const HostStore& store, const std::string& given, std::string& error) {
    std::vector<std::string> keys;
    CollectKeys(store, "", keys);
    if (given.empty() || std::find(keys.begin(), keys.end(), given) != keys.end()) {
        return given;
    }
    std::vector<std::string> candidates;
    for (const std::string& key : keys) {
        if (key.ends_with("." + given)) {
            candidates.push_back(key);
        }
    }
    if (candidates.size() == 1) {
        return candidates.front();
    }
    if (candidates.size() > 1) {
        error = fmt::format("Unknown settings key: {}; give the whole key: {}", given,
                            JoinedList(candidates, " or "));
    }
    return given; // unknown: Assign says so
}

// Puts `text` under the dotted key of `store` with the kind the key already has. Returns the
// reason when the key or the value does not fit, or an empty string.
std::string Assign(HostStore& store, const std::string& dotted, const std::string& text) {
    HostStore* group = &store;
    std::string key = dotted;
    for (std::size_t dot; group && (dot = key.find('.')) != std::string::npos;) {
        group = group->FindStore(key.substr(0, dot));
        key.erase(0, dot + 1);
    }
    const std::optional<HostStore::Kind> kind =
        group ? group->KindOf(key) : std::optional<HostStore::Kind>();
    if (!kind) {
        return fmt::format("Unknown settings key: {}", dotted);
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (*kind) {
    case HostStore::Kind::Store:
        return fmt::format("{} is a group of settings, not a single value", dotted);
    case HostStore::Kind::Bool:
        if (text != "true" && text != "false") {
            return fmt::format("{} takes true or false, not {}", dotted, Quoted(text));
        }
        group->PutBool(key, text == "true");
        return {};
    case HostStore::Kind::Int: {
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        const bool number = !text.empty() && ec == std::errc() && end == last;
        if (const SettingChoices* choices = ChoicesOf(dotted)) {
            const std::optional<int> chosen =
                number ? std::optional<int>(value) : choices->Find(text);
            if (!chosen || !choices->Contains(*chosen)) {
                return fmt::format("{} takes {} to {} ({}) or a name ({}), not {}", dotted,
                                   choices->first, choices->Last(), choices->Describe(),
                                   choices->Names(), number ? text : Quoted(text));
            }
            group->PutInt(key, *chosen);
            return {};
        }
        if (!number) {
            for (const IntRange& range : kIntRanges) {
                if (dotted == range.key) {
                    return fmt::format("{} takes a whole number from {} to {}, not {}", dotted,
                                       range.lowest, range.highest, Quoted(text));
                }
            }
            return fmt::format("{} takes a whole number, not {}", dotted, Quoted(text));
        }
        group->PutInt(key, value);
        return {};
    }
    case HostStore::Kind::Double: {
        double value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (text.empty() || ec != std::errc() || end != last || !std::isfinite(value)) {
            return fmt::format("{} takes a number such as 72.5, not {}", dotted, Quoted(text));
        }
        group->PutDouble(key, value);
        return {};
    }
    case HostStore::Kind::Text:
        group->PutText(key, text);
        return {};
    }
    return {};
}

// Why settings that each fit their key cannot be used together or by PDF readers, for the keys
// that `assignments` set; empty when they can.
std::string AssignedSettingsProblem(const JobSettings& settings,
                                    const std::vector<std::string>& assignments) {
    const auto assigned = [&](std::string_view key) {
        return std::any_of(assignments.begin(), assignments.end(), [&](const std::string& a) {
            return a.starts_with(key) && a.size() > key.size() && a[key.size()] == '=';
        });
    };
    if (assigned("Password.MinLength") || assigned("Password.MaxLength")) {
        if (const auto problem = GeneratorLengthProblem(settings.Generator)) {
            return problem->reason;
        }
    }
    if (assigned("Policy.Security.PermPassword")) {
        const std::size_t chars = CharacterCount(Trim(settings.Security.PermPassword));
        if (chars > static_cast<std::size_t>(kLongestPassword)) {
            return fmt::format("Policy.Security.PermPassword has {} characters; PDF readers take "
                               "at most {}",
                               chars, kLongestPassword);
        }
    }
    return {};
}

std::function<int()> SetupNew(CLI::App& sub) {
    struct Options {
        std::string file;
        bool force = false;
    };
    auto options = std::make_shared<Options>();
    sub.add_option("FILE", options->file, "Settings file to write")->required();
    sub.add_flag("--force", options->force, "Replace FILE when it exists");
    sub.footer("The settings are the initial ones, with the output folder and the password log\n"
               "in the Tessaril folder of your documents folder.\n\n"
               "Example:\n  tessaril settings new ~/batch.tessaril");
    return [options] {
        std::error_code ec;
        if (!options->force && std::filesystem::exists(options->file, ec)) {
            fmt::print(stderr, "{} already exists; add --force to replace it.\n", options->file);
            return kExitFailed;
        }
        JobSettings settings;
        settings.SetDefaultPaths();
        return Save(settings, options->file);
    };
}

std::function<int()> SetupShow(CLI::App& sub) {
    struct Options {
        std::string file;
        bool show_secrets = false;
        bool full = false;
    };
    auto options = std::make_shared<Options>();
    sub.add_option("FILE", options->file, "Settings file to show")->required();
    sub.add_flag("--show-secrets", options->show_secrets,
                 "Print the passwords too (otherwise \"(set)\" or \"(empty)\")");
    sub.add_flag("--full", options->full,
                 "Print every row of the tables (otherwise the first 10 of a table over 20 rows)");
    sub.footer("Prints one 'Group.Key = value' line per setting, as a batch uses it after\n"
               "loading the file (missing keys show their defaults). Texts are quoted. A table\n"
               "of more than 20 rows shows its count and first 10 rows unless --full is given.\n\n"
               "Example:\n  tessaril settings show ~/batch.tessaril");
    return [options] {
        const std::optional<HostStore> store = LoadAsUsed(options->file);
        if (!store) {
            return kExitFailed;
        }
        PrintStore(*store, "", options->show_secrets, options->full);
        JobSettings settings;
        LoadSettings(settings, *store);
        fmt::print("Keyword-to-password entries: {}\n", settings.KeywordToPassword.Keywords.size());
        fmt::print("Filename-to-password entries: {}\n", settings.Security.FileMapping.size());
        return kExitOk;
    };
}

std::function<int()> SetupSet(CLI::App& sub) {
    struct Options {
        std::string file;
        std::vector<std::string> assignments;
    };
    auto options = std::make_shared<Options>();
    sub.add_option("FILE", options->file, "Settings file to change")->required();
    sub.add_option("ASSIGNMENTS", options->assignments, "Key=Value, keys as 'show' prints them")
        ->required();
    sub.footer(
        "Every key must exist and every value must fit the key's kind (true/false, a whole\n"
        "number, a number, or text), and a choice must be one of its numbers or names, in\n"
        "any case (Method=FilenameTable; 'show' prints both); otherwise nothing is changed.\n"
        "A key may be given without its groups when no other key ends in it\n"
        "(EncryptionMethod=3 for Policy.Security.EncryptionMethod=3). Values given on a\n"
        "command line can be seen by other users of this computer: write KEY=- to read the\n"
        "value from standard input instead (one line; on a terminal it is asked for and not\n"
        "shown). Policy.KeyLength is stored only: the encryption method decides the key\n"
        "length.\n\n" +
        PermissionPresetsHelp() +
        "\nExample:\n"
        "  tessaril settings set ~/batch.tessaril Method=TextSearch \\\n"
        "      Policy.HasPermissionPassword=true EncryptionMethod=AesWith256BitKey \\\n"
        "      Password.Method=LettersDigits Password.MinLength=12 \\\n"
        "      Policy.Security.ExtractionArea.Left=72.5\n"
        "  tessaril settings set ~/batch.tessaril Policy.Security.PermPassword=-\n"
        "  tessaril settings set ~/batch.tessaril Permissions=print-only");
    return [options] {
        std::optional<HostStore> store = LoadAsUsed(options->file, /*for_change=*/true);
        if (!store) {
            return kExitFailed;
        }
        std::vector<std::string> errors;
        std::vector<std::string> resolved; // the assignments with their whole keys
        for (const std::string& assignment : options->assignments) {
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos) {
                errors.push_back(fmt::format("Not a Key=Value assignment: {}", Quoted(assignment)));
                continue;
            }
            std::string error;
            if (assignment.substr(0, equals) == "Permissions") {
                error = AssignPermissions(*store, assignment.substr(equals + 1), resolved);
                if (!error.empty()) {
                    errors.push_back(std::move(error));
                }
                continue;
            }
            const std::string key = ResolveKey(*store, assignment.substr(0, equals), error);
            if (!error.empty()) {
                errors.push_back(std::move(error));
                continue;
            }
            std::string value = assignment.substr(equals + 1);
            resolved.push_back(key + "=" + value);
            if (value == "-") {
                std::optional<std::string> read = ReadValueFromInput(key);
                if (!read) {
                    errors.push_back(fmt::format("No value for {} on standard input", key));
                    continue;
                }
                value = std::move(*read);
            }
            error = Assign(*store, key, value);
            if (!error.empty()) {
                errors.push_back(std::move(error));
            }
        }
        if (!errors.empty()) {
            for (const std::string& error : errors) {
                fmt::print(stderr, "{}\n", error);
            }
            fmt::print(stderr, "Nothing was changed in {}\n", options->file);
            return kExitUsage;
        }
        JobSettings settings;
        LoadSettings(settings, *store);
        if (const std::string error = AssignedSettingsProblem(settings, resolved); !error.empty()) {
            fmt::print(stderr, "{}\nNothing was changed in {}\n", error, options->file);
            return kExitUsage;
        }
        const int status = Save(settings, options->file);
        for (const std::string& assignment : resolved) {
            if (status == kExitOk && assignment.starts_with("Policy.KeyLength=")) {
                fmt::print(stderr, "Policy.KeyLength is stored only: the encryption method "
                                   "decides the key length.\n");
                break;
            }
        }
        return status;
    };
}

// Says on standard error how many lines of an imported table held bytes that are not UTF-8:
// their entries hold U+FFFD where the file had letters, and would never match a document.
void WarnOfReplacedLines(const std::string& table, std::size_t replaced_lines) {
    if (replaced_lines > 0) {
        fmt::print(stderr, "Warning: {}\n", ReplacedLinesWarning(table, replaced_lines));
    }
}

std::function<int()> SetupImportKeywords(CLI::App& sub) {
    struct Options {
        std::string file;
        std::string table;
    };
    auto options = std::make_shared<Options>();
    sub.add_option("FILE", options->file, "Settings file to change")->required();
    sub.add_option("TABLE", options->table, "CSV file: keyword, password on each row")->required();
    sub.footer(
        "Replaces the keyword-to-password table of FILE by the rows of TABLE: the first field\n"
        "of a row is the keyword, the second its password, further fields are ignored; fields\n"
        "holding commas or line breaks are put in double quotes; rows without both a keyword\n"
        "and a password are skipped. The table is stored enciphered in FILE. The other\n"
        "settings, the dynamic-load option among them, are kept.\n\n"
        "Example:\n  tessaril settings import-keywords ~/batch.tessaril clients.csv");
    return [options] {
        JobSettings settings;
        if (!LoadForChange(settings, options->file)) {
            return kExitFailed;
        }
        KeywordToPasswordTable& table = settings.KeywordToPassword;
        std::size_t replaced_lines = 0;
        if (!table.ReadKeywordTableCsv(Utf8ToUtf16(options->table), &replaced_lines)) {
            fmt::print(stderr, "Cannot open input file: {}\n", options->table);
            return kExitFailed;
        }
        WarnOfReplacedLines(options->table, replaced_lines);
        if (table.Keywords.empty()) {
            fmt::print(stderr, "No keyword-to-password entries in {}; nothing was changed.\n",
                       options->table);
            return kExitFailed;
        }
        const int status = Save(settings, options->file);
        if (status == kExitOk) {
            fmt::print("Stored {} keyword-to-password entries in {}\n", table.Keywords.size(),
                       options->file);
        }
        return status;
    };
}

std::function<int()> SetupImportFilenames(CLI::App& sub) {
    struct Options {
        std::string file;
        std::string table;
    };
    auto options = std::make_shared<Options>();
    sub.add_option("FILE", options->file, "Settings file to change")->required();
    sub.add_option("TABLE", options->table, "Text file: file name, password on each line")
        ->required();
    sub.footer(
        "Replaces the filename-to-password table of FILE by the lines of TABLE: the first field\n"
        "of a line is the document's file name, the second its password; names holding commas\n"
        "are put in double quotes; lines without both are skipped. Names are matched without\n"
        "regard to case or to how their accented letters are encoded. Warnings name the lines\n"
        "to check: a name given twice (the later line wins), names that match the same\n"
        "documents, a first line that looks like column titles, and passwords whose\n"
        "surrounding spaces were removed.\n\n"
        "Example:\n  tessaril settings import-filenames ~/batch.tessaril passwords.txt");
    return [options] {
        JobSettings settings;
        if (!LoadForChange(settings, options->file)) {
            return kExitFailed;
        }
        std::size_t replaced_lines = 0;
        const auto lines = ReadFileTableLines(options->table, &replaced_lines);
        if (!lines) {
            fmt::print(stderr, "Cannot open input file: {}\n", options->table);
            return kExitFailed;
        }
        WarnOfReplacedLines(options->table, replaced_lines);
        std::vector<std::string> warnings;
        FileMappingTable mapping = ParseFileTableLines(*lines, warnings);
        for (const std::string& warning : warnings) {
            fmt::print(stderr, "Warning: {}\n", warning);
        }
        if (mapping.empty()) {
            fmt::print(stderr, "No filename-to-password entries in {}; nothing was changed.\n",
                       options->table);
            return kExitFailed;
        }
        const std::size_t count = mapping.size();
        settings.Security.FileMapping = std::move(mapping);
        const int status = Save(settings, options->file);
        if (status == kExitOk) {
            fmt::print("Stored {} filename-to-password entries in {}\n", count, options->file);
        }
        return status;
    };
}

const Command kActions[] = {
    {"new", "Write a settings file with the initial settings", SetupNew},
    {"show", "Print the settings of a settings file", SetupShow},
    {"set", "Change settings in a settings file", SetupSet},
    {"import-keywords", "Replace the keyword-to-password table from a CSV file",
     SetupImportKeywords},
    {"import-filenames", "Replace the filename-to-password table from a text file",
     SetupImportFilenames},
};

} // namespace

std::function<int()> SetupSettingsCommand(CLI::App& sub) {
    sub.require_subcommand(1);
    sub.footer("Run 'tessaril settings ACTION --help' for the arguments and an example.");
    auto runners = std::make_shared<std::vector<std::pair<CLI::App*, std::function<int()>>>>();
    for (const Command& action : kActions) {
        CLI::App* app = sub.add_subcommand(action.name, action.help);
        runners->emplace_back(app, action.setup(*app));
    }
    return [runners] {
        for (auto& [app, run] : *runners) {
            if (app->parsed()) {
                return run();
            }
        }
        return kExitUsage;
    };
}

} // namespace tessaril::cli
