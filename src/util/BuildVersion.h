// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What this build says about itself: the version line that the About dialog shows and
// `--version` prints, the build date and the licence text. In util, so that the desktop program
// has them without the batch layers.

#include <string>

namespace tessaril {

// "Version %d.%d, Build date: %s, 64-bit" with the build's major and minor version and its
// build date ("Mmm dd yyyy").
std::string VersionLine();

// The licence under which the program is passed on, and where its source is offered, in one
// paragraph: "Tessaril is free software under the GNU Affero General Public License, version 3 or
// later. Its source is offered at URL." Does not throw (but bad_alloc).
std::string LicenceText();

// The build date as "Mmm dd yyyy": the date of the source the program was built from (the
// last commit, or SOURCE_DATE_EPOCH), so that builds of one source are equal. Does not throw
// (but bad_alloc).
std::string BuildDate();

} // namespace tessaril
