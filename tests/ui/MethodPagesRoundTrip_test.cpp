// SPDX-License-Identifier: AGPL-3.0-or-later
// Opening a method page on a record and pressing OK keeps every value that the page is meant to
// keep: the record after OK is the record before, changed only as the page's rules say.

#include "CPropPageByTextSearch.h"
#include "CPropPageFilenameToPassword.h"
#include "CPropPageKeywordToPassword.h"
#include "KeywordTableStorage.h"
#include "MethodPageTestServices.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostStore.h"
#include "search/SearchArea.h"
#include "util/FixedPoint.h"
#include "util/StringUtil.h"

#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

namespace tessaril {

using test::ScriptedServices;

namespace {

// Everything a settings file keeps, with the keyword table in clear, and the search area exactly.
std::string Snapshot(const JobSettings& settings) {
    // Builds the comparison string in three parts: the JSON of every saved setting, the keyword
    // table saved on its own and nested under "DictionaryPwd", and then the extraction area.
    HostStore store;
    SaveSettings(settings, store);
    HostStore table;
    SaveKeywordTable(table, settings, false);
    store.PutStore("DictionaryPwd", std::move(table));
    // The four fixed-point coordinates are written as integers, so two snapshots match only when
    // each coordinate matches.
    const FixedRect& a = settings.Security.ExtractionArea;
    return store.ToJson() + "area " + std::to_string(a.left) + " " + std::to_string(a.top) + " " +
           std::to_string(a.right) + " " + std::to_string(a.bottom);
}

std::string ExamplesFile(const std::string& name) {
    // The source file's folder; a path relative to the build folder when the compiler was given
    // one.
    std::filesystem::path source(__FILE__);
    // A relative __FILE__ is taken as relative to the folder named by TESSARIL_BIN_DIR.
    if (source.is_relative()) {
        source =
            std::filesystem::path(qEnvironmentVariable("TESSARIL_BIN_DIR").toStdString()) / source;
    }
    // lexically_normal folds the ".." steps without touching the disk; for example,
    // tests/ui/../../examples/demo.tessaril becomes examples/demo.tessaril.
    return (source.parent_path() / ".." / ".." / "examples" / name).lexically_normal().string();
}

// Converts coordinates in points, given as doubles, to the fixed-point rectangle in the order
// left, top, right, bottom.
FixedRect Points(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// A named way to fill a fresh JobSettings; every record is run against every page.
struct Record {
    const char* name;
    std::function<void(JobSettings&)> make;
};

// A page under test: its title, a factory that builds it on the given services, and the edits OK
// is expected to make.
struct Page {
    const char* name;
    std::function<std::unique_ptr<CPropertyPage>(UiServices&)> make;
    // What the Parts say OK does to a record on this page.
    std::function<void(JobSettings&)> changes;
};

} // namespace

class MethodPagesRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    // Four records against three pages give twelve cases. Each case builds the record, copies it,
    // applies the page's expected edits to the copy, drives the page, and then compares snapshots.
    void OkKeepsTheRecord() {
        const Record records[] = {
            {"fresh", [](JobSettings&) {}},
            {"the example settings",
             [](JobSettings& s) {
                 const std::string path = ExamplesFile("demo.tessaril");
                 QVERIFY2(LoadSettingsFile(s, path), path.c_str());
             }},
            {"odd values",
             [](JobSettings& s) {
                 s.Method = 7;
                 // The entries hold commas, quotes and a password of only a space; the filename
                 // page's edits drop that last entry.
                 s.Security.FileMapping = {{"smith, john.pdf", "pa,ss"},
                                           {"\xC3\xA4rger.pdf", "say \"hi\""},
                                           {"a_b_.pdf", " "},
                                           {"report.pdf", "x\xF0\x9F\x94\x91y"}};
                 s.KeywordToPassword.Keywords = {{u"Smith, John", u"p,w"},
                                                 {u"509-22-9876", u"R7ZD46wN"},
                                                 {u"quote\"inside", u"\"q\""},
                                                 {u"\U0001F511 key", u"\u00A0nbsp\u00A0"}};
                 s.KeywordToPasswordCSVFile = u"/nowhere/keys.csv";
                 s.Security.SearchRegex = "(?#format=\\3\\1)(\\d{3})-(\\d{2})-(\\d{4}) \xC3\xA9";
                 s.Security.SearchRegexFormat = "\\3 - \\1";
                 // The first page comes after the last page. This is kept as it is, because the
                 // search page resets the first page only when the last page is negative.
                 s.Security.FirstPageToSearch = 3;
                 s.Security.LastPageToSearch = 1;
                 s.Security.ExtractionArea = Points(10.5, 20.25, 300.75, 400);
             }},
            {"dynamic table, all pages, no area",
             [](JobSettings& s) {
                 // With this option set, the keyword page's edits empty the expected table.
                 s.AlwaysLoadKeywordToPasswordTableFromCSV = true;
                 s.KeywordToPassword.Keywords = {{u"k", u"p"}};
                 s.Security.SearchRegexFormat = "  \\1 ";
                 s.Security.FirstPageToSearch = 5;
                 // A negative last page makes the search page's edits set the first page to 0. The
                 // format "  \\1 " is expected back trimmed.
                 s.Security.LastPageToSearch = -1;
                 s.Security.ExtractionArea = kNoSearchArea;
             }},
        };
        const Page pages[] = {
            {"Filename-to-Password Table",
             [](UiServices& services) {
                 return std::make_unique<CPropPageFilenameToPassword>(services);
             },
             [](JobSettings& s) {
                 // A line without a password is no entry.
                 std::erase_if(s.Security.FileMapping,
                               [](const auto& entry) { return Trim(entry.second).empty(); });
             }},
            {"Keyword-to-Password Method",
             [](UiServices& services) {
                 return std::make_unique<CPropPageKeywordToPassword>(services);
             },
             [](JobSettings& s) {
                 // With the dynamic option the table waits for the batch to load the file.
                 if (s.AlwaysLoadKeywordToPasswordTableFromCSV) {
                     s.KeywordToPassword.Keywords.clear();
                 }
             }},
            {"Passwords By Search",
             [](UiServices& services) { return std::make_unique<CPropPageByTextSearch>(services); },
             [](JobSettings& s) {
                 SecuritySettings& security = s.Security;
                 // The page is expected to store the format trimmed of surrounding blanks.
                 security.SearchRegexFormat = std::string(Trim(security.SearchRegexFormat));
                 if (security.LastPageToSearch < 0) {
                     security.FirstPageToSearch = 0;
                 }
                 const FixedRect& area = security.ExtractionArea;
                 // An undefined area and an empty area are both expected back as kNoSearchArea.
                 if (area.IsUndefined() || area.IsEmpty()) {
                     security.ExtractionArea = kNoSearchArea;
                 }
             }},
        };
        for (const Record& record : records) {
            for (const Page& page_case : pages) {
                const QByteArray what = QByteArray(record.name) + " / " + page_case.name;
                JobSettings settings;
                record.make(settings);
                // The expected copy is taken before the page sees the settings, so the page cannot
                // change it.
                JobSettings expected(settings);
                page_case.changes(expected);

                ScriptedServices services;
                std::unique_ptr<CPropertyPage> page = page_case.make(services);
                // The page goes through its full cycle in order: bind the settings, show,
                // initialise, activate, leave (which must succeed), and then OK.
                page->SetSettings(&settings);
                page->show();
                page->EnsureInitialised();
                page->OnSetActive();
                QVERIFY2(page->OnKillActive(), what);
                page->OnOK();
                // A case that raised any alert fails, even when the values match.
                QVERIFY2(services.app.alerts.empty(), what);
                const std::string after = Snapshot(settings);
                const std::string wanted = Snapshot(expected);
                // Both snapshots are printed on a mismatch so that the log shows the difference.
                if (after != wanted) {
                    qWarning("after OK:\n%s\nexpected:\n%s", after.c_str(), wanted.c_str());
                }
                QVERIFY2(after == wanted, what);
            }
        }
    }

    // A page that never showed the record stores nothing, whatever calls it gets.
    void APageNeverShownStoresNothing() {
        // Gives each page something to store: one filename entry, one keyword, a regex and a last
        // page.
        JobSettings settings;
        settings.Security.FileMapping = {{"a.pdf", "1"}};
        settings.KeywordToPassword.Keywords = {{u"k", u"p"}};
        settings.Security.SearchRegex = "\\d+";
        settings.Security.LastPageToSearch = 3;
        const std::string before = Snapshot(settings);
        ScriptedServices services;
        CPropPageFilenameToPassword filename_page(services);
        CPropPageKeywordToPassword keyword_page(services);
        CPropPageByTextSearch search_page(services);
        // The casts give the braced list a single element type, so the loop can walk the three
        // different page classes.
        for (CPropertyPage* page : {static_cast<CPropertyPage*>(&filename_page),
                                    static_cast<CPropertyPage*>(&keyword_page),
                                    static_cast<CPropertyPage*>(&search_page)}) {
            // The page is never shown, initialised or activated; only leave and OK are called.
            page->SetSettings(&settings);
            QVERIFY(page->OnKillActive());
            page->OnOK();
            // The snapshot is checked after each page, so a change is traced to the page that made
            // it.
            QCOMPARE(Snapshot(settings), before);
        }
    }
};

} // namespace tessaril

// QTEST_MAIN creates the application object and runs every private slot of the test class.
QTEST_MAIN(tessaril::MethodPagesRoundTripTest)
#include "MethodPagesRoundTrip_test.moc"
