// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Shares of one input list for several machines: `tessaril run --shard K/N` secures only the
// files of share K, so that N runs, one per machine, each with its own password log, secure
// every file of a folder exactly once between them.
//
// A file's share is a hash of its path relative to the input folder, taken modulo N. It depends
// on nothing but that path and N: not on the order in which the file system lists the folder,
// not on the other files (a file added later leaves every other file in its share), not on the
// folder's place on each machine. Shares are even on average (each holds a 1/N chance of every
// file), not exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaril {

struct Shard {
    int index = 1; // K: 1-based
    int count = 1; // N
};

// Reads "K/N" with whole numbers 1 <= K <= N. On failure returns nothing and sets `error` to a
// message for the user. Does not throw except std::bad_alloc.
std::optional<Shard> ParseShard(std::string_view text, std::string& error);

// The share (1..count) of the file whose path relative to the input folder is `key` (with '/'
// between its parts). `count` must be at least 1. Does not throw.
int ShareOf(std::string_view key, int count) noexcept;

// The key of `path` for ShareOf: its path relative to `folder` with '/' between the parts; the
// path itself, made lexically normal, when `folder` is empty or does not hold it.
std::string ShareKey(const std::string& path, const std::string& folder);

// The inputs that belong to `shard`, in their order. Inputs under `folder` are keyed by their
// path relative to it (see ShareKey).
std::vector<std::string> SelectShard(const std::vector<std::string>& inputs,
                                     const std::string& folder, Shard shard);

} // namespace tessaril
