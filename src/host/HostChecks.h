// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Small operations that the commands, the unattended run and the settings pages share: the
// pre-check of every command, the folder prompt, collecting a folder's PDF files, opening a file
// with the desktop's default program, and the help pages.

#include "host/ApplicationServices.h"

#include <string>
#include <vector>

namespace tessaril {

// The pre-check with which every command starts: false without a message when the application
// is busy; false with "Can't execute in the Acrobat version prior 5.0." for a host older than 5.
bool CheckHostReady(ApplicationServices& app);

// The application's choose-folder dialog titled `title`, starting at `path`. On success `path`
// becomes the chosen folder and the result is true; on cancel `path` is unchanged.
bool ChooseFolder(ApplicationServices& app, const std::string& title, std::string& path);

// Appends the regular files of `folder` whose names match the wildcard `mask` (case-insensitive)
// to `files` as folder + "/" + name, in the order the file system returns them. Names beginning
// with "." are skipped; paths already in `files` are not added again. With `recurse`, sub-folders
// not beginning with "." are collected too, also through symbolic links, but no folder (by
// device and inode) is entered twice, so links to a parent or to each other neither repeat files
// nor loop. With `recurse`, the folder `skip_folder` (by device and inode; a batch's output
// folder) is not entered either, unless it is `folder` itself. A missing folder adds nothing.
// Does not throw.
void CollectFolderFiles(const std::string& folder, const std::string& mask,
                        std::vector<std::string>& files, bool recurse,
                        const std::string& skip_folder = {});

// Opens `path` with the desktop's default program (`xdg-open`, started without a shell).
// `verb` is always "open" here. False when the program cannot be started. Does not wait.
bool OpenWithShell(const std::string& path, const std::string& verb = "open");

// The folder of the installed HTML help: $TESSARIL_HELP_DIR, else share/tessaril/help beside
// the program's install prefix, else the source tree's docs/help. Empty when none exists.
std::string HelpFolder();

// Opens the help's contents page (index.html) in the browser; false when it cannot.
bool ShowHelp();

// Opens one help topic (e.g. "Passwords.htm"); false when it cannot.
bool ShowHelpTopic(const std::string& topic);

} // namespace tessaril
