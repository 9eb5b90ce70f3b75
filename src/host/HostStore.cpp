#include "host/HostStore.h"

#include "host/HostError.h"
#include "util/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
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

// Reads the file form straight into stores, key by key. A store of the keyword table can hold
// a hundred thousand keys: building an ordered JSON object first would look every key up in all
// the keys before it.
class StoreReader final : public nlohmann::json_sax<Json> {
public:
    explicit StoreReader(HostStore& root) : m_root(root) {}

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
        m_stack.push_back(&m_stack.back()->PutStore(m_key, HostStore()));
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
        } else {
            m_stack.pop_back();
            if (!m_path.empty()) {
                m_path.pop_back();
            }
        }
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
    std::vector<HostStore*> m_stack;
    std::string m_key;
    int m_arrays = 0; // depth inside arrays (their values are dropped)
    bool m_started = false;
    std::vector<std::string> m_path; // keys of the nested stores open now, below the root
    std::vector<std::string> m_dropped;
    std::string m_error;
};

std::string SystemMessage(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

} // namespace

HostStore::HostStore() = default;
HostStore::~HostStore() = default;
HostStore::HostStore(HostStore&&) noexcept = default;
HostStore& HostStore::operator=(HostStore&&) noexcept = default;

void HostStore::Clear() {
    m_entries.clear();
    m_index.clear();
}

bool HostStore::IsEmpty() const {
    return m_entries.empty();
}

bool HostStore::HasKey(std::string_view key) const {
    return Find(key) != nullptr;
}

std::optional<HostStore::Kind> HostStore::KindOf(std::string_view key) const {
    const Value* value = Find(key);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<Kind>(value->index()); // the variant's order is the order of Kind
}

std::vector<std::string> HostStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        keys.push_back(entry.key);
    }
    return keys;
}

void HostStore::VisitStores(
    const std::function<void(std::string_view key, const HostStore& store)>& visit) const {
    for (const Entry& entry : m_entries) {
        if (const auto* store = std::get_if<std::unique_ptr<HostStore>>(&entry.value)) {
            visit(entry.key, **store);
        }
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
    const std::size_t at = Position(key);
    if (at != std::string::npos) {
        return m_entries[at].value;
    }
    if (m_entries.empty()) {
        m_entries.reserve(2); // the usual nested store: a keyword and its password
    }
    m_entries.push_back(Entry{std::string(key), Value{}});
    const std::size_t count = m_entries.size();
    if (count > kScanLimit) {
        if (m_index.size() < count * 2) {
            // At most half full keeps the probe runs short.
            std::size_t slots = 64;
            while (slots < count * 4) {
                slots *= 2;
            }
            Reindex(slots);
        } else {
            const std::size_t mask = m_index.size() - 1;
            std::size_t slot = std::hash<std::string_view>{}(key)&mask;
            while (m_index[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            m_index[slot] = static_cast<std::uint32_t>(count);
        }
    }
    return m_entries.back().value;
}

void HostStore::Reindex(std::size_t slots) {
    m_index.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::size_t slot = std::hash<std::string_view>{}(m_entries[i].key) & mask;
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
    return ToJsonValue(*this).dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// Reads the file form from `input` (text in memory or a stream) straight into a store.
template <typename Input>
std::optional<HostStore> ParseStore(Input&& input, HostStore::ReadProblems* problems) {
    HostStore store;
    StoreReader reader(store);
    if (!Json::sax_parse(std::forward<Input>(input), &reader) || !reader.Started()) {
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

} // namespace

std::optional<HostStore> HostStore::FromJson(std::string_view text, ReadProblems* problems) {
    return ParseStore(text, problems);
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
    // would double the memory the program touches.
    constexpr std::size_t kBufferSize = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.get(), kBufferSize);
    in.open(path, std::ios::binary);
    if (!in) {
        return fail(std::strerror(errno));
    }
    std::optional<HostStore> store = ParseStore(in, problems);
    if (in.bad()) {
        return fail("the file could not be read");
    }
    return store;
}

} // namespace tessaril
