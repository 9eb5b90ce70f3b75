// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Output file naming: safe file names and free names for files that must not replace others.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaril {

// Longest file name (in bytes) that the program composes; the file system allows 255.
constexpr std::size_t kMaxFileNameBytes = 240;

// Rewrites a file name (no folder) in place: cuts it to 240 bytes at a UTF-8 character boundary,
// then replaces each of " / * ? < > : | \ and every control character (below 32, and 127) by
// "_". Bytes from 128 up are kept. Does not throw (but bad_alloc).
void SanitizeFileName(std::string& name);

// An output file's name: `stem` with each invalid UTF-8 sequence replaced by U+FFFD (so that the
// name can be shown and logged as it is on disk) and the reserved characters of SanitizeFileName
// replaced by "_", then cut at a character boundary so that the whole name, stem + "_<number>"
// (only when `number` is above 0) + "." + `extension`, fits in 240 bytes. The number and the
// extension are never cut. Does not throw (but bad_alloc).
std::string OutputFileName(std::string_view stem, unsigned long number, std::string_view extension);

// Rewrites `path` in place to a path where no file, folder or link exists: unchanged when it is
// free, else "<base>_<n>.<extension>" for n = 1, 2, ... (the extension is what follows the last
// "." of the file name; without one the candidate ends in a bare "."). Always returns true.
bool MakeUniqueName(std::string& path);

// As MakeUniqueName with candidates "<base> (<n>).<extension>" (for the processing log).
bool MakeUniqueNameSpaced(std::string& path);

} // namespace tessaril
