/*
 * Wraps the subclass's file operations in the locking rules of PasswordLogWriter. Every public
 * call takes m_mutex first, so calls from several threads run one at a time. m_held says whether
 * the lock on the file itself is kept between calls: AppendHeld sets it, and Release or Close
 * clear it. Append and Retract lock the file just around their own operation when it is not held,
 * and work under the held lock otherwise. RetractHeld works only while the file is held.
 */
#include "core/PasswordLogWriter.h"

namespace tessaril {

bool PasswordLogWriter::Append(const std::string& time_stamp, const std::string& output_path,
                               const std::string& open_password, const std::string& perms_password,
                               PasswordRecordPlace* place, std::string* reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string why;
    std::vector<PasswordRecordPlace> places;
    // When AppendHeld already holds the file, the record is written under that lock and the file
    // stays locked afterwards.
    bool ok = m_held || LockFile(why);
    if (ok) {
        ok = WriteRecords({{time_stamp, output_path, open_password, perms_password}}, places, why);
        // Unlocks only a lock taken by this call.
        if (!m_held) {
            UnlockFile();
        }
    }
    // One record gives at most one place; `place` is left alone on failure.
    if (ok && place && !places.empty()) {
        *place = std::move(places.front());
    }
    if (!ok && reason) {
        *reason = why;
    }
    return ok;
}

bool PasswordLogWriter::Retract(const PasswordRecordPlace& place) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string why;
    // Empty bytes mean nothing was written, so there is nothing to take back and the call fails
    // without locking.
    if (place.bytes.empty() || (!m_held && !LockFile(why))) {
        return false;
    }
    const bool removed = RemoveRecords(place.offset, place.bytes);
    if (!m_held) {
        UnlockFile();
    }
    return removed;
}

bool PasswordLogWriter::AppendHeld(const std::vector<PasswordRecord>& records,
                                   std::vector<PasswordRecordPlace>& places, std::string& reason) {
    std::lock_guard<std::mutex> lock(m_mutex);
    places.clear();
    // When the lock cannot be taken, m_held stays false and nothing is written.
    if (!m_held) {
        if (!LockFile(reason)) {
            return false;
        }
        // From here the file stays locked until Release or Close, even when the write below fails.
        m_held = true;
    }
    // An empty group only takes the lock and leaves `places` empty.
    return records.empty() || WriteRecords(records, places, reason);
}

bool PasswordLogWriter::RetractHeld(const std::vector<PasswordRecordPlace>& places,
                                    std::size_t from) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_held || from >= places.size()) {
        return false;
    }
    // The records from `from` on are joined into one tail. Example: places at offsets 100 (40
    // bytes), 140 (30) and 170 (20) with from = 1 remove 50 bytes starting at 140. A place with
    // empty bytes fails the call before anything is removed.
    std::string bytes;
    for (std::size_t i = from; i < places.size(); ++i) {
        if (places[i].bytes.empty()) {
            return false;
        }
        bytes += places[i].bytes;
    }
    return RemoveRecords(places[from].offset, bytes);
}

// Does nothing when the file is not held.
void PasswordLogWriter::Release() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held) {
        UnlockFile();
        m_held = false;
    }
}

// Drops a held lock before closing, so a batch that never called Release leaves no lock behind.
void PasswordLogWriter::Close() noexcept {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held) {
        UnlockFile();
        m_held = false;
    }
    CloseFile();
}

} // namespace tessaril
