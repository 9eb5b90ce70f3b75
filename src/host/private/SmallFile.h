// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reading a small PDF whole, so that qpdf parses it from memory.

#include <cstddef>
#include <optional>
#include <string>

namespace tessaril {

// Files up to this size are read whole and parsed from memory: qpdf reads a file on disk
// through a seek and a read for every object it parses, a system call pair that costs about a
// tenth of opening a small document. Larger files (scans, images), where the objects are few
// for their bytes, stay on disk, so that a batch holds at most this much more of each document
// it has open.
inline constexpr std::size_t kInMemoryLimit = std::size_t{4} << 20;

// The contents of the regular file at `path` if it holds at most kInMemoryLimit bytes; empty
// when it is larger or cannot be read here (the caller then lets qpdf open the file, which
// reports the failure in its own words). Does not throw, except std::bad_alloc.
std::optional<std::string> ReadSmallFile(const std::string& path);

} // namespace tessaril
