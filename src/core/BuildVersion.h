#pragma once
// The version line that the About dialog shows and `tessaril --version` prints, from the
// numbers and the date of this build.

#include <string>

namespace tessaril {

// "Version %d.%d, Build date: %s, 64-bit" with the build's major and minor version and its
// build date ("Mmm dd yyyy").
std::string VersionLine();

} // namespace tessaril
