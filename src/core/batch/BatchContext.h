// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The state of one batch, apart from the settings it runs with: the passwords handed out so
// far, the open password log, the batch's outputs and its processing log. The settings are only
// read while the batch runs; every document of the batch, on whichever thread it is secured,
// works with the same context.

#include "core/settings/JobSettings.h"
#include "passwords/FileTable.h"
#include "passwords/PronounceableGenerator.h"
#include "passwords/RandomSequence.h"
#include "util/FileIo.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tessaril {

class BatchOutputs;
class PasswordLogClaim;
class PasswordLogWriter;
class ProcessingLog;

class BatchContext {
public:
    // `settings`, `log` and `io` are borrowed for the context's lifetime. Every change the batch
    // makes to the file system goes through `io`.
    BatchContext(const JobSettings& settings, ProcessingLog& log, FileIo& io = SystemFileIo());
    ~BatchContext();
    BatchContext(const BatchContext&) = delete;
    BatchContext& operator=(const BatchContext&) = delete;

    const JobSettings& Settings() const noexcept { return m_settings; }
    // The settings' filename table ready for lookups (empty when the batch does not use it).
    const FileTableIndex& FileTable() const noexcept { return m_file_table; }
    ProcessingLog& Log() noexcept { return m_log; }
    FileIo& Files() const noexcept { return m_io; }

    // Makes a generated password that no document of the batch got yet (GenerateUniquePassword
    // with the settings' generator, `sequence` and the batch's own pronounceable-generator
    // state). Safe from several threads. Does not throw
    // (but bad_alloc).
    bool GenerateUniquePassword(std::string& password, RandomSequence& sequence);
    // Room for `count` passwords, for a batch of that many documents.
    void ReservePasswords(std::size_t count);
    // How many passwords were handed out.
    std::size_t UsedPasswordCount() const;

    // The open password log (CSV or XML), set by OpenPasswordLog.
    std::unique_ptr<PasswordLogWriter> PasswordLogStream;
    int PasswordLogFormat = 0; // 0 CSV, 1 XML
    // The batch's hold on its password log while it is open (see PasswordLogClaim).
    std::unique_ptr<PasswordLogClaim> PasswordLogHold;
    // Where OpenPasswordLog kept the records of an earlier log that a fresh log replaced, or
    // empty.
    std::string KeptPasswordLog;
    // The run's own files and the output names taken by the batch.
    const std::unique_ptr<BatchOutputs> Outputs;

private:
    const JobSettings& m_settings;
    ProcessingLog& m_log;
    FileIo& m_io;
    const FileTableIndex m_file_table;
    mutable std::mutex m_passwords_mutex;
    std::unordered_set<std::string> m_used_passwords; // guarded by m_passwords_mutex
    PronounceableState m_syllables;                   // guarded by m_passwords_mutex
};

} // namespace tessaril
