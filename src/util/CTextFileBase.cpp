// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/CTextFileBase.h"

#include "util/CTextFileException.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace tessaril {

// The message is "Text file error: " followed by strerror's text for error.
CTextFileException::CTextFileException(int error)
    : std::runtime_error(std::string("Text file error: ") + std::strerror(error)), m_error(error) {}

CTextFileBase::~CTextFileBase() {
    CloseDescriptor();
}

void CTextFileBase::Close() {
    CloseDescriptor();
}

// Resets the buffer to empty even when no file was open, so a later Open starts without stale
// bytes; the encoding stays as it was.
void CTextFileBase::CloseDescriptor() noexcept {
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
    m_position = -1;
    m_filled = 0;
}

} // namespace tessaril
