// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril: secures batches of PDF documents with passwords.
// A thin main: parse the command line, run the chosen command, map its result to an exit status.

#include "BuildInfo.h"
#include "Commands.h"
#include "core/job/ExitCodes.h"
#include "util/BuildVersion.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaril::cli {

namespace {

// name, help, setup
const std::vector<Command> kCommands = {
    {"find", "Show the open password that the settings give each document, without securing it",
     SetupFindCommand},
    {"passwords", "Print generated passwords to preview a password generator",
     SetupPasswordsCommand},
    {"patterns", "List the text pattern library: ready-made search patterns for passwords",
     SetupPatternsCommand},
    {"settings", "Make, show and change settings files", SetupSettingsCommand},
    {"run", "Secure PDF files with the settings of a settings file", SetupRunCommand},
    {"verify", "Check that every password in password logs opens its file", SetupVerifyCommand},
    {"manual", "Open the user manual in the web browser", SetupManualCommand},
};

} // namespace

// Builds the parser and lets each command in kCommands register its options as a subcommand, then
// parses. It runs the one subcommand that was given. With no subcommand, it starts an unattended
// run when TESSARIL_CONFIG_FILE is non-empty, and otherwise prints the help.
int Main(int argc, char** argv) {
    CLI::App app{"Tessaril secures batches of PDF documents with passwords.\n"
                 "Every document gets an open password, a permissions password or both, and the\n"
                 "passwords are recorded in a CSV or XML password log.",
                 "tessaril"};
    // The same line as the desktop program's About dialog.
    app.set_version_flag("--version", std::string("tessaril ") + TESSARIL_VERSION + " (" +
                                          VersionLine() + ")\n" + LicenceText());
    // Allows at most one subcommand, and also accepts none; that is what makes the unattended and
    // help paths below reachable.
    app.require_subcommand(0, 1);
    app.footer("Run 'tessaril COMMAND --help' for the options of a command.\n\n"
               "Unattended use: started without a command while TESSARIL_CONFIG_FILE names a\n"
               "settings file, tessaril secures TESSARIL_INPUT_FOLDER (or TESSARIL_INPUT_FILE),\n"
               "appends a short report to TESSARIL_LOG_FILE and exits: 0 when every document\n"
               "was secured, 1 otherwise.");

    // Pairs each subcommand with its run function. Setup must happen before parse, so the options
    // exist and their storage, held by the returned function, receives the parsed values.
    std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
    for (const Command& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.help);
        runners.emplace_back(sub, command.setup(*sub));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the message or the help and gives 0 for --help and --version, which stay
        // a success. Every other parse error becomes the usage exit status.
        const int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitUsage;
    }

    // At most one subcommand can be parsed, so the first match is the chosen one.
    for (auto& [sub, run] : runners) {
        if (sub->parsed()) {
            return run();
        }
    }
    // An empty value counts the same as unset.
    if (const char* config = std::getenv("TESSARIL_CONFIG_FILE"); config && *config) {
        return RunUnattended();
    }
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
}

} // namespace tessaril::cli

int main(int argc, char** argv) {
    try {
        return tessaril::cli::Main(argc, argv);
    } catch (const std::logic_error& e) {
        std::fprintf(stderr, "tessaril: internal error: %s\n", e.what());
        return tessaril::kExitInternal;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaril: %s\n", e.what());
        return tessaril::kExitFailed;
    }
}
