// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/BuildVersion.h"

#include "BuildInfo.h"

#include <fmt/format.h>

namespace tessaril {

// The date is the TESSARIL_BUILD_DATE macro from BuildInfo.h.
std::string BuildDate() {
    return TESSARIL_BUILD_DATE;
}

std::string VersionLine() {
    // sizeof(void*) * 8 is the pointer width in bits: 64 on a 64-bit build, 32 on a 32-bit one.
    return fmt::format("Version {}.{}, Build date: {}, {}-bit", TESSARIL_VERSION_MAJOR,
                       TESSARIL_VERSION_MINOR, BuildDate(), sizeof(void*) * 8);
}

std::string LicenceText() {
    return fmt::format("Tessaril is free software under the GNU Affero General Public License, "
                       "version 3 or later. Its source is offered at {}.",
                       TESSARIL_SOURCE_URL);
}

} // namespace tessaril
