// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/batch/PreparedDocument.h"

#include "host/HostDocument.h"
#include "util/FileNames.h"

#include <utility>

namespace tessaril {

PreparedDocument::~PreparedDocument() {
    Discard();
}

// The members start at their defaults (no temporary file, lock -1, the system FileIo), so the
// Discard inside the assignment finds nothing to remove.
PreparedDocument::PreparedDocument(PreparedDocument&& other) noexcept {
    *this = std::move(other);
}

PreparedDocument& PreparedDocument::operator=(PreparedDocument&& other) noexcept {
    if (this != &other) {
        // This object's own temporary copy and lock are let go before it takes the other's. The
        // exchanges then leave the other object empty, so its destructor cannot remove the file
        // that now belongs here.
        Discard();
        name = std::move(other.name);
        input = std::move(other.input);
        folder = std::move(other.folder);
        stem = std::move(other.stem);
        temporary = std::exchange(other.temporary, std::string());
        temporary_lock = std::exchange(other.temporary_lock, -1);
        io = other.io;
        open_password = std::move(other.open_password);
        perm_password = std::move(other.perm_password);
        note = std::move(other.note);
        warnings = std::move(other.warnings);
        needs_record = other.needs_record;
    }
    return *this;
}

std::string PreparedDocument::FirstName() const {
    return folder + OutputFileName(stem, 0, "pdf");
}

void PreparedDocument::Discard() noexcept {
    // Emptying `temporary` and setting the lock to -1 make a second call, such as the destructor's
    // after an explicit Discard, close nothing twice.
    HostDocument::Discard(std::exchange(temporary, std::string()), *io);
    if (temporary_lock >= 0) {
        io->Close(std::exchange(temporary_lock, -1));
    }
}

} // namespace tessaril
