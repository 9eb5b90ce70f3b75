// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril patterns: lists the text pattern library, numbered as in the library's list, so that
// a pattern can be copied into a settings file's SearchRegex.

#include "Commands.h"
#include "core/job/ExitCodes.h"
#include "search/TextPatternLibrary.h"

#include <fmt/format.h>

#include <cstdio>

namespace tessaril::cli {

std::function<int()> SetupPatternsCommand(CLI::App& sub) {
    sub.footer("A custom format has no effect on the \"Last 4 digits\" patterns: each already "
               "yields the last four digits.");
    return [] {
        const auto library = TextPatternLibrary();
        for (std::size_t i = 0; i < library.size(); ++i) {
            fmt::print("{:2}. {}\n    {}\n", i + 1, library[i].description, library[i].pattern);
        }
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    };
}

} // namespace tessaril::cli
