// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The filename-to-password table: its text form (one "name, password" line per entry), the
// stored table of normalised names, and the lookup of a document's open password by its name.

#include "util/FileIo.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaril {

// Normalised file name -> password; the type of SecuritySettings::FileMapping.
using FileMappingTable = std::map<std::string, std::string>;

// The key of a file name: lower case (locale independent, non-ASCII letters too), then the
// file-name rule of SanitizeFileName (240 bytes, reserved characters to "_"), then trimmed of
// white space (which the cut can leave at the end). Does not throw (but bad_alloc).
std::string NormaliseFileTableKey(std::string_view name);

// Reads table text: one entry per line (lines end at CR or LF); fields are separated by commas,
// double quotes enclose commas and "" stands for a kept quote; the first field is the name, the
// second the password, further fields are ignored. Both are trimmed of white space; a line
// without a name or a password is dropped; a later line for the same key wins. Does not throw
// (but bad_alloc).
FileMappingTable ParseFileTable(std::string_view text);

// Writes the table as text, one "name, password" line per entry ending in CR LF, in the table's
// order. A name or password holding a comma or a double quote is put in double quotes (the quote
// doubled), so ParseFileTable gives back the same table. Does not throw (but bad_alloc).
std::string FormatFileTable(const FileMappingTable& mapping);

// The open password for a document's file name (with extension, without folder), found by its
// normalised key; nullopt when the table has no entry for it. Does not throw (but bad_alloc).
std::optional<std::string> LookupFilePassword(const FileMappingTable& mapping,
                                              std::string_view file_name);

// Turns every run of line breaks and white-space-only lines into one CR LF, as the table page
// does after loading and pasting. Does not throw (but bad_alloc).
std::string CleanUpBlankLines(std::string_view text);

// Reads a table text file (any encoding the text file reader knows): each line trimmed of white
// space, empty lines skipped, the rest joined with CR LF (none after the last). nullopt when the
// file cannot be opened or read. `replaced_lines`, when given, receives how many lines held bytes
// that are not UTF-8 (read as U+FFFD; see ReplacedLinesWarning). Does not throw (but bad_alloc).
std::optional<std::string> ReadFileTableFile(const std::string& path,
                                             std::size_t* replaced_lines = nullptr);

// Writes `text` unchanged to `path` as a new file with mode 0600 (it holds passwords), replacing
// any old file only once it is complete. False when it cannot be written. Does not throw (but
// bad_alloc).
bool WriteFileTableFile(const std::string& path, std::string_view text,
                        FileIo& io = SystemFileIo());

} // namespace tessaril
