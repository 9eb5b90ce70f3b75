// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/Shard.h"

#include <charconv>
#include <filesystem>
#include <fmt/format.h>

namespace tessaril {

namespace {

// Shared by a text without a slash and by parts that are not whole numbers.
constexpr std::string_view kShardUsage = "expected K/N with whole numbers 1 <= K <= N, e.g. 2/4";

// std::from_chars takes a leading minus but no plus or blanks, and the whole text must be used:
// "2x", " 2" and "" fail, as does a number too large for int. "-1" parses, and the range checks in
// ParseShard reject it.
std::optional<int> ParseWhole(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// FNV-1a over the bytes, then the SplitMix64 finaliser so that the low bits the modulo keeps
// depend on every byte. Fixed here, not std::hash: every machine and every build must agree.
std::uint64_t StableHash(std::string_view key) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

} // namespace

// The checks run in order: slash, then numbers, then N, then K. "0/0" thus gets the N message,
// "3/2" gets "between 1 and 2", and "1/2/3" fails as a number because the count text is "2/3".
std::optional<Shard> ParseShard(std::string_view text, std::string& error) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        error = fmt::format("--shard '{}': {}", text, kShardUsage);
        return std::nullopt;
    }
    const auto index = ParseWhole(text.substr(0, slash));
    const auto count = ParseWhole(text.substr(slash + 1));
    if (!index || !count) {
        error = fmt::format("--shard '{}': {}", text, kShardUsage);
        return std::nullopt;
    }
    if (*count < 1) {
        error = fmt::format("--shard '{}': the number of shares N must be at least 1", text);
        return std::nullopt;
    }
    if (*index < 1 || *index > *count) {
        error = fmt::format("--shard '{}': the share K must be between 1 and {}", text, *count);
        return std::nullopt;
    }
    return Shard{*index, *count};
}

int ShareOf(std::string_view key, int count) noexcept {
    // A count of 1 or less is share 1 without hashing, which also keeps the modulo from dividing
    // by zero.
    if (count <= 1) {
        return 1;
    }
    // Shares are 1-based: a hash whose remainder by 4 is 3 gives share 4.
    return static_cast<int>(StableHash(key) % static_cast<std::uint64_t>(count)) + 1;
}

std::string ShareKey(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path normal = fs::path(path).lexically_normal();
    if (!folder.empty()) {
        // Both paths are made lexically normal without touching the file system:
        // "/in/sub/../a.pdf" under folder "/in" gives "a.pdf".
        const fs::path relative = normal.lexically_relative(fs::path(folder).lexically_normal());
        // An empty result (for example one path absolute and the other relative) or one starting
        // with ".." means the path is not under the folder. Its full normal path is then the key,
        // so its share depends on where that path lies.
        if (!relative.empty() && *relative.begin() != "..") {
            return relative.generic_string();
        }
    }
    return normal.generic_string();
}

std::vector<std::string> SelectShard(const std::vector<std::string>& inputs,
                                     const std::string& folder, Shard shard) {
    // Each input is judged on its own key alone, so order is kept and a repeated input is kept
    // each time.
    std::vector<std::string> selected;
    for (const std::string& input : inputs) {
        if (ShareOf(ShareKey(input, folder), shard.count) == shard.index) {
            selected.push_back(input);
        }
    }
    return selected;
}

} // namespace tessaril
