// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/RunReport.h"

#include <fmt/format.h>

namespace tessaril {

// An empty value still leaves the label followed by one trailing blank.
std::string ReportLine(std::string_view label, std::string_view value) {
    return fmt::format("{} {}", label, value);
}

} // namespace tessaril
