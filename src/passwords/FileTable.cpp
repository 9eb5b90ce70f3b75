// SPDX-License-Identifier: AGPL-3.0-or-later
#include "passwords/FileTable.h"

#include "util/CTextFileException.h"
#include "util/CTextFileRead.h"
#include "util/CTextFileWrite.h"
#include "util/FileNames.h"
#include "util/StringUtil.h"
#include "util/TableText.h"
#include "util/TextConv.h"

#include <fmt/format.h>

// Must be defined before pcre2.h is included: it selects the 8-bit code-unit API, the one the
// unsuffixed pcre2_* names used in CleanUpBlankLines resolve to.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <cctype>
#include <memory>
#include <pcre2.h>
#include <stdexcept>
#include <unicode/uchar.h>
#include <vector>

namespace tessaril {

namespace {

std::string QuoteIfNeeded(const std::string& field) {
    return QuoteTableField(std::string_view(field));
}

// Deleters for the unique_ptrs in CleanUpBlankLines, so the compiled pattern and match data are
// freed on every return path and when that function throws.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

// Trims, lower-cases, puts the text into NFC and trims again, so "  Report.PDF " and "report.pdf"
// give the same name. ParseFileTable, ParseFileTableLines and NormaliseFileTableKey all key
// entries by this form.
std::string FileTableName(std::string_view name) {
    return std::string(Trim(NfcUtf8(LowerCaseUtf8(Trim(name)))));
}

std::string NormaliseFileTableKey(std::string_view name) {
    std::string key = FileTableName(name);
    SanitizeFileName(key);
    // The cut to 240 bytes can leave white space at the end, which a document's trimmed name
    // cannot have.
    return std::string(Trim(key));
}

// Rows are folded into one map: a name given twice keeps the password of its later row, and
// nothing is reported. ParseFileTableLines does the same with warnings.
FileMappingTable ParseFileTable(std::string_view text) {
    FileMappingTable mapping;
    ForEachTableRow(text, [&](std::string_view name, std::string_view password) {
        mapping[FileTableName(name)] = std::string(password);
    });
    return mapping;
}

namespace {

// "Line 4" or "Lines 4, 6 and 9", with at most ten numbers and how many more.
std::string LineNumbers(const std::vector<std::size_t>& lines) {
    // The singular "Line " is chosen only when exactly one number is given.
    std::vector<std::string> numbers;
    for (const std::size_t line : lines) {
        numbers.push_back(std::to_string(line));
    }
    return (lines.size() == 1 ? "Line " : "Lines ") + JoinedList(numbers, " and ", 10);
}

// Letters only, in lower case: "File_Name" -> "filename".
std::string LettersOnly(std::string_view text) {
    // Tests each byte alone, so "Nom de fichier" becomes "nomdefichier" and "Passwort:" becomes
    // "passwort", both of which are in the word lists of LooksLikeHeader.
    std::string out;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Compares the last four bytes without regard to ASCII case: "a.PDF" qualifies, while "pdf" is too
// short to.
bool EndsInPdf(std::string_view name) {
    return name.size() >= 4 && AsciiLower(name.substr(name.size() - 4)) == ".pdf";
}

// Whether the first entry of a table looks like a row of column titles: a name and password
// made of the usual words, or a name without ".pdf" while every other name has it.
bool LooksLikeHeader(std::string_view name, std::string_view password, std::size_t other_entries,
                     std::size_t other_pdf_names) {
    // Both lists hold forms as LettersOnly gives them, so "File Name", "file_name" and "FILENAME"
    // all match "filename".
    static const char* const kNameWords[] = {
        "file",      "filename",     "filenames", "files",   "name",        "names",   "document",
        "documents", "documentname", "doc",       "pdf",     "pdffile",     "pdfname", "path",
        "filepath",  "datei",        "dateiname", "fichier", "nomdefichier"};
    static const char* const kPasswordWords[] = {"password", "passwords",    "pw",
                                                 "pwd",      "pass",         "passwd",
                                                 "passcode", "openpassword", "documentpassword",
                                                 "kennwort", "passwort",     "motdepasse",
                                                 "secret"};
    // A first name ending in ".pdf" is taken as a real entry, even when its password reads
    // "password".
    if (EndsInPdf(name)) {
        return false;
    }
    const std::string name_word = LettersOnly(name);
    const std::string password_word = LettersOnly(password);
    const auto is_one_of = [](const std::string& word, const auto& words) {
        return std::any_of(std::begin(words), std::end(words),
                           [&](const char* w) { return word == w; });
    };
    // The last test needs at least one other entry, so a one-row table is judged by its words
    // alone. Example: "List, x", "a.pdf, p", "b.pdf, q" gives other_entries 2 and other_pdf_names
    // 2, so the first row looks like a header.
    return is_one_of(name_word, kNameWords) || is_one_of(password_word, kPasswordWords) ||
           (other_entries > 0 && other_pdf_names == other_entries);
}

// The form in which names that differ only in white space, case or Unicode form (compatibility
// forms too: full-width letters, ligatures) are equal: NFKC with case folding, white space
// removed.
std::string LooseForm(std::string_view key) {
    // Example: a full-width "Ｒｅｐｏｒｔ 1.PDF" becomes "report1.pdf", the same loose form as
    // "report1.pdf", which lets FileTableIndex::Find suggest it.
    std::u16string loose = NfkcCaseFold(Utf8ToUtf16(key));
    // Every white space character is in the Basic Multilingual Plane, so each unit can be tested
    // alone (a surrogate is no white space).
    std::erase_if(loose, [](char16_t unit) { return u_isUWhiteSpace(unit); });
    return Utf16ToUtf8(loose);
}

} // namespace

// Builds the same mapping as ParseFileTable but appends warnings to `warnings` without clearing
// it, in this order: a possible header warning, each repeated name in line order, names that share
// a key sorted by line, then one note on trimmed passwords.
FileMappingTable ParseFileTableLines(const std::vector<std::string>& lines,
                                     std::vector<std::string>& warnings) {
    struct Named {
        std::size_t line;  // the last line that gave the name
        std::string shown; // the name as that line wrote it
    };
    // The header warning is decided only after every line is read, yet is inserted here so that it
    // leads this table's warnings while staying after those already in the vector.
    const auto own = static_cast<std::ptrdiff_t>(warnings.size()); // where this table's start
    FileMappingTable mapping;
    std::map<std::string, Named> names; // by FileTableName
    std::vector<std::size_t> trimmed;
    // Zero means no non-blank line has been seen yet; line numbers start at one, so zero is never
    // a real line.
    std::size_t first_line = 0; // the first line that is not blank, when it gives an entry
    bool first_is_entry = false;
    std::string first_text;
    std::string first_name;
    std::string first_password;
    std::size_t other_entries = 0;
    std::size_t other_pdf_names = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string_view line = lines[i];
        // The first non-blank line is fixed before its fields are checked: if it gives no entry,
        // first_is_entry stays false and the header test is skipped, even when a later line would
        // look like a header.
        const bool first = first_line == 0 && !Trim(line).empty();
        if (first) {
            first_line = number;
        }
        const auto fields = SplitTableFields(line);
        // Lines with fewer than two fields, or with an empty trimmed name or password, are skipped
        // without a warning.
        if (fields.size() < 2) {
            continue;
        }
        const std::string_view name = Trim(fields[0]);
        const std::string_view password = Trim(fields[1]);
        if (name.empty() || password.empty()) {
            continue;
        }
        if (first) {
            first_is_entry = true;
            first_text = std::string(Trim(line));
            first_name = std::string(name);
            first_password = std::string(password);
        } else {
            ++other_entries;
            other_pdf_names += EndsInPdf(name) ? 1u : 0u;
        }
        // One space after the comma is how the table is written; anything more is the user's.
        if (fields[1] != password && fields[1] != " " + std::string(password)) {
            trimmed.push_back(number);
        }
        const std::string entry = FileTableName(name);
        // A repeated name (equal after FileTableName) warns and then takes the later line's number
        // and spelling; the later password also replaces the earlier one in `mapping` below.
        if (const auto seen = names.find(entry); seen != names.end()) {
            warnings.push_back(fmt::format("Line {}: the file name \"{}\" is also on line {}; the "
                                           "password of line {} is used.",
                                           number, name, seen->second.line, number));
            seen->second = Named{number, std::string(name)};
        } else {
            names.emplace(entry, Named{number, std::string(name)});
        }
        mapping[entry] = std::string(password);
    }
    if (first_is_entry &&
        LooksLikeHeader(first_name, first_password, other_entries, other_pdf_names)) {
        warnings.insert(warnings.begin() + own,
                        fmt::format("Line {} looks like a column header, not a file name and its "
                                    "password (\"{}\"); it was stored as an entry. Remove it "
                                    "from the table if it is a header.",
                                    first_line, first_text));
    }

    // Different names that the key rule makes one: each later one against the first.
    std::map<std::string, std::vector<std::pair<std::size_t, std::string>>> by_key;
    // Names distinct after FileTableName can still meet under NormaliseFileTableKey, which also
    // sanitizes and cuts them: a ":" in one name and a "_" in another, for example.
    for (const auto& [entry, named] : names) {
        by_key[NormaliseFileTableKey(entry)].emplace_back(named.line, entry);
    }
    std::vector<std::pair<std::size_t, std::string>> shared;
    for (auto& [key, group] : by_key) {
        // Sorting by line puts the earliest name first, and each later name is reported against
        // that one only; looking up `mapping` and `names` with a name taken from `names` inserts
        // nothing.
        std::sort(group.begin(), group.end());
        for (std::size_t j = 1; j < group.size(); ++j) {
            const std::string& a = group.front().second;
            const std::string& b = group[j].second;
            const bool same = mapping[a] == mapping[b];
            shared.emplace_back(
                group[j].first,
                fmt::format("Lines {} and {}: the file names \"{}\" and \"{}\" match the same "
                            "documents; {}.",
                            group.front().first, group[j].first, names[a].shown, names[b].shown,
                            same ? "both give the same password"
                                 : "their passwords differ, so such a document gets no password "
                                   "from the table"));
        }
    }
    // Ordered by the line of the later name, so these warnings read in file order whichever key
    // they came under.
    std::sort(shared.begin(), shared.end());
    for (auto& [line, text] : shared) {
        warnings.push_back(std::move(text));
    }
    if (!trimmed.empty()) {
        warnings.push_back(fmt::format("{}: the white space around the password{} was removed.",
                                       LineNumbers(trimmed), trimmed.size() == 1 ? "" : "s"));
    }
    return mapping;
}

// Writes one "name, password" row per entry in the mapping's iteration order, each ending in CR
// LF, the last row too, and quotes a field only where QuoteTableField requires it.
std::string FormatFileTable(const FileMappingTable& mapping) {
    std::string text;
    for (const auto& [name, password] : mapping) {
        text += QuoteIfNeeded(name);
        text += ", ";
        text += QuoteIfNeeded(password);
        text += "\r\n";
    }
    return text;
}

// Names that collide under NormaliseFileTableKey share one vector of entries, which Find checks
// for agreement; the loose form serves only to suggest a nearest name when no key matches.
FileTableIndex::FileTableIndex(const FileMappingTable& mapping) {
    for (const auto& [name, password] : mapping) {
        std::string key = NormaliseFileTableKey(name);
        if (key.empty()) {
            continue; // no document has an empty name
        }
        if (std::string loose = LooseForm(key); !loose.empty()) {
            m_nearest.emplace(std::move(loose), name);
        }
        m_by_key[std::move(key)].push_back(Entry{name, password});
    }
}

// Three outcomes: no entry gives a reason, with a suggestion when a name's loose form matches;
// entries whose passwords differ set `conflict` and give no password; otherwise the password
// shared by all the key's entries.
FileTableMatch FileTableIndex::Find(std::string_view file_name) const {
    // The name gets exactly the keys' normalisation: names here may hold characters (":", "|",
    // ...) that the keys hold as "_", and must still find their entry.
    const std::string key = NormaliseFileTableKey(file_name);
    FileTableMatch match;
    const auto found = m_by_key.find(key);
    if (found == m_by_key.end()) {
        match.reason = "the file-name table has no entry for this name";
        if (const auto near = m_nearest.find(LooseForm(key)); near != m_nearest.end()) {
            match.reason += fmt::format("; nearest: \"{}\"", near->second);
        }
        return match;
    }
    const std::vector<Entry>& entries = found->second;
    const bool agree = std::all_of(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.password == entries.front().password;
    });
    if (!agree) {
        std::vector<std::string> names;
        for (const Entry& entry : entries) {
            names.push_back(fmt::format("\"{}\"", entry.name));
        }
        match.reason = fmt::format("the file-name table's entries {} all match this name but "
                                   "give different passwords",
                                   JoinedList(names));
        match.conflict = true;
        return match;
    }
    match.password = entries.front().password;
    return match;
}

// Builds a whole index for every call, so a caller looking up many names should build one
// FileTableIndex and call Find on it.
std::optional<std::string> LookupFilePassword(const FileMappingTable& mapping,
                                              std::string_view file_name) {
    return FileTableIndex(mapping).Find(file_name).password;
}

// Replaces each run of line breaks that has only white space between them with a single CR LF:
// "a\r\n\r\n  \r\nb" becomes "a\r\nb". PCRE2_MATCH_INVALID_UTF keeps malformed UTF-8 input from
// making the match fail.
std::string CleanUpBlankLines(std::string_view text) {
    static constexpr char kPattern[] = "((^|\\R|\\r|\\n|\\v)+\\s*($|\\R|\\r|\\n|\\v)+)+";
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &error_offset, nullptr));
    if (!code) {
        throw std::logic_error("blank-line pattern does not compile");
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    // The 64 spare bytes leave room for replacements that grow the text, as when a lone "\n"
    // becomes "\r\n".
    std::string out(text.size() + 64, '\0');
    // With PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, a first pass that runs out of room still reports the
    // length it needs in out_size, so a second pass sized to that is enough.
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE out_size = out.size();
        const int rc =
            pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                             PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH,
                             match.get(), nullptr, reinterpret_cast<PCRE2_SPTR>("\r\n"), 2,
                             reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_size);
        if (rc >= 0) {
            out.resize(out_size);
            return out;
        }
        if (rc != PCRE2_ERROR_NOMEMORY) {
            // Any other failure returns the text unchanged instead of throwing.
            return std::string(text); // the text cannot be searched: leave it as it is
        }
        out.assign(out_size, '\0');
    }
    return std::string(text);
}

// Gives nullopt when the file cannot be opened or a read throws CTextFileException;
// *replaced_lines is written only on success and only when the pointer is not null.
std::optional<std::vector<std::string>> ReadFileTableLines(const std::string& path,
                                                           std::size_t* replaced_lines) {
    CTextFileRead file;
    if (!file.Open(path)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    try {
        std::u16string line;
        while (file.ReadLine(line)) {
            lines.push_back(Utf16ToUtf8(line));
        }
    } catch (const CTextFileException&) {
        return std::nullopt;
    }
    if (replaced_lines) {
        *replaced_lines = file.ReplacedLines();
    }
    return lines;
}

// Trims each line, drops the blank ones and joins the rest with CR LF, with no break after the
// last line.
std::string JoinFileTableLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += "\r\n";
        }
        text += trimmed;
    }
    return text;
}

std::optional<std::string> ReadFileTableFile(const std::string& path, std::size_t* replaced_lines) {
    const auto lines = ReadFileTableLines(path, replaced_lines);
    if (!lines) {
        return std::nullopt;
    }
    return JoinFileTableLines(*lines);
}

// The file is created with mode 0600. Close runs inside the try, so a failure while flushing also
// makes the result false.
bool WriteFileTableFile(const std::string& path, std::string_view text, FileIo& io) {
    CTextFileWrite file(io);
    if (!file.Open(path, CTextFileBase::AnsiText, false, 0600)) {
        return false;
    }
    try {
        file.Write(Utf8ToUtf16(text));
        file.Close();
    } catch (const CTextFileException&) {
        return false;
    }
    return true;
}

} // namespace tessaril
