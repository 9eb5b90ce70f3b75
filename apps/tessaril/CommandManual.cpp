// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril manual: opens the HTML user manual, as the desktop program's "User Manual..." button
// does, or prints where its contents page is, for a computer without a browser.

#include "Commands.h"
#include "core/job/ExitCodes.h"
#include "host/HostChecks.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tessaril::cli {

std::function<int()> SetupManualCommand(CLI::App& sub) {
    auto print_path = std::make_shared<bool>(false);
    sub.add_flag("--path", *print_path,
                 "Print the path of the manual's contents page instead of opening it");
    sub.footer("Opens the contents page of the user manual in the web browser. The manual is\n"
               "installed in share/tessaril/help beside the program; TESSARIL_HELP_DIR names\n"
               "another folder.\n\n"
               "Example:\n  tessaril manual --path");
    return [print_path] {
        const std::string folder = HelpFolder();
        if (folder.empty()) {
            std::fputs("tessaril: the user manual is not installed (share/tessaril/help/index.html "
                       "beside the program)\n",
                       stderr);
            return kExitFailed;
        }
        const std::string page = folder + "/index.html";
        if (*print_path) {
            fmt::print("{}\n", page);
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
        }
        if (!ShowHelp()) {
            fmt::print(stderr, "tessaril: cannot open {} in a browser (xdg-open failed)\n", page);
            return kExitFailed;
        }
        return kExitOk;
    };
}

} // namespace tessaril::cli
