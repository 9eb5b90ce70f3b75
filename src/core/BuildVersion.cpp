/*
 * Builds the version line from the build's major and minor numbers, its date and the pointer width
 * (8 bytes gives 64-bit).
 */
#include "core/BuildVersion.h"

#include "BuildInfo.h"
#include "core/ProcessingLog.h"

#include <fmt/format.h>

namespace tessaril {

std::string VersionLine() {
    return fmt::format("Version {}.{}, Build date: {}, {}-bit", TESSARIL_VERSION_MAJOR,
                       TESSARIL_VERSION_MINOR, BuildDate(), sizeof(void*) * 8);
}

} // namespace tessaril
