#include "host/HostStore.h"

#include "host/HostError.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tessaril {

namespace {

using Json = nlohmann::ordered_json;

// Our deepest store is four levels (DictionaryPwd.Entries.N); anything far deeper is not a
// settings file, and refusing it keeps the recursive reader off the end of the stack.
constexpr int kMaxDepth = 32;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

template <typename T, typename Variant> const T* As(const Variant* value) {
    return value ? std::get_if<T>(value) : nullptr;
}

Json ToJsonValue(const HostStore& store);

bool FillFromJson(HostStore& store, const Json& object, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    for (const auto& [key, value] : object.items()) {
        switch (value.type()) {
        case Json::value_t::boolean:
            store.PutBool(key, value.get<bool>());
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            // Whole numbers outside the int range stay numbers: the double getter serves them.
            if (value.is_number_integer() && value.get<std::int64_t>() >= kIntMin &&
                value.get<std::int64_t>() <= kIntMax) {
                store.PutInt(key, static_cast<std::int32_t>(value.get<std::int64_t>()));
            } else {
                store.PutDouble(key, value.get<double>());
            }
            break;
        }
        case Json::value_t::number_float:
            store.PutDouble(key, value.get<double>());
            break;
        case Json::value_t::string:
            store.PutText(key, value.get<std::string>());
            break;
        case Json::value_t::object: {
            HostStore nested;
            if (!FillFromJson(nested, value, depth + 1)) {
                return false;
            }
            store.PutStore(key, std::move(nested));
            break;
        }
        default: // null, arrays, binary: no getter serves them
            break;
        }
    }
    return true;
}

std::string SystemMessage(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Closes and removes a half-written temporary file on every failure path.
class TempFile {
public:
    explicit TempFile(std::string pattern) : m_path(std::move(pattern)) {
        m_fd = ::mkstemp(m_path.data());
        if (m_fd < 0) {
            m_path.clear();
        }
    }
    ~TempFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // Closes the descriptor; false (errno set) when the close reports a write error.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    // The file has been renamed into place: nothing left to remove.
    void Release() { m_path.clear(); }

private:
    std::string m_path;
    int m_fd = -1;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw HostError(HostError::Code::System, path, SystemMessage("Cannot write", errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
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

const HostStore::Value* HostStore::Find(std::string_view key) const {
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].value;
}

HostStore::Value& HostStore::Slot(std::string_view key) {
    const auto it = m_index.find(key);
    if (it != m_index.end()) {
        return m_entries[it->second].value;
    }
    m_index.emplace(std::string(key), m_entries.size());
    m_entries.push_back(Entry{std::string(key), Value{}});
    return m_entries.back().value;
}

namespace {

Json ToJsonValue(const HostStore& store) {
    Json object = Json::object();
    for (const std::string& key : store.Keys()) {
        switch (*store.KindOf(key)) {
        case HostStore::Kind::Bool:
            object[key] = store.GetBool(key, false);
            break;
        case HostStore::Kind::Int:
            object[key] = store.GetInt(key, 0);
            break;
        case HostStore::Kind::Double:
            // Stored as a JSON float, which the serializer always writes with a fraction or an
            // exponent, so the value reads back as a double and never looks like an int.
            object[key] = store.GetDouble(key, 0.0);
            break;
        case HostStore::Kind::Text:
            object[key] = store.GetText(key, {});
            break;
        case HostStore::Kind::Store:
            object[key] = ToJsonValue(*store.FindStore(key));
            break;
        }
    }
    return object;
}

} // namespace

std::string HostStore::ToJson() const {
    return ToJsonValue(*this).dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<HostStore> HostStore::FromJson(std::string_view text) {
    const Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    HostStore store;
    if (!FillFromJson(store, parsed, 1)) {
        return std::nullopt;
    }
    return store;
}

void HostStore::WriteFile(const std::string& path) const {
    const std::string bytes = ToJson();
    const std::filesystem::path target(path);
    if (path.empty() || !target.has_filename()) {
        throw HostError(HostError::Code::System, path, "Not a file name");
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // A short fixed name keeps the temporary name legal whatever the length of the final one.
    TempFile temp((folder / ".tessaril-save-XXXXXX").string());
    if (temp.fd() < 0) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot create", errno));
    }
    if (::fchmod(temp.fd(), 0600) != 0) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot protect", errno));
    }
    WriteAll(temp.fd(), bytes, path);
    if (::fsync(temp.fd()) != 0 || !temp.Close()) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot write", errno));
    }
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        throw HostError(HostError::Code::System, path, SystemMessage("Cannot replace", errno));
    }
    temp.Release();
    // Make the rename itself durable; the new content is already complete either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<HostStore> HostStore::ReadFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return FromJson(bytes.str());
}

} // namespace tessaril
