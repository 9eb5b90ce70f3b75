// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The version line that the About dialog shows and `tessaril --version` prints, from the
// numbers and the date of this build.

#include <string>

namespace tessaril {

// "Version %d.%d, Build date: %s, 64-bit" with the build's major and minor version and its
// build date ("Mmm dd yyyy").
std::string VersionLine();

// The licence under which the program is passed on, and where its source is offered, in one
// paragraph: "Tessaril is free software under the GNU Affero General Public License, version 3 or
// later. Its source is offered at URL." Does not throw (but bad_alloc).
std::string LicenceText();

} // namespace tessaril
