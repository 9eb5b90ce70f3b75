// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/batch/BatchContext.h"

#include "BatchOutputs.h"
#include "PasswordLogClaim.h"
#include "PasswordLogWriter.h"
#include "passwords/PasswordGenerator.h"

namespace tessaril {

// The filename table is indexed only when the method is FilenameTable or the security settings
// turn on file mapping; otherwise the index is empty.
BatchContext::BatchContext(const JobSettings& settings, ProcessingLog& log, FileIo& io)
    : Outputs(std::make_unique<BatchOutputs>()), m_settings(settings), m_log(log), m_io(io),
      m_file_table(settings.Method == FilenameTable || settings.Security.UseFileMapping
                       ? FileTableIndex(settings.Security.FileMapping)
                       : FileTableIndex()) {}

// A context destroyed while its password log is still open closes the writer itself, so an early
// return from the batch still closes the log.
BatchContext::~BatchContext() {
    if (PasswordLogStream) {
        PasswordLogStream->Close();
    }
}

bool BatchContext::GenerateUniquePassword(std::string& password, RandomSequence& sequence) {
    // Worker threads call this at the same time, and the used-password set and the syllable state
    // are shared among them.
    std::lock_guard<std::mutex> lock(m_passwords_mutex);
    return tessaril::GenerateUniquePassword(m_settings.Generator, m_used_passwords, password,
                                            sequence, m_syllables);
}

void BatchContext::ReservePasswords(std::size_t count) {
    std::lock_guard<std::mutex> lock(m_passwords_mutex);
    // Asks for enough buckets for the expected passwords plus a fifth: 100 documents give 121, so
    // the set should not rehash while the batch fills it.
    m_used_passwords.rehash(count + count / 5 + 1);
}

std::size_t BatchContext::UsedPasswordCount() const {
    std::lock_guard<std::mutex> lock(m_passwords_mutex);
    return m_used_passwords.size();
}

} // namespace tessaril
