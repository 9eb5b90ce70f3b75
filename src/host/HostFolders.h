// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The user's standard folders on this platform.

#include <string>

namespace tessaril {

// The user's documents folder (the XDG documents directory: XDG_DOCUMENTS_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents), created when missing. Empty when it cannot
// be obtained. No trailing "/". Does not throw.
std::string DocumentsFolder();

// Where secured copies go when the settings name no output folder: "Tessaril/" in the
// documents folder, or, without one, "Tessaril/" in the working folder (never the root of the
// file system). Ends with "/". Does not throw (but bad_alloc).
std::string DefaultOutputFolder();

// $XDG_CONFIG_HOME, or ~/.config. Empty when neither HOME nor XDG_CONFIG_HOME is set. Does not
// throw.
std::string ConfigFolder();

// Creates the parent folder of `path` with all missing ancestors. False only when the file
// system refuses; never throws a host error.
bool EnsureParentFolder(const std::string& path);

} // namespace tessaril
