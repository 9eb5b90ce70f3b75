// SPDX-License-Identifier: AGPL-3.0-or-later
// What the commands share: loading a settings file with its reasons and warnings, and number
// options whose errors say the allowed range in words.

#include "Commands.h"

#include "core/settings/SettingsPersistence.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>

namespace tessaril::cli {

void ReportSettingsFileProblems(const std::string& path, const SettingsFileProblems& problems) {
    if (!problems.error.empty()) {
        fmt::print(stderr, "Failed to load settings from: {} ({})\n", path, problems.error);
    }
    for (const std::string& warning : problems.warnings) {
        fmt::print(stderr, "Warning: {}: {}\n", path, warning);
    }
}

bool LoadCommandSettings(JobSettings& settings, const std::string& path) {
    SettingsFileProblems problems;
    const bool loaded = LoadSettingsFile(settings, path, &problems);
    ReportSettingsFileProblems(path, problems);
    return loaded;
}

CLI::Validator WholeNumberFrom(int minimum) {
    return CLI::Validator(
        [minimum](std::string& text) -> std::string {
            int value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
                value < minimum) {
                return fmt::format("takes a whole number of {} or more, not {}", minimum, text);
            }
            return {};
        },
        fmt::format("N >= {}", minimum));
}

} // namespace tessaril::cli
