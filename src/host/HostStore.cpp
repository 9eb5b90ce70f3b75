// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostStore.h"

#include "host/HostError.h"
#include "util/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaril {

namespace {

using Json = nlohmann::ordered_json;

// Our deepest store is four levels (DictionaryPwd.Entries.N); anything far deeper is not a
// settings file, and refusing it keeps the recursive reader off the end of the stack.
constexpr int kMaxDepth = 32;
// Stores with up to this many keys are searched by a scan, without a hash index.
constexpr std::size_t kScanLimit = 8;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

template <typename T, typename Variant> const T* As(const Variant* value) {
    return value ? std::get_if<T>(value) : nullptr;
}

Json ToJsonValue(const HostStore& store);

std::string SystemMessage(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace

// Reads the file form straight into stores, key by key. A store of the keyword table can hold
// a hundred thousand keys: building an ordered JSON object first would look every key up in all
// the keys before it. A nested store is filled on its own and handed to its parent when it ends,
// so that a small store of texts can go into its parent's packed records instead of a store of
// its own; the stores that end so are kept for the next one, with their room.
class HostStore::Reader final : public nlohmann::json_sax<Json> {
public:
    explicit Reader(HostStore& root) : m_root(root) {}

    bool null() override { // no getter serves null
        Dropped();
        return true;
    }
    bool boolean(bool value) override {
        if (Target()) {
            Target()->PutBool(m_key, value);
        }
        return true;
    }
    bool number_integer(number_integer_t value) override {
        if (Target()) {
            // Whole numbers outside the int range stay numbers: the double getter serves them.
            if (value >= kIntMin && value <= kIntMax) {
                Target()->PutInt(m_key, static_cast<std::int32_t>(value));
            } else {
                Target()->PutDouble(m_key, static_cast<double>(value));
            }
        }
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (Target()) {
            if (value <= static_cast<number_unsigned_t>(kIntMax)) {
                Target()->PutInt(m_key, static_cast<std::int32_t>(value));
            } else {
                Target()->PutDouble(m_key, static_cast<double>(value));
            }
        }
        return true;
    }
    bool number_float(number_float_t value, const string_t&) override {
        if (Target()) {
            Target()->PutDouble(m_key, value);
        }
        return true;
    }
    // Keys and texts are copied, not moved, out of the parser's buffer: a moved-from buffer
    // would grow again, character by character, for the next token.
    bool string(string_t& value) override {
        if (Target()) {
            Target()->PutText(m_key, std::string(value));
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        if (m_stack.empty() && m_arrays == 0 && !m_started) {
            m_started = true;
            m_stack.push_back(&m_root);
            return true;
        }
        if (m_arrays > 0) {
            ++m_arrays; // objects inside arrays are dropped with the array
            return true;
        }
        if (static_cast<int>(m_stack.size()) >= kMaxDepth) {
            m_error = "the settings are nested deeper than any settings file's";
            return false;
        }
        std::unique_ptr<HostStore> child;
        if (m_spare.empty()) {
            child = std::make_unique<HostStore>();
        } else {
            child = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_stack.push_back(child.get());
        m_open.push_back(std::move(child));
        m_path.push_back(m_key);
        return true;
    }
    bool key(string_t& value) override {
        m_key = value;
        return true;
    }
    bool end_object() override {
        if (m_arrays > 0) {
            --m_arrays;
            return true;
        }
        m_stack.pop_back();
        if (m_path.empty()) {
            return true; // the root
        }
        std::unique_ptr<HostStore> child = std::move(m_open.back());
        m_open.pop_back();
        if (child->m_packed) {
            // Packed groups are read through, not looked up in (a keyword table's entries):
            // their index is made again only when a look-up needs it.
            std::vector<std::uint32_t>().swap(child->m_index);
        }
        HostStore& parent = *m_stack.back();
        if (child->IsLeafOfTexts() && parent.PutPacked(m_path.back(), *child)) {
            child->Clear();
            m_spare.push_back(std::move(child));
        } else {
            parent.PutStore(m_path.back(), std::move(*child));
        }
        m_path.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (!m_started) {
            m_error = "the file holds no JSON object";
            return false; // not an object: not a store
        }
        Dropped();
        ++m_arrays;
        return true;
    }
    bool end_array() override {
        --m_arrays;
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the
        // bracketed id, which says nothing to a person.
        std::string message = error.what();
        if (message.starts_with('[')) {
            const std::size_t close = message.find("] ");
            message.erase(0, close == std::string::npos ? 0 : close + 2);
        }
        m_error = message;
        return false;
    }

    // Whether the text was one JSON object.
    bool Started() const { return m_started; }
    // Why the reading stopped, when a reader rule stopped it.
    const std::string& Error() const { return m_error; }
    // Dotted keys of the values that were dropped.
    std::vector<std::string>& DroppedKeys() { return m_dropped; }

private:
    // The store that takes the current value, or null inside an array or outside the object.
    HostStore* Target() { return m_arrays == 0 && !m_stack.empty() ? m_stack.back() : nullptr; }

    // Notes the current key as one whose value is dropped (values inside a dropped array are
    // not noted again).
    void Dropped() {
        if (!Target()) {
            return;
        }
        std::string dotted;
        for (const std::string& part : m_path) {
            dotted += part + '.';
        }
        m_dropped.push_back(dotted + m_key);
    }

    HostStore& m_root;
    std::vector<HostStore*> m_stack;                 // the root and the open nested stores
    std::vector<std::unique_ptr<HostStore>> m_open;  // the open nested stores, owned here
    std::vector<std::unique_ptr<HostStore>> m_spare; // emptied stores, for the next ones
    std::string m_key;
    int m_arrays = 0; // depth inside arrays (their values are dropped)
    bool m_started = false;
    std::vector<std::string> m_path; // keys of the nested stores open now, below the root
    std::vector<std::string> m_dropped;
    std::string m_error;
};

HostStore::HostStore() = default;
HostStore::~HostStore() = default;
HostStore::HostStore(HostStore&&) noexcept = default;
HostStore& HostStore::operator=(HostStore&&) noexcept = default;

void HostStore::Clear() {
    m_entries.clear();
    m_index.clear();
    m_packed.reset();
}

bool HostStore::IsEmpty() const {
    return m_entries.empty() && (!m_packed || m_packed->records.empty());
}

bool HostStore::HasKey(std::string_view key) const {
    if (m_packed) {
        return PackedPosition(key) != std::string::npos;
    }
    return Find(key) != nullptr;
}

std::optional<HostStore::Kind> HostStore::KindOf(std::string_view key) const {
    if (m_packed) {
        return PackedPosition(key) != std::string::npos ? std::optional(Kind::Store) : std::nullopt;
    }
    const Value* value = Find(key);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<Kind>(value->index()); // the variant's order is the order of Kind
}

std::vector<std::string> HostStore::Keys() const {
    std::vector<std::string> keys;
    if (m_packed) {
        keys.reserve(m_packed->records.size());
        for (std::size_t i = 0; i < m_packed->records.size(); ++i) {
            keys.emplace_back(PackedKey(i));
        }
        return keys;
    }
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        keys.push_back(entry.key);
    }
    return keys;
}

namespace {

// Counts and lengths of packed records: seven bits a byte, low bits first, the high bit set on
// every byte but the last (one byte for the short texts of a keyword table).
std::size_t ReadCount(const char*& at) {
    std::size_t count = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        count |= std::size_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80u)) {
            return count;
        }
    }
}

std::string_view ReadBytes(const char*& at) {
    const std::size_t size = ReadCount(at);
    const std::string_view bytes(at, size);
    at += size;
    return bytes;
}

void AppendCount(std::string& out, std::size_t count) {
    while (count >= 0x80) {
        out += static_cast<char>((count & 0x7F) | 0x80);
        count >>= 7;
    }
    out += static_cast<char>(count);
}

void AppendBytes(std::string& out, std::string_view bytes) {
    AppendCount(out, bytes.size());
    out.append(bytes);
}

// Packed records go into blocks of this size (a larger record gets a block of its own), so that
// the records never move and the blocks grow without copying.
constexpr std::size_t kPackedBlock = std::size_t{256} << 10;

} // namespace

void HostStore::VisitStores(
    const std::function<void(std::string_view key, const HostStore& store)>& visit) const {
    if (m_packed) {
        VisitPacked(visit, false);
        return;
    }
    for (const Entry& entry : m_entries) {
        if (const auto* store = std::get_if<std::unique_ptr<HostStore>>(&entry.value)) {
            visit(entry.key, **store);
        }
    }
}

void HostStore::TakeStores(
    const std::function<void(std::string_view key, const HostStore& store)>& visit) {
    if (m_packed) {
        VisitPacked(visit, true);
        return;
    }
    for (Entry& entry : m_entries) {
        if (auto* store = std::get_if<std::unique_ptr<HostStore>>(&entry.value)) {
            visit(entry.key, **store);
            store->reset();
        }
    }
    std::erase_if(m_entries, [](const Entry& entry) {
        return std::holds_alternative<std::unique_ptr<HostStore>>(entry.value);
    });
    m_index.clear();
    if (m_entries.size() > kScanLimit) {
        std::size_t slots = 64;
        while (slots < m_entries.size() * 4) {
            slots *= 2;
        }
        Reindex(slots);
    }
}

void HostStore::VisitPacked(
    const std::function<void(std::string_view key, const HostStore& store)>& visit,
    bool release) const {
    // Each packed store is visited as a store of its own, made afresh in one object that keeps
    // its room from one to the next.
    HostStore store;
    Packed& packed = *m_packed;
    std::size_t block = 0; // of the record visited last
    for (const char* start : packed.records) {
        // A block's first record starts it: the blocks before it are done with.
        if (release && block + 1 < packed.blocks.size() &&
            start == packed.blocks[block + 1].get()) {
            packed.blocks[block++].reset();
        }
        const char* at = start;
        const std::string_view key = ReadBytes(at);
        const std::size_t count = ReadCount(at);
        // The same keys as the last one (the usual case): only the texts change.
        bool same = store.m_entries.size() == count;
        const char* texts = at;
        for (std::size_t i = 0; same && i < count; ++i) {
            same = ReadBytes(at) == store.m_entries[i].key;
            ReadBytes(at);
        }
        at = texts;
        if (!same) {
            store.Clear();
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view name = ReadBytes(at);
            const std::string_view text = ReadBytes(at);
            if (same) {
                std::get<std::string>(store.m_entries[i].value).assign(text);
            } else {
                store.PutText(name, std::string(text));
            }
        }
        visit(key, store);
    }
    if (release) {
        m_packed.reset();
        m_index.clear();
    }
}

std::string_view HostStore::PackedKey(std::size_t i) const {
    const char* at = m_packed->records[i];
    return ReadBytes(at);
}

std::size_t HostStore::PackedPosition(std::string_view key) const {
    const std::size_t count = m_packed->records.size();
    if (m_index.empty() && count > kScanLimit) {
        // The reader drops the index of a packed group that it has finished (see
        // Reader::end_object); the first look-up makes it again.
        std::size_t slots = 64;
        while (slots < count * 4) {
            slots *= 2;
        }
        Reindex(slots);
    }
    if (m_index.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (PackedKey(i) == key) {
                return i;
            }
        }
        return std::string::npos;
    }
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t taken = m_index[slot];
        if (taken == 0) {
            return std::string::npos;
        }
        if (PackedKey(taken - 1) == key) {
            return taken - 1;
        }
    }
}

bool HostStore::IsLeafOfTexts() const {
    constexpr std::size_t kLeafTexts = 8;
    if (m_packed || m_entries.size() > kLeafTexts) {
        return false;
    }
    for (const Entry& entry : m_entries) {
        if (!std::holds_alternative<std::string>(entry.value)) {
            return false;
        }
    }
    return true;
}

bool HostStore::PutPacked(std::string_view key, const HostStore& leaf) {
    if (!m_packed) {
        if (!m_entries.empty()) {
            return false;
        }
        m_packed = std::make_unique<Packed>();
        m_index.clear();
    }
    // Whether the key is there already and, with an index that has room, the free slot that
    // takes it: one probe for both, as a keyword table's entries come by the hundred thousand.
    std::size_t free_slot = std::string::npos;
    if (!m_index.empty() && m_index.size() >= (m_packed->records.size() + 1) * 2) {
        const std::size_t mask = m_index.size() - 1;
        for (std::size_t slot = std::hash<std::string_view>{}(key)&mask;;
             slot = (slot + 1) & mask) {
            const std::uint32_t taken = m_index[slot];
            if (taken == 0) {
                free_slot = slot;
                break;
            }
            if (PackedKey(taken - 1) == key) {
                return false;
            }
        }
    } else if (PackedPosition(key) != std::string::npos) {
        return false;
    }
    Packed& packed = *m_packed;
    if (packed.records.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::length_error("settings store too large"); // the index counts in 32 bits
    }
    std::string& record = packed.scratch;
    record.clear();
    AppendBytes(record, key);
    AppendCount(record, leaf.m_entries.size());
    for (const Entry& entry : leaf.m_entries) {
        AppendBytes(record, entry.key);
        AppendBytes(record, std::get<std::string>(entry.value));
    }
    if (packed.blocks.empty() || packed.block_size - packed.free_at < record.size()) {
        packed.block_size = std::max(kPackedBlock, record.size());
        packed.blocks.push_back(std::make_unique_for_overwrite<char[]>(packed.block_size));
        packed.free_at = 0;
    }
    char* at = packed.blocks.back().get() + packed.free_at;
    std::memcpy(at, record.data(), record.size());
    packed.free_at += record.size();
    packed.records.push_back(at);
    if (free_slot != std::string::npos) {
        m_index[free_slot] = static_cast<std::uint32_t>(packed.records.size());
    } else {
        IndexNew(PackedKey(packed.records.size() - 1), packed.records.size());
    }
    return true;
}

void HostStore::Unpack() const {
    if (!m_packed) {
        return;
    }
    const std::unique_ptr<Packed> packed = std::move(m_packed);
    m_index.clear();
    m_entries.reserve(packed->records.size());
    for (const char* start : packed->records) {
        const char* at = start;
        const std::string_view key = ReadBytes(at);
        const std::size_t count = ReadCount(at);
        auto store = std::make_unique<HostStore>();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view name = ReadBytes(at);
            store->PutText(name, std::string(ReadBytes(at)));
        }
        m_entries.push_back(Entry{std::string(key), Value(std::move(store))});
    }
    if (m_entries.size() > kScanLimit) {
        std::size_t slots = 64;
        while (slots < m_entries.size() * 4) {
            slots *= 2;
        }
        Reindex(slots);
    }
}

bool HostStore::GetBool(std::string_view key, bool fallback) const {
    const bool* value = As<bool>(Find(key));
    return value ? *value : fallback;
}

std::int32_t HostStore::GetInt(std::string_view key, std::int32_t fallback) const {
    const Value* value = Find(key);
    if (const std::int32_t* i = As<std::int32_t>(value)) {
        return *i;
    }
    if (const double* d = As<double>(value)) {
        // Only a whole number that fits: truncating 2.5 or wrapping 1e10 would invent a value.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= kIntMin && *d <= kIntMax) {
            return static_cast<std::int32_t>(*d);
        }
    }
    return fallback;
}

double HostStore::GetDouble(std::string_view key, double fallback) const {
    const Value* value = Find(key);
    if (const double* d = As<double>(value)) {
        return *d;
    }
    if (const std::int32_t* i = As<std::int32_t>(value)) {
        return *i;
    }
    return fallback;
}

std::string HostStore::GetText(std::string_view key, std::string fallback) const {
    const std::string* value = As<std::string>(Find(key));
    return value ? *value : fallback;
}

const std::string* HostStore::FindText(std::string_view key) const {
    return As<std::string>(Find(key));
}

const HostStore* HostStore::FindStore(std::string_view key) const {
    Unpack();
    const auto* value = As<std::unique_ptr<HostStore>>(Find(key));
    return value ? value->get() : nullptr;
}

HostStore* HostStore::FindStore(std::string_view key) {
    return const_cast<HostStore*>(std::as_const(*this).FindStore(key));
}

void HostStore::PutBool(std::string_view key, bool value) {
    Slot(key) = value;
}
void HostStore::PutInt(std::string_view key, std::int32_t value) {
    Slot(key) = value;
}
void HostStore::PutDouble(std::string_view key, double value) {
    Slot(key) = value;
}
void HostStore::PutText(std::string_view key, std::string value) {
    Slot(key) = std::move(value);
}

HostStore& HostStore::PutStore(std::string_view key, HostStore store) {
    auto owned = std::make_unique<HostStore>(std::move(store));
    HostStore& placed = *owned;
    Slot(key) = std::move(owned);
    return placed;
}

std::size_t HostStore::Position(std::string_view key) const {
    // Values are looked up only in unpacked stores: a packed one holds stores alone, which
    // FindStore unpacks, and the getters of other kinds read as missing.
    if (m_packed) {
        return std::string::npos;
    }
    if (m_index.empty()) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key == key) {
                return i;
            }
        }
        return std::string::npos;
    }
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t taken = m_index[slot];
        if (taken == 0) {
            return std::string::npos;
        }
        if (m_entries[taken - 1].key == key) {
            return taken - 1;
        }
    }
}

const HostStore::Value* HostStore::Find(std::string_view key) const {
    const std::size_t at = Position(key);
    return at == std::string::npos ? nullptr : &m_entries[at].value;
}

HostStore::Value& HostStore::Slot(std::string_view key) {
    Unpack();
    const std::size_t at = Position(key);
    if (at != std::string::npos) {
        return m_entries[at].value;
    }
    if (m_entries.empty()) {
        m_entries.reserve(2); // the usual nested store: a keyword and its password
    }
    m_entries.push_back(Entry{std::string(key), Value{}});
    IndexNew(key, m_entries.size());
    return m_entries.back().value;
}

void HostStore::IndexNew(std::string_view key, std::size_t count) const {
    if (count <= kScanLimit) {
        return;
    }
    if (m_index.size() < count * 2) {
        // At most half full keeps the probe runs short.
        std::size_t slots = 64;
        while (slots < count * 4) {
            slots *= 2;
        }
        Reindex(slots);
        return;
    }
    const std::size_t mask = m_index.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(key)&mask;
    while (m_index[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    m_index[slot] = static_cast<std::uint32_t>(count);
}

void HostStore::Reindex(std::size_t slots) const {
    m_index.assign(slots, 0);
    const std::size_t mask = slots - 1;
    const std::size_t count = m_packed ? m_packed->records.size() : m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = m_packed ? PackedKey(i) : std::string_view(m_entries[i].key);
        std::size_t slot = std::hash<std::string_view>{}(key)&mask;
        while (m_index[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        m_index[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

namespace {

Json ToJsonValue(const HostStore& store) {
    Json object = Json::object();
    // A store's keys are unique, so each goes straight to the end of the object (the object's
    // own insertion would compare it with every key before it).
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    const std::vector<std::string> keys = store.Keys();
    members.reserve(keys.size());
    for (const std::string& key : keys) {
        switch (*store.KindOf(key)) {
        case HostStore::Kind::Bool:
            members.emplace_back(key, store.GetBool(key, false));
            break;
        case HostStore::Kind::Int:
            members.emplace_back(key, store.GetInt(key, 0));
            break;
        case HostStore::Kind::Double:
            // Stored as a JSON float, which the serializer always writes with a fraction or an
            // exponent, so the value reads back as a double and never looks like an int.
            members.emplace_back(key, store.GetDouble(key, 0.0));
            break;
        case HostStore::Kind::Text:
            members.emplace_back(key, store.GetText(key, {}));
            break;
        case HostStore::Kind::Store:
            members.emplace_back(key, ToJsonValue(*store.FindStore(key)));
            break;
        }
    }
    return object;
}

} // namespace

std::string HostStore::ToJson() const {
    return ToJsonValue(*this).dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// A file read in pieces for the parser, which takes it a character at a time through
// FileCharIterator: a settings file with a large keyword table runs to many megabytes, which
// need not all be in memory at once.
class FileChars {
public:
    explicit FileChars(int fd) : m_fd(fd) {}
    // Reads the next piece into the buffer and points [at, end) at it; false at the end of the
    // file and after a read error (Failed).
    bool Refill(const char*& at, const char*& end) {
        while (!m_done) {
            const ssize_t got = ::read(m_fd, m_buffer.get(), kSize);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            m_failed = got < 0;
            m_done = got <= 0;
            if (got > 0) {
                at = m_buffer.get();
                end = at + got;
                return true;
            }
        }
        return false;
    }
    bool Failed() const { return m_failed; }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 16;
    int m_fd;
    std::unique_ptr<char[]> m_buffer = std::make_unique_for_overwrite<char[]>(kSize);
    bool m_done = false;
    bool m_failed = false;
};

// Walks the pieces of a FileChars. It keeps the current piece's bounds itself, so that taking a
// character is a pointer step (the parser takes sixteen million of them from a large table);
// only at the end of a piece does it ask for the next.
class FileCharIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    FileCharIterator() = default; // the end
    explicit FileCharIterator(FileChars& chars) : m_chars(&chars) {}
    reference operator*() const { return *m_at; }
    FileCharIterator& operator++() {
        ++m_at;
        return *this;
    }
    FileCharIterator operator++(int) {
        FileCharIterator before = *this;
        ++m_at;
        return before;
    }
    bool operator==(const FileCharIterator& other) const { return AtEnd() == other.AtEnd(); }

private:
    bool AtEnd() const { return m_at == m_end && (!m_chars || !m_chars->Refill(m_at, m_end)); }
    FileChars* m_chars = nullptr;
    // The unread part of the current piece; mutable because comparing with the end reads on.
    mutable const char* m_at = nullptr;
    mutable const char* m_end = nullptr;
};

} // namespace

template <typename... Input>
std::optional<HostStore> HostStore::Parse(ReadProblems* problems, Input&&... input) {
    HostStore store;
    Reader reader(store);
    if (!Json::sax_parse(std::forward<Input>(input)..., &reader) || !reader.Started()) {
        if (problems) {
            problems->error =
                reader.Error().empty() ? "the file holds no JSON object" : reader.Error();
        }
        return std::nullopt;
    }
    if (problems) {
        problems->dropped = std::move(reader.DroppedKeys());
    }
    return store;
}

std::optional<HostStore> HostStore::FromJson(std::string_view text, ReadProblems* problems) {
    return Parse(problems, text);
}

namespace {

// The file that writing `path` means: a symbolic link is followed to the file it names (also
// when that file does not exist yet), so the link stays a link.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return current;
        }
        current = link.is_absolute()
                      ? link.string()
                      : (std::filesystem::path(current).parent_path() / link).string();
    }
    throw HostError(HostError::Code::System, path, SystemMessage("Cannot follow", ELOOP));
}

} // namespace

void HostStore::WriteFile(const std::string& given_path, FileIo& io) const {
    const std::string bytes = ToJson();
    const std::string path = FollowLinks(given_path);
    const std::filesystem::path target(path);
    if (path.empty() || !target.has_filename()) {
        throw HostError(HostError::Code::System, given_path, "Not a file name");
    }
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        // A device or a folder is never replaced by a settings file.
        throw HostError(HostError::Code::System, given_path, "Not a regular file: " + path);
    }
    AtomicFile file(io);
    if (!file.Create(path, 0600)) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot create", errno));
    }
    // Exactly 0600 whatever the umask: the file holds passwords.
    if (io.ChangeMode(file.Descriptor(), 0600) != 0) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot protect", errno));
    }
    if (!file.Write(bytes)) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot write", errno));
    }
    if (!file.Commit()) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot replace", errno));
    }
}

std::optional<HostStore> HostStore::ReadFile(const std::string& path, ReadProblems* problems) {
    const auto fail = [problems](std::string why) -> std::optional<HostStore> {
        if (problems) {
            problems->error = std::move(why);
        }
        return std::nullopt;
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) {
        return fail(ec.message());
    }
    if (!std::filesystem::is_regular_file(status)) {
        return fail(std::filesystem::is_directory(status) ? "it is a folder, not a file"
                                                          : "it is not a regular file");
    }
    // Parsed as it is read, through one modest buffer: a settings file with a large keyword
    // table runs to many megabytes, and holding all of it as well as the stores made from it
    // would double the memory the program touches. The parser takes the characters straight
    // from the buffer (a stream would cost it a call for each).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    FileChars chars(fd);
    std::optional<HostStore> store = Parse(problems, FileCharIterator(chars), FileCharIterator());
    ::close(fd);
    if (chars.Failed()) {
        return fail("the file could not be read");
    }
    return store;
}

} // namespace tessaril
