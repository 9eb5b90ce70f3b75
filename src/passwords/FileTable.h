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
#include <unordered_map>
#include <vector>

namespace tessaril {

// File name -> password; the type of SecuritySettings::FileMapping. Each name is kept as the
// table was given it, trimmed, in lower case and in NFC (FileTableName), so that two names the
// key rule below reduces to one key stay two entries: a lookup then sees both. Settings files of
// earlier versions, which hold the keys themselves, read as a table of those names.
using FileMappingTable = std::map<std::string, std::string>;

// The name of an entry: trimmed of white space, lower case (locale independent, non-ASCII letters
// too) and in Unicode NFC, so that names differing only in case or Unicode form are one entry.
// Does not throw (but bad_alloc).
std::string FileTableName(std::string_view name);

// The key of a file name, by which a document's name finds its entries: FileTableName, then the
// file-name rule of SanitizeFileName (240 bytes, reserved characters to "_"), then trimmed of
// white space (which the cut can leave at the end). Does not throw (but bad_alloc).
std::string NormaliseFileTableKey(std::string_view name);

// Reads table text: one entry per line (lines end at CR or LF); fields are separated by commas,
// double quotes enclose commas and "" stands for a kept quote; the first field is the name, the
// second the password, further fields are ignored. Both are trimmed of white space; a line
// without a name or a password is dropped; a later line for the same name (FileTableName) wins.
// Does not throw (but bad_alloc).
FileMappingTable ParseFileTable(std::string_view text);

// Reads the lines of a table file (line i has the number i + 1) as ParseFileTable reads them, and
// adds to `warnings` what a person should look at, each naming its lines: a name given again
// (the later line wins), different names that the key rule reduces to one key, a first line that
// looks like a column header, and passwords whose surrounding white space was removed (beyond
// the one space after the comma). Does not throw (but bad_alloc).
FileMappingTable ParseFileTableLines(const std::vector<std::string>& lines,
                                     std::vector<std::string>& warnings);

// Writes the table as text, one "name, password" line per entry ending in CR LF, in the table's
// order. A name or password holding a comma or a double quote is put in double quotes (the quote
// doubled), so ParseFileTable gives back the same table. Does not throw (but bad_alloc).
std::string FormatFileTable(const FileMappingTable& mapping);

// What the table gives a document: its password, or why there is none.
struct FileTableMatch {
    std::optional<std::string> password;
    // Without a password, why, in words for the processing log (never empty then): that the
    // table has no entry for the name (naming the nearest entry when one differs only in white
    // space, case or Unicode form), or the entries of different passwords that the name matches.
    std::string reason;
    // Whether entries of different passwords match the name (rather than none).
    bool conflict = false;
};

// The table made ready for lookups, once for a batch: every entry under its key, and under a
// looser form for naming the nearest entry. Lookups are safe from several threads. Does not
// throw (but bad_alloc).
class FileTableIndex {
public:
    FileTableIndex() = default;
    explicit FileTableIndex(const FileMappingTable& mapping);

    // The password for a document's file name (with extension, without folder), found by its
    // key. Entries that share the key give it only when their passwords are the same: a name
    // never gets the password of another name that only looks like it to the key rule.
    FileTableMatch Find(std::string_view file_name) const;

private:
    struct Entry {
        std::string name;
        std::string password;
    };
    std::unordered_map<std::string, std::vector<Entry>> m_by_key;
    std::unordered_map<std::string, std::string> m_nearest; // loose form -> first name
};

// The open password for a document's file name (FileTableIndex::Find on the table); nullopt when
// the table has none for it. Does not throw (but bad_alloc).
std::optional<std::string> LookupFilePassword(const FileMappingTable& mapping,
                                              std::string_view file_name);

// Turns every run of line breaks and white-space-only lines into one CR LF, as the table page
// does after loading and pasting. Does not throw (but bad_alloc).
std::string CleanUpBlankLines(std::string_view text);

// The lines of a table text file (any encoding the text file reader knows) as they are, blank
// ones included, so that line i has the number i + 1. nullopt when the file cannot be opened or
// read. `replaced_lines`, when given, receives how many lines held bytes that are not UTF-8 (read
// as U+FFFD; see ReplacedLinesWarning). Does not throw (but bad_alloc).
std::optional<std::vector<std::string>> ReadFileTableLines(const std::string& path,
                                                           std::size_t* replaced_lines = nullptr);

// The table text of a file's lines: each line trimmed of white space, empty lines skipped, the
// rest joined with CR LF (none after the last). Does not throw (but bad_alloc).
std::string JoinFileTableLines(const std::vector<std::string>& lines);

// Reads a table text file: JoinFileTableLines of ReadFileTableLines. Does not throw (but
// bad_alloc).
std::optional<std::string> ReadFileTableFile(const std::string& path,
                                             std::size_t* replaced_lines = nullptr);

// Writes `text` unchanged to `path` as a new file with mode 0600 (it holds passwords), replacing
// any old file only once it is complete. False when it cannot be written. Does not throw (but
// bad_alloc).
bool WriteFileTableFile(const std::string& path, std::string_view text,
                        FileIo& io = SystemFileIo());

} // namespace tessaril
