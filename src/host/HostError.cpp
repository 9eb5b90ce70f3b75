// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostError.h"

namespace tessaril {

// what() returns the message; the file name is kept apart for file().
HostError::HostError(Code code, std::string file, const std::string& message)
    : std::runtime_error(message), m_code(code), m_file(std::move(file)) {}

} // namespace tessaril
