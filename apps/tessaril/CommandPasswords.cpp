// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril passwords: shows what the password generator makes with given settings, so a
// generator can be tried before a batch is run with it.

#include "Commands.h"

#include "core/job/ExitCodes.h"
#include "core/settings/SettingsPersistence.h"
#include "passwords/GeneratorSettings.h"
#include "passwords/PasswordGenerator.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace tessaril::cli {

namespace {

// Previews the password generator without running a batch. RunPasswords starts from the default
// GeneratorSettings, or from the Generator part of a loaded settings file, and lays the
// command-line options over them. It checks the lengths, then calls GenerateUniquePassword once
// per wanted password; every call shares one set of used passwords, one random sequence and one
// pronounceable state. The options live in a shared_ptr: the parser fills it and the returned
// runner reads it, so the runner must be called only after parsing.
struct PasswordsOptions {
    std::string settings_file;
    std::optional<int> type;
    std::optional<int> min_length;
    std::optional<int> max_length;
    std::optional<std::string> pattern;
    bool avoid_look_alikes = false;
    int count = 10;
};

// The same length rule as the settings check before a batch.
bool LongEnough(const GeneratorSettings& settings) {
    // Both bounds must reach kShortestPassword. A custom pattern also needs at least that many
    // keys, whatever the lengths say. For example, a three-key pattern such as U9L fails with
    // --min 10 --max 14 whenever kShortestPassword is above 3.
    if (settings.MinLength < kShortestPassword || settings.MaxLength < kShortestPassword) {
        return false;
    }
    return settings.Method != CustomPattern ||
           settings.Pattern.size() >= static_cast<std::size_t>(kShortestPassword);
}

int RunPasswords(const PasswordsOptions& options) {
    GeneratorSettings settings;
    if (!options.settings_file.empty()) {
        JobSettings job;
        if (!LoadCommandSettings(job, options.settings_file)) {
            return kExitFailed;
        }
        // Only the generator part of the file is used. Its other settings, and any problem in them
        // beyond loading, play no part here.
        settings = job.Generator;
    }
    // The option order matters. --pattern sets the method only when --type is absent, so --type 2
    // --pattern U9L stores the pattern but keeps type 2.
    if (options.type) {
        settings.Method = *options.type;
    }
    if (options.pattern) {
        // find_first_not_of gives a 0-based index, and the message counts from 1. For example,
        // "U9x" is reported at position 3.
        if (const auto bad = options.pattern->find_first_not_of(kPatternKeys);
            bad != std::string::npos) {
            fmt::print(stderr,
                       "--pattern takes only the keys A, C, L, U, 9, S and N; \"{}\" has "
                       "another one at position {}.\n",
                       *options.pattern, bad + 1);
            return kExitUsage;
        }
        settings.Pattern = *options.pattern;
        if (!options.type) {
            settings.Method = CustomPattern;
        }
    }
    // The flag can only turn the option on. A file that already sets AvoidLookAlikes keeps it.
    if (options.avoid_look_alikes) {
        settings.AvoidLookAlikes = true;
    }
    if (options.min_length) {
        settings.MinLength = *options.min_length;
    }
    if (options.max_length) {
        settings.MaxLength = *options.max_length;
    }
    // As the settings sheet takes them: the smaller is the shortest, the larger the longest.
    if (settings.MinLength > settings.MaxLength) {
        // For example, --min 14 --max 8 becomes 8 to 14. The swap runs before the checks, so they
        // always see ordered bounds.
        std::swap(settings.MinLength, settings.MaxLength);
    }

    if (!LongEnough(settings)) {
        std::fputs("Password length is too short. Increase password length and try again.\n",
                   stderr);
        return kExitUsage;
    }
    // This runs after LongEnough, so when one bound is too short and the other too long, only the
    // too-short message is printed.
    if (settings.MinLength > kLongestPassword || settings.MaxLength > kLongestPassword) {
        std::fputs(fmt::format("Password length is too long. Passwords can have at most {} "
                               "characters.\n",
                               kLongestPassword)
                       .c_str(),
                   stderr);
        return kExitUsage;
    }

    // Sized as a batch sizes it, so the preview costs what a batch of this size costs.
    const auto count = static_cast<std::size_t>(options.count);
    std::unordered_set<std::string> used;
    used.reserve(count + count / 5 + 1);
    std::string output;
    // Each line is at most MaxLength characters plus a newline, with one byte to spare. For
    // example, 10 passwords with MaxLength 14 reserve 160 bytes.
    output.reserve(count * (static_cast<std::size_t>(settings.MaxLength) + 2));
    std::string password;
    RandomSequence& sequence = ThreadRandomSequence();
    // One state for the whole loop, so pronounceable passwords are made in sequence, not each from
    // a fresh state.
    PronounceableState syllables;
    for (std::size_t made = 0; made < count; ++made) {
        // Fails when no new password can be added to `used`. The message reports how many were
        // made before that, and nothing is printed to standard output.
        if (!GenerateUniquePassword(settings, used, password, sequence, syllables)) {
            std::fputs(fmt::format("Could not make {} different passwords with these settings: "
                                   "only {} were made. Allow longer passwords or ask for fewer.\n",
                                   count, made)
                           .c_str(),
                       stderr);
            return kExitFailed;
        }
        output += password;
        output += '\n';
    }
    // Written only once every password is made, so a failure never leaves a partial list.
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
        std::fflush(stdout) != 0) {
        std::fputs("tessaril: could not write the passwords to standard output.\n", stderr);
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

std::function<int()> SetupPasswordsCommand(CLI::App& sub) {
    auto options = std::make_shared<PasswordsOptions>();
    sub.footer(
        "Prints passwords made by the password generator, one per line, all different, to\n"
        "preview a generator before a batch. The generator settings are the defaults (or those\n"
        "of --settings FILE), changed by the options below.");
    sub.add_option("--settings", options->settings_file,
                   "Take the generator settings from this settings file.\n"
                   "Example: --settings ~/contracts.tessaril")
        ->type_name("FILE");
    // Only --type is range-checked by the parser. --min and --max are checked in RunPasswords
    // after the swap, against kShortestPassword and kLongestPassword.
    sub.add_option("--type", options->type,
                   "Generator type: 0 pronounceable (FIPS-181), 1 pronounceable\n"
                   "with mixed case, 2 letters, digits and symbols, 3 letters and\n"
                   "digits (the default), 4 custom pattern. Example: --type 2")
        ->type_name("N")
        ->check(CLI::Range(0, 4));
    sub.add_option("--min", options->min_length,
                   "Shortest password, at least 5 (default 10). Example: --min 8")
        ->type_name("N");
    sub.add_option("--max", options->max_length,
                   "Longest password, at most 128 (default 14). Example: --max 12")
        ->type_name("N");
    sub.add_option("--pattern", options->pattern,
                   "Character pattern of type 4, at least 5 keys; implies --type 4\n"
                   "when --type is not given. Keys: 9 digit, L lower-case letter,\n"
                   "U upper-case letter, C letter, N letter or digit, S symbol,\n"
                   "A letter, digit or symbol. A short pattern repeats; of a long\n"
                   "one only the first keys are used. Example: --pattern U9LLLS")
        ->type_name("P");
    sub.add_flag("--avoid-look-alikes", options->avoid_look_alikes,
                 "Leave out the characters easily taken for one another:\n"
                 "0 O o 1 l I |. Passwords keep their lengths.");
    // WholeNumberFrom(1) keeps the count at 1 or more, so the loop always makes at least one
    // password.
    sub.add_option("--count", options->count,
                   "How many passwords to print (default 10). Example: --count 100")
        ->type_name("N")
        ->check(WholeNumberFrom(1));
    sub.footer("Examples:\n"
               "  tessaril passwords --type 0 --min 8 --max 10\n"
               "  tessaril passwords --pattern CA9SCC9N --count 5");
    // The runner holds its own copy of the shared_ptr, so the options outlive this function until
    // the command runs.
    return [options] { return RunPasswords(*options); };
}

} // namespace tessaril::cli
