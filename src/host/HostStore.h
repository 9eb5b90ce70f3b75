// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The host's key/value store: an ordered tree of named bool, 32-bit int, double, text (UTF-8)
// and nested store values. Settings are saved into one and written to a settings file, or read
// from a settings file and loaded from it.
//
// The file form is one JSON object per store with the keys in the order they were first put:
// bool -> true/false, int -> integer, double -> number with a fraction or an exponent (72.0, never
// 72), text -> string, nested store -> object. Reading is lenient the way the getters are: a JSON
// number serves both the int and the double getter, and any other kind mismatch reads as missing.
//
// A store read from a file keeps a group of many small stores that hold only texts (the entries of
// a stored keyword table, up to a hundred thousand) packed in a few blocks, and unpacks it into
// stores of their own only when one of them is looked up with FindStore or the group is changed;
// Keys, KindOf, HasKey and VisitStores read the packed form as it is. Like every other use of a
// store, that look-up belongs to the one thread that uses the store.

#include "util/FileIo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaril {

class HostStore {
public:
    enum class Kind { Bool, Int, Double, Text, Store };

    // An empty store. Does not throw (but bad_alloc).
    HostStore();
    ~HostStore();
    HostStore(HostStore&&) noexcept;
    HostStore& operator=(HostStore&&) noexcept;
    HostStore(const HostStore&) = delete;
    HostStore& operator=(const HostStore&) = delete;

    // Removes every key.
    void Clear();
    // True when the store holds no key.
    bool IsEmpty() const;
    // True when `key` holds a value of any kind.
    bool HasKey(std::string_view key) const;
    // The kind of the value under `key`, or nothing when the key is missing.
    std::optional<Kind> KindOf(std::string_view key) const;
    // The keys in the order they were first put.
    std::vector<std::string> Keys() const;
    // Calls `visit(key, store)` for every nested store, in the order of Keys(); values of other
    // kinds are passed over. Reads a large store through once without a key list or a look-up
    // per key. `visit` must not change this store.
    void VisitStores(
        const std::function<void(std::string_view key, const HostStore& store)>& visit) const;
    // VisitStores that removes the nested stores as it goes, giving back their memory while the
    // rest are still to be visited: a large group read into something else (a keyword table)
    // then never takes its room twice. Values of other kinds stay.
    void TakeStores(const std::function<void(std::string_view key, const HostStore& store)>& visit);

    // Typed getters: the value under `key`, or `fallback` when the key is missing or holds another
    // kind. An int getter also takes a double that is a whole number in the int range, and a
    // double getter also takes an int. Do not throw (but bad_alloc).
    bool GetBool(std::string_view key, bool fallback) const;
    std::int32_t GetInt(std::string_view key, std::int32_t fallback) const;
    double GetDouble(std::string_view key, double fallback) const;
    std::string GetText(std::string_view key, std::string fallback) const;
    // The text under `key`, lent to the caller (until the store next changes), or null when the
    // key is missing or holds another kind. Spares a copy where many texts are read once.
    const std::string* FindText(std::string_view key) const;
    // The nested store under `key`, lent to the caller (it lives as long as this store and the
    // key is not put again), or null when the key is missing or holds another kind.
    const HostStore* FindStore(std::string_view key) const;
    HostStore* FindStore(std::string_view key);

    // Puts a value under `key`. A key that exists keeps its place and takes the new value and
    // kind; a new key goes after the others.
    void PutBool(std::string_view key, bool value);
    void PutInt(std::string_view key, std::int32_t value);
    void PutDouble(std::string_view key, double value);
    void PutText(std::string_view key, std::string value);
    // Takes ownership of `store` and returns it where it now lives (owned by this store).
    HostStore& PutStore(std::string_view key, HostStore store);

    // The file form (see above), indented with a tab per level (a settings file with a large
    // keyword table is a quarter smaller than with four spaces, and read that much faster),
    // ending with a line feed. Text that is not valid UTF-8
    // is written with U+FFFD in place of the bad bytes; a double that is not finite is written
    // as null (and so reads as missing). Locale independent. Does not throw (but bad_alloc).
    std::string ToJson() const;
    // What reading the file form found: why it failed, and the values it dropped.
    struct ReadProblems {
        // Why nothing was read: the system's text, or the JSON reader's message with its line
        // and column. Empty when a store was read.
        std::string error;
        // Dotted keys ("Policy.Security.EncryptionMethod") of values that no getter can serve
        // (null, arrays), which were dropped.
        std::vector<std::string> dropped;
    };

    // Reads the file form. Nothing when `text` is not JSON, not a JSON object, or nests objects
    // deeper than any store of ours does. Values that no getter can serve (null, arrays) are
    // dropped. `problems`, when given, receives why and what. Does not throw (but bad_alloc).
    static std::optional<HostStore> FromJson(std::string_view text,
                                             ReadProblems* problems = nullptr);

    // Writes the file form to `path`, replacing the file in one step: the new content goes to a
    // temporary file in the same folder, is flushed to disk and then renamed over `path`, so a
    // failed or interrupted write leaves any previous file as it was. The file is created with
    // mode 0600 because settings files hold passwords. A symbolic link at `path` is followed:
    // the file it names is written and the link stays. Anything there that is not a regular
    // file (a device such as /dev/full, a folder) is refused and left as it is. Throws HostError
    // (System) on failure, its message the system's text. Every change goes through `io`.
    void WriteFile(const std::string& path, FileIo& io = SystemFileIo()) const;
    // Reads a store from the file at `path`. Nothing when the file is missing, not a regular file,
    // unreadable or "not a store" (see FromJson). `problems`, when given, receives why and what
    // was dropped. Does not throw (but bad_alloc).
    static std::optional<HostStore> ReadFile(const std::string& path,
                                             ReadProblems* problems = nullptr);

private:
    class Reader; // reads the file form (HostStore.cpp)
    using Value = std::variant<bool, std::int32_t, double, std::string, std::unique_ptr<HostStore>>;
    struct Entry {
        std::string key;
        Value value;
    };
    // Stores of texts in large blocks: for each, its key, the number of its texts and each text's
    // key and value, every length and count a variable-length number before its bytes.
    struct Packed {
        std::vector<std::unique_ptr<char[]>> blocks;
        std::size_t free_at = 0;          // in the last block
        std::size_t block_size = 0;       // of the last block
        std::vector<const char*> records; // where each store's record starts
        std::string scratch;              // the record being made
    };

    // The position of `key` among the packed records, or npos.
    std::size_t PackedPosition(std::string_view key) const;
    // The key of packed record `i`.
    std::string_view PackedKey(std::size_t i) const;
    // Adds `leaf` (a store of texts only) under the new `key` to the packed records; false, and
    // nothing done, when this store holds values of other kinds or the key already.
    bool PutPacked(std::string_view key, const HostStore& leaf);
    // True when the store holds texts only, and few: a candidate for packing.
    bool IsLeafOfTexts() const;
    // Reads the file form from `input` (a text, or a pair of iterators) straight into a store.
    template <typename... Input>
    static std::optional<HostStore> Parse(ReadProblems* problems, Input&&... input);
    // VisitStores of the packed records; with `release`, each block of them is freed once
    // visited, and the packed records are gone afterwards.
    void VisitPacked(const std::function<void(std::string_view key, const HostStore& store)>& visit,
                     bool release) const;
    // Turns the packed records into stores of their own, in their order.
    void Unpack() const;
    // Notes `key`, just added as the `count`-th key, in m_index, making or growing the index when
    // the count calls for it.
    void IndexNew(std::string_view key, std::size_t count) const;

    // The position of `key` in m_entries, or npos.
    std::size_t Position(std::string_view key) const;
    const Value* Find(std::string_view key) const;
    Value& Slot(std::string_view key);
    // Rebuilds m_index for the current entries with room for `slots` (a power of two).
    void Reindex(std::size_t slots) const;

    // Mutable because a const look-up may unpack the packed records (see above).
    mutable std::vector<Entry> m_entries;
    // Most stores hold a handful of keys and are searched by a scan of m_entries; a store with
    // more (a keyword table holds up to a hundred thousand) also keeps this open-addressing hash
    // index: each slot is 0 (free) or a position in m_entries (or in the packed records) plus
    // one. The keys themselves live only in m_entries (or the packed records).
    mutable std::vector<std::uint32_t> m_index;
    // Set while the store holds packed stores (and m_entries is empty).
    mutable std::unique_ptr<Packed> m_packed;
};

} // namespace tessaril
