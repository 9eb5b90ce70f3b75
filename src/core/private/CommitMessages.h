// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The messages of a document whose copy or record could not be written.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include <fmt/format.h>
#include <string>

namespace tessaril {

// "Error saving output document as: " with the path and the reason.
inline std::string SaveError(const std::string& path, const std::string& reason) {
    return reason.empty() ? fmt::format("Error saving output document as: {}", path)
                          : fmt::format("Error saving output document as: {} ({})", path, reason);
}

// The document's record could not be written to the password log.
inline std::string RecordError(const std::string& name, const std::string& reason) {
    return reason.empty()
               ? fmt::format("Can't write the password record for {}.", name)
               : fmt::format("Can't write the password record for {} ({}).", name, reason);
}

// A copy that could not be published (for `failure`) and whose record could not be taken back
// from the password log (for `reason`): the record stays and belongs to no file.
inline std::string TakeBackError(const std::string& path, const std::string& failure,
                                 const std::string& reason) {
    return fmt::format("Error saving output document as: {} ({}); its record in the password "
                       "file could not be taken back ({}) and opens no file",
                       path, failure, reason);
}

// The error line of a document that failed, as every log and summary shows it: `message`, or,
// when it says nothing, a message that still names the document `entry`. No failed document
// is ever reported without words.
inline std::string DocumentFailure(const std::string& entry, const std::string& message) {
    if (message.find_first_not_of(" \t\r\n") != std::string::npos) {
        return message;
    }
    return fmt::format("Can't secure {} (the reason was not recorded).", entry);
}

} // namespace tessaril
