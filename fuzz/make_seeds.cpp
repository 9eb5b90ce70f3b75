// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril-fuzz-seeds OUT: writes the seed corpora of the fuzz targets into OUT/<target>/, made by
// the program's own writers (settings files, tables) and the project's PDF fixture generator, so
// that each target starts from inputs of the form the program really meets.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "passwords/FileTable.h"
#include "search/KeywordToPasswordTable.h"
#include "search/TextPatternLibrary.h"
#include "support/PdfFixture.h"
#include "util/TextConv.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace tessaril;
namespace fs = std::filesystem;

namespace {

// The output root, set by main before any seed function runs; every Write and every scratch file
// goes under it.
fs::path g_out;

// Creates OUT/<target> as needed and replaces any file of the same name. A failed write throws
// runtime_error, which main reports before exiting with code 1.
void Write(const std::string& target, const std::string& name, std::string_view bytes) {
    const fs::path folder = g_out / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + (folder / name).string());
    }
}

std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::string Utf16Be(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// `utf8` in each of the four encodings of the text file reader, with its byte-order mark.
std::vector<std::pair<std::string, std::string>> FourEncodings(std::string_view utf8) {
    // The "ansi" entry is the UTF-8 bytes as they are, with no mark. The UTF-16 entries are
    // converted from the same text, so a character outside the basic plane becomes a surrogate
    // pair.
    const std::u16string wide = Utf8ToUtf16(utf8);
    return {{"ansi", std::string(utf8)},
            {"utf16be", "\xFE\xFF" + Utf16Be(wide)},
            {"utf16le", "\xFF\xFE" + Utf16Le(wide)},
            {"utf8", "\xEF\xBB\xBF" + std::string(utf8)}};
}

// Reads the file as raw bytes, with no translation of line ends.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every settings seed except the two hand-written ones goes through SaveSettingsFile to a scratch
// file in OUT, is copied into settings_file/<name>, and the scratch file is then removed. The
// defaults come first, then a JobSettings with most fields set away from their defaults.
void SettingsSeeds() {
    const fs::path scratch = g_out / "scratch.tessaril";
    auto save = [&](const std::string& name, const JobSettings& settings) {
        if (!SaveSettingsFile(settings, scratch.string())) {
            throw std::runtime_error("cannot save settings");
        }
        Write("settings_file", name, ReadWhole(scratch));
        fs::remove(scratch);
    };
    save("defaults.tessaril", JobSettings());

    JobSettings full;
    full.Method = KeywordTable;
    full.InputType = IndividualFiles;
    full.HasPermissionPassword = true;
    full.Security.EncryptionMethod = AesWith256BitKey;
    // Leading spaces, a comma and double quotes, so the writer has to quote and escape this value.
    full.Security.PermPassword = "  perm, \"quoted\"";
    full.Security.CanPrint = false;
    full.Security.HiResPrinting = false;
    full.Security.FileMapping = ParseFileTable("Report.pdf, open-pw\r\n\"a, b.pdf\", x\r\n");
    full.Security.SearchRegex = "(\\d{3})-(\\d{4})";
    full.Security.SearchRegexFormat = "\\2>-\\1";
    full.Security.FirstPageToSearch = 1;
    full.Security.LastPageToSearch = -1;
    full.Security.ExtractionArea = {72 << 16, 72 << 16, 300 << 16, 200 << 16};
    full.InsertBefore = "Secured_";
    full.AppendAfter = "_v2";
    full.SaveLinearized = true;
    full.AlwaysLoadKeywordToPasswordTableFromCSV = true;
    full.KeywordToPasswordCSVFile = u"/tmp/keywords.csv";
    full.KeywordToPassword.Name = u"Tabelle";
    full.KeywordToPassword.Desc = u"Schl\u00FCssel";
    full.KeywordToPassword.AddKeyword(u"ACME Corp", u"acme-pw");
    // A non-Latin keyword, and a password with a character outside the basic plane, which is a
    // surrogate pair in UTF-16.
    full.KeywordToPassword.AddKeyword(u"\u65E5\u672C", u"\U0001F511pw");
    full.KeywordToPassword.AddKeyword(u"12-345", u"number");
    full.KeywordToPassword.ExcludeWords[u"0"] = u"the";
    full.Generator.Pattern = "CA9SCC9N";
    save("full.tessaril", full);

    // An older table form, entries in clear.
    Write("settings_file", "old-table.tessaril",
          R"({"Method": 3, "DictionaryPwd": {"Entries": {"0": {"word": "alpha", "code": "a1"},)"
          R"( "1": {"word": "beta", "code": "b2"}}, "Name": "Old", "IsEncrypted": false}})"
          "\n");
    // Written by hand with JSON values of unexpected kinds: a float and a string where numbers are
    // used elsewhere, an exponent, a two-element array and a null.
    Write("settings_file", "kinds.tessaril",
          R"({"InputType": 1.0, "Method": "2", "Policy": {"KeyLength": 1e3, "Security": )"
          R"({"ExtractionArea": [1, 2], "Password": null}}, "SaveFile": 1})"
          "\n");
}

void TableSeeds() {
    // Lines end in CRLF, LF or a lone CR. The text also has quoted fields with commas and doubled
    // quotes, padding spaces, a blank line, a one-field line, a third field and multi-byte UTF-8.
    const std::string file_table = "Report.pdf, open-pw\r\n"
                                   "\"Quarter, Q1.pdf\", \"pw, with comma\"\r\n"
                                   "  spaced name.pdf  ,  spaced pw  \r\n"
                                   "\r\n"
                                   "name only\r\n"
                                   "\"quote \"\"inside\"\".pdf\", x, ignored\n"
                                   "\xC3\x9C"
                                   "ber.PDF, \xE2\x82\xAC\r"
                                   "report: Q1.pdf, colon\n";
    Write("filename_table", "table.txt", file_table);
    // The same table as FormatFileTable writes it, so the fuzzer also starts from the writer's own
    // form.
    Write("filename_table", "formatted.txt", FormatFileTable(ParseFileTable(file_table)));
    for (const auto& [encoding, bytes] : FourEncodings(file_table)) {
        // Each encoding, byte-order mark included, is placed behind a first byte of 0, the same
        // first byte the ansi seed in TextFileSeeds gets.
        Write("text_file", "table-" + encoding + ".txt", std::string(1, '\0') + bytes.substr(0));
    }

    // The CSV has a quoted keyword holding CRLF, a third field, an empty keyword, curly quotes,
    // CJK text and, last of all, a quote that is never closed.
    const std::string csv = "ACME Corp,acme-pw\r\n"
                            "\"Smith, John\",\"pw \"\"quoted\"\"\"\r\n"
                            "\"multi\r\nline\",pw2,extra\r\n"
                            "\r\n"
                            "only one field\r\n"
                            ",empty keyword\n"
                            "\"\xE2\x80\x9Cquoted keyword\xE2\x80\x9D\",q\r"
                            "\xE6\x97\xA5\xE6\x9C\xAC,\xF0\x9F\x94\x91\n"
                            "\"open quote,never closed\r\n";
    for (const auto& [encoding, bytes] : FourEncodings(csv)) {
        Write("keyword_csv", "keywords-" + encoding + ".csv", bytes);
    }

    KeywordToPasswordTable table;
    table.ParseKeywordTable(Utf8ToUtf16(csv));
    const std::u16string page = u"Invoice for ACME Corp\nDear Smith, John\n12-345 and 12 and "
                                u"\u65E5\u672C text\nquoted keyword the end";
    // The keyword_table target takes its option bits from the first unit and its table from the
    // units before the form feed. The leading unit 3 therefore sets both option bits and is also
    // the first unit of the table text. In formatted-page.txt, the options come from the first
    // unit of the formatted table instead.
    Write("keyword_table", "table-page.txt", Utf16Le(u"\u0003" + Utf8ToUtf16(csv) + u"\f" + page));
    Write("keyword_table", "formatted-page.txt",
          Utf16Le(table.FormatKeywordTable() + u"\f" + page));
}

void TextFileSeeds() {
    // Mixes CRLF, lone CR and LF line ends. It includes a four-byte UTF-8 character, a blank line,
    // and a last line with no line end.
    const std::string text = "first line\r\nsecond\rthird\nfourth \xF0\x9F\x94\x91 "
                             "\xE2\x82\xAC\r\n\r\nlast without line end";
    int selector = 0;
    for (const auto& [encoding, bytes] : FourEncodings(text)) {
        // The target writes the mark itself, picked by the first byte.
        const std::size_t mark = encoding == "ansi" ? 0 : encoding == "utf8" ? 3 : 2;
        Write("text_file", "text-" + encoding + ".txt",
              std::string(1, static_cast<char>(selector++)) + bytes.substr(mark));
    }
    // A selector byte and nothing after it.
    Write("text_file", "empty.txt", std::string(1, '\0'));
    // The literal is split so that 'a' is not read as part of the \x02 escape. The explicit length
    // 6 keeps the embedded NULs. The result is selector 2, the units "a" and "b", and a lone last
    // byte 0xD8 that leaves half a unit.
    Write("text_file", "odd-utf16.txt",
          std::string("\x02"
                      "a\0b\0\xD8",
                      6));
}

void RegexSeeds() {
    // Each regex_format seed is a pattern, a line feed, a format, a line feed and then this page
    // text. The library patterns all get the format \0.
    const std::string page = "Account 123-45-6789 for John Smith\n"
                             "Card ****-****-****-1234 and ***-**-6789\n"
                             "Password: Secret-42 \xF0\x9F\x94\x91 \xC3\x9C"
                             "ber XXXXX1234\n"
                             "Order 2024-0017 total 3.14";
    int n = 0;
    for (const TextPattern& pattern : TextPatternLibrary()) {
        Write("regex_format", "library-" + std::to_string(n++) + ".txt",
              std::string(pattern.pattern) + "\n\\0\n" + page);
    }
    // These cover groups in a new order, backslash escapes in the format, an inline (?#format=...)
    // comment with an empty format, lookbehind with \K, \p{Lu}, and \9 against a pattern with two
    // groups.
    const char* const custom[][2] = {
        {"(\\d{3})-(\\d{2})-(\\d{4})", "\\3-\\1"},
        {"Password: (\\S+)", "\\1>"},
        {"(\\w+) (\\w+)", "\\2< \\1\\\\\\n\\t\\x"},
        {"^Order (\\d+)-(\\d+)$(?#format=\\2\\1)", ""},
        {"(?<=Card )[*-]+\\K\\d{4}", "\\0"},
        {"!\\p{Lu}\\w+", "\\0<"},
        {"(a)|(b)", "\\2\\1\\9"},
    };
    // n carries on from the library loop, so the custom seeds are numbered after the library ones.
    for (const auto& [pattern, format] : custom) {
        Write("regex_format", "custom-" + std::to_string(n++) + ".txt",
              std::string(pattern) + "\n" + format + "\n" + page);
    }
}

void PdfSeeds() {
    const fs::path scratch = g_out / "scratch.pdf";
    // Must follow each fixture write, since every PDF is generated into the same scratch path.
    auto keep = [&](const std::string& name) {
        Write("pdf_secure", name, ReadWhole(scratch));
        fs::remove(scratch);
    };
    test::WriteTextPdf(scratch.string(), {"Quarterly report\nACME Corp 123-45-6789", "Page two"});
    keep("text.pdf");
    test::FixtureOptions plain;
    plain.compress_streams = false;
    test::WriteTextPdf(scratch.string(), {"Uncompressed the text", "", "third page"}, plain);
    keep("uncompressed.pdf");
    test::FixtureOptions owner;
    owner.owner_password = "";
    owner.user_password = "";
    test::WriteTextPdf(scratch.string(), {"Encrypted, opens with the empty password"}, owner);
    keep("encrypted-empty.pdf");
    test::FixtureOptions locked;
    locked.user_password = "user";
    locked.owner_password = "owner";
    test::WriteTextPdf(scratch.string(), {"Needs a password"}, locked);
    keep("encrypted-user.pdf");

    test::FixturePage rotated;
    rotated.rotate = 90;
    rotated.crop_box = std::array<double, 4>{36, 36, 500, 700};
    rotated.texts.push_back({100, 600, 14, "Rotated and cropped", false});
    rotated.texts.push_back({100, 500, 30, "the big line", false});
    test::WritePdf(scratch.string(), {rotated, test::FixturePage{}});
    keep("rotated-cropped.pdf");
}

// Secrets and P (68 bytes), then the user password, a NUL and the owner password.
void R6Seeds() {
    // 64 bytes of i*37+11 truncated to a char; for example, i=0 gives 11 and i=7 gives 270, which
    // wraps to 14.
    std::string secrets;
    for (int i = 0; i < 64; ++i) {
        secrets += static_cast<char>(i * 37 + 11);
    }
    secrets += std::string("\xC0\xF0\xFF\xFF", 4); // P -3904: printing and changes refused
    // The user and owner passwords are joined by a NUL, so each std::string needs its explicit
    // length; for example, 7+1+7 = 15 for "both.bin". In "owner-only.bin" the NUL comes first,
    // which makes the user password empty.
    const std::pair<const char*, std::string> cases[] = {
        {"both.bin", std::string("open-pw\0perm-pw", 15)},
        {"user-only.bin", std::string("only-open\0only-open", 19)},
        {"owner-only.bin", std::string("\0perm-pw", 8)},
        {"unicode.bin",
         std::string("Zo\xC3\xAB-\xC3\x98rsted") + '\0' + "\xE5\xAF\x86\xE7\xA0\x81"},
        {"long.bin", std::string(200, 'x') + std::string(1, '\0') + std::string(127, 'y')},
    };
    for (const auto& [name, passwords] : cases) {
        Write("r6_values", name, secrets + passwords);
    }
}

} // namespace

// Takes exactly one argument, the output folder, and exits with 2 otherwise. TableSeeds and
// TextFileSeeds both write into text_file, and their file names do not overlap.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tessaril-fuzz-seeds OUT\n", stderr);
        return 2;
    }
    g_out = argv[1];
    try {
        fs::create_directories(g_out);
        SettingsSeeds();
        TableSeeds();
        TextFileSeeds();
        RegexSeeds();
        PdfSeeds();
        R6Seeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaril-fuzz-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
