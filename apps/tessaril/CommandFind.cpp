// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril find: shows, for each document, the open password that the settings' password method
// would give it, without securing anything, so that a search pattern, an area or a table can be
// tried on real documents before a batch. One JSON object per line:
//   {"file": ..., "password": ..., "page": ...}   or   {"file": ..., "error": ...}

#include "Commands.h"

#include "core/batch/BatchContext.h"
#include "core/batch/SecureDocument.h"
#include "core/job/ExitCodes.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "document/CAcrobatDoc.h"
#include "search/BatchFinder.h"
#include "search/CRegularExpression.h"
#include "search/PasswordSearch.h"
#include "search/SearchArea.h"
#include "search/TextPatternLibrary.h"
#include "util/CTextFileRead.h"
#include "util/Index.h"
#include "util/TextConv.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::cli {

namespace {

struct FindOptions {
    std::string settings_file;
    std::optional<std::string> pattern;
    std::optional<int> library;
    std::optional<std::string> format;
    std::optional<int> first_page; // 1-based
    std::optional<int> last_page;  // 1-based; 0 = through the last page
    std::optional<std::string> area;
    std::vector<std::string> files;
};

// What one document gives: a password (with its 0-based page when the method reads pages) or
// the message that says why not.
struct FindOutcome {
    std::optional<std::string> password;
    std::optional<int> page;
    std::string error;
};

constexpr const char* kGeneratedWhenSecuring =
    "The settings generate passwords: each document gets a new random password when it is "
    "secured, so none can be shown before.";

// "LEFT,TOP,RIGHT,BOTTOM" in points, or "none" for the whole page.
std::optional<FixedRect> ParseArea(const std::string& text) {
    if (text == "none") {
        return kNoSearchArea;
    }
    double values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        const auto [next, ec] = std::from_chars(p, end, values[i]);
        if (ec != std::errc() || next == p) {
            return std::nullopt;
        }
        p = next;
        if (i < 3) {
            if (p == end || *p != ',') {
                return std::nullopt;
            }
            ++p;
        }
    }
    if (p != end) {
        return std::nullopt;
    }
    return FixedRect{FloatToFixed(values[0]), FloatToFixed(values[1]), FloatToFixed(values[2]),
                     FloatToFixed(values[3])};
}

FindOutcome FindOpenPassword(JobSettings& settings, BatchContext& lookup, HostPdfEngine& engine,
                             CPageTextFinder& keywords, const std::string& path) {
    FindOutcome outcome;
    CAcrobatDoc document;
    document.UseTextEngine(&engine);
    if (std::string reason; !document.Open(path, &reason)) {
        outcome.error = reason.empty()
                            ? fmt::format("Can't open input document: {}.", path)
                            : fmt::format("Can't open input document: {} ({}).", path, reason);
        return outcome;
    }
    std::string reason;
    if (settings.Method == TextSearch) {
        // Asked directly rather than through GetOpenPassword, to tell the page as well.
        const SecuritySettings& security = settings.Security;
        if (auto found =
                FindPasswordInDocument(document, security.FirstPageToSearch,
                                       security.LastPageToSearch, security.ExtractionArea,
                                       security.SearchRegex, security.SearchRegexFormat, &reason)) {
            outcome.password = std::move(found->password);
            outcome.page = found->page_number;
        }
    } else if (settings.Method == AutoGenerate) {
        // A password made now would be one that no batch ever uses: each document gets a new
        // one at the moment it is secured.
        outcome.error = kGeneratedWhenSecuring;
        return outcome;
    } else {
        // Every other method exactly as a batch decides it.
        std::string password;
        if (GetOpenPassword(lookup, document, keywords, ThreadRandomSequence(), password, reason)) {
            outcome.password = std::move(password);
            if (settings.Method == KeywordTable) {
                outcome.page = 0; // the keyword search reads the first page only
            }
        }
    }
    if (!outcome.password) {
        outcome.error = OpenPasswordError(document.GetFileName(true), reason);
    }
    return outcome;
}

int RunFind(const FindOptions& options) {
    JobSettings settings;
    if (!options.settings_file.empty()) {
        if (!LoadCommandSettings(settings, options.settings_file)) {
            return kExitFailed;
        }
    } else if (!options.pattern && !options.library) {
        std::fputs("tessaril find: give --settings FILE, or a search pattern with --pattern or "
                   "--library\n",
                   stderr);
        return kExitUsage;
    }

    SecuritySettings& security = settings.Security;
    if (options.library) {
        // --library is checked to be within 1 to the library's size.
        security.SearchRegex = std::string(At(TextPatternLibrary(), *options.library - 1).pattern);
    }
    if (options.pattern) {
        security.SearchRegex = *options.pattern;
    }
    if (options.pattern || options.library) {
        settings.Method = TextSearch;
    }
    if (options.format) {
        security.SearchRegexFormat = *options.format;
    }
    if (options.first_page) {
        security.FirstPageToSearch = *options.first_page - 1;
    }
    if (options.last_page) {
        security.LastPageToSearch = *options.last_page - 1;
    }
    if (options.area) {
        const auto area = ParseArea(*options.area);
        if (!area) {
            fmt::print(stderr,
                       "tessaril find: --area takes LEFT,TOP,RIGHT,BOTTOM in points, or none: "
                       "{}\n",
                       *options.area);
            return kExitUsage;
        }
        security.ExtractionArea = *area;
    }
    if (settings.Method == TextSearch) {
        // The same check as before a batch: a pattern that cannot be compiled finds nothing.
        CRegularExpression expression;
        if (security.SearchRegex.empty() || !expression.CompileNoCase(security.SearchRegex)) {
            std::fputs("Invalid search pattern is specified. Please check text pattern to syntax "
                       "errors.\n",
                       stderr);
            return kExitFailed;
        }
    }

    if (settings.Method == KeywordTable) {
        // As a batch does: the table is read from its CSV file first when the settings ask for
        // it, and its keyword tree is built once for all the documents.
        std::size_t replaced_lines = 0;
        if (settings.AlwaysLoadKeywordToPasswordTableFromCSV &&
            !settings.KeywordToPassword.LoadKeywordTableFromCsv(
                true, settings.KeywordToPasswordCSVFile, &replaced_lines)) {
            fmt::print(stderr, "Cannot load keyword-to-password table from file: {}.\n",
                       Utf16ToUtf8(settings.KeywordToPasswordCSVFile));
            return kExitFailed;
        }
        if (replaced_lines > 0) {
            fmt::print(stderr, "Warning: {}\n",
                       ReplacedLinesWarning(Utf16ToUtf8(settings.KeywordToPasswordCSVFile),
                                            replaced_lines));
        }
    }
    CPageTextFinder keywords =
        MakeBatchFinder(settings.KeywordToPassword, settings.Method == KeywordTable);

    bool all_found = true;
    HostPdfEngine engine; // one for all the files: they share its fonts
    ProcessingLog unused; // a look-up writes no log
    BatchContext lookup(settings, unused);
    for (const std::string& file : options.files) {
        const FindOutcome outcome = FindOpenPassword(settings, lookup, engine, keywords, file);
        nlohmann::ordered_json line;
        line["file"] = file;
        if (outcome.password) {
            line["password"] = *outcome.password;
            line["page"] = outcome.page ? nlohmann::ordered_json(*outcome.page + 1)
                                        : nlohmann::ordered_json(nullptr);
        } else {
            line["error"] = outcome.error;
            all_found = false;
        }
        const std::string text =
            line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::fputs((text + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    return all_found ? kExitOk : kExitFailed;
}

} // namespace

std::function<int()> SetupFindCommand(CLI::App& sub) {
    auto options = std::make_shared<FindOptions>();
    sub.add_option("--settings", options->settings_file,
                   "Settings file whose password method is used")
        ->check(CLI::ExistingFile);
    auto* pattern =
        sub.add_option("--pattern", options->pattern,
                       "Search pattern (a regular expression); implies the text search");
    auto* library = sub.add_option("--library", options->library,
                                   "Search pattern number N of the pattern library (see "
                                   "'tessaril patterns'); implies the text search")
                        ->check(CLI::Range(1, static_cast<int>(TextPatternLibrary().size())));
    pattern->excludes(library);
    sub.add_option("--format", options->format, "Custom format, e.g. \\3\\1");
    sub.add_option("--first-page", options->first_page, "First page to search (1-based)")
        ->check(WholeNumberFrom(1));
    sub.add_option("--last-page", options->last_page,
                   "Last page to search (1-based; 0 searches through the last page)")
        ->check(WholeNumberFrom(0));
    sub.add_option("--area", options->area,
                   "Search only inside LEFT,TOP,RIGHT,BOTTOM, in points from the top-left "
                   "corner of the displayed page; none searches the whole page");
    sub.add_option("files", options->files, "PDF documents")->required();
    sub.footer("Without --settings the initial settings are used: the first page only, the whole\n"
               "page. Nothing is secured or written. Exit status 1 when a document gets no\n"
               "password. Settings that generate passwords show none: each document gets a new\n"
               "one when it is secured.\n\n"
               "Example:\n"
               "  tessaril find --library 1 --area 0,0,612,200 payslips/*.pdf");
    return [options] { return RunFind(*options); };
}

} // namespace tessaril::cli
