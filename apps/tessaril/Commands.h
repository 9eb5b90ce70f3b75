// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The subcommands of the `tessaril` program. Each lives in its own Command*.cpp and is listed
// once in the table of main.cpp.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tessaril::cli {

// Registers a subcommand's options on `sub` and returns the function that runs it and gives
// the exit status. Option storage is owned by the returned function.
using CommandSetup = std::function<int()> (*)(CLI::App& sub);

struct Command {
    const char* name;
    const char* help;
    CommandSetup setup;
};

// tessaril find: the open password each document would get, as JSON lines.
std::function<int()> SetupFindCommand(CLI::App& sub);

// tessaril passwords: prints generated passwords to preview a generator.
std::function<int()> SetupPasswordsCommand(CLI::App& sub);

// tessaril manual: opens the HTML user manual, or prints where it is.
std::function<int()> SetupManualCommand(CLI::App& sub);

// tessaril patterns: lists the text pattern library.
std::function<int()> SetupPatternsCommand(CLI::App& sub);
// tessaril settings new|show|set: make, show and change settings files.
std::function<int()> SetupSettingsCommand(CLI::App& sub);

// tessaril run: secures PDF files with a settings file, as an unattended run does.
std::function<int()> SetupRunCommand(CLI::App& sub);

// tessaril verify: checks that every logged password opens its file.
std::function<int()> SetupVerifyCommand(CLI::App& sub);

// Started without a command while TESSARIL_CONFIG_FILE is set: the unattended run.
int RunUnattended();

// Prints on standard error why the settings file at `path` did not load ("Failed to load
// settings from: PATH (REASON)"), if it did not, and one "Warning: PATH: ..." line per key it
// holds with a value of an unexpected kind or an unknown name.
void ReportSettingsFileProblems(const std::string& path, const SettingsFileProblems& problems);

// Loads the settings file at `path` into `settings`, reporting its problems as
// ReportSettingsFileProblems does. False when it cannot be loaded.
bool LoadCommandSettings(JobSettings& settings, const std::string& path);

// An option check for a whole number of at least `minimum`, whose error says so in words
// ("takes a whole number of 1 or more, not 0") rather than as a range of 300-digit limits.
CLI::Validator WholeNumberFrom(int minimum);

} // namespace tessaril::cli
