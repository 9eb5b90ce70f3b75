// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The error of a failed read or write of a text file.

#include <stdexcept>

namespace tessaril {

// Thrown by CTextFileRead and CTextFileWrite when the operating system refuses a read or a write;
// the file has been closed by then. Carries the errno value of the failed call.
class CTextFileException : public std::runtime_error {
public:
    // Builds the message from strerror(error). Does not throw (but bad_alloc).
    explicit CTextFileException(int error);

    // The errno value of the failed call.
    int Error() const noexcept { return m_error; }

private:
    int m_error;
};

} // namespace tessaril
