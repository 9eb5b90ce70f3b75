// SPDX-License-Identifier: AGPL-3.0-or-later
// The password search in document text on generated PDFs: page ranges, formats, library
// patterns, case, areas on rotated and cropped pages, progress, and the failures.

#include "search/PasswordSearch.h"

#include "search/TextPatternLibrary.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"
#include "util/Index.h"
#include "util/TextConv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {
namespace {

using test::FixturePage;
using test::FixtureText;

// Points become a 16.16 fixed rectangle, in left, top, right, bottom order.
FixedRect Pt(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// Library rows are counted from 1 in the cases; row - 1 is the index passed to At.
std::string LibraryPattern(int row) {
    return std::string(At(TextPatternLibrary(), row - 1).pattern);
}

// Pages searched by the password search's rule: every page says "page N", so the matches name
// the pages that were read.
std::vector<int> SearchedPages(CAcrobatDoc& doc, int first, int last) {
    // The rule is built for the whole page count with the given first and last page. Only "page N"
    // text matches.
    std::vector<CTextSearchRule> rules;
    rules.push_back(
        MakePasswordSearchRule(doc.GetPageCount(), first, last, UndefinedRect(), "page \\d+", ""));
    EXPECT_TRUE(doc.FindText(rules, true));
    std::vector<int> pages;
    for (const CFindTextEntryW& entry : rules.front().matches) {
        // Each match must be its own page's label, so a match credited to the wrong page fails
        // here.
        EXPECT_EQ(entry.text, u"page " + Utf8ToUtf16(std::to_string(entry.page_number)));
        pages.push_back(entry.page_number);
    }
    return pages;
}

// The pages first..last inclusive, empty when first is past last.
std::vector<int> Range(int first, int last) {
    std::vector<int> pages;
    for (int p = first; p <= last; ++p) {
        pages.push_back(p);
    }
    return pages;
}

// Page texts are 0-based ("page 0" on the first page). The expected lists show the range rules: a
// first page past the end is held to the last page, a last page of -1 or past the end means the
// last page, a negative first page means the last page, and a reversed pair is swapped.
TEST(PasswordSearch, PageRangeFromTheSettings) {
    test::TempDir dir;
    std::map<int, std::unique_ptr<CAcrobatDoc>> docs;
    // One document per page count, written and opened once, then shared by every row of that
    // count.
    for (int count : {3, 10, 20}) {
        std::vector<std::string> texts;
        for (int p = 0; p < count; ++p) {
            texts.push_back("page " + std::to_string(p));
        }
        const std::string path = dir.file(std::to_string(count) + ".pdf");
        test::WriteTextPdf(path, texts);
        docs[count] = std::make_unique<CAcrobatDoc>();
        ASSERT_TRUE(docs[count]->Open(path));
    }
    struct Case {
        int pages, first, last;
        std::vector<int> searched;
    } cases[] = {
        {3, 0, -1, Range(0, 2)},
        {3, 5, -1, {2}}, // first held to the last page
        {3, 1, 1, {1}},
        {3, 0, 20, Range(0, 2)}, // last held to the last page
        {3, -1, -1, {2}},        // a negative first page means the last page
        {10, 3, 1, Range(1, 3)}, // swapped
        {10, 7, 4, Range(4, 7)},
        {20, 0, -1, Range(0, 19)}, // past the fresh word finder at page 15
        {20, 14, 16, Range(14, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, first " + std::to_string(c.first) +
                     ", last " + std::to_string(c.last));
        // With 3 pages, first 5 and last -1 are both held to page 2, so only {2} is read.
        EXPECT_EQ(SearchedPages(*docs[c.pages], c.first, c.last), c.searched);
    }
}

// Each row gets its own PDF. A row expects either a password with its 0-based page, or no result.
// The rows show a case-insensitive match, \N group references in the format, a format with its
// blanks trimmed, an inline "(?#format=...)" that wins over the format setting, and library
// patterns that ignore the format setting.
TEST(PasswordSearch, PatternsFormatsAndLibrary) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::string pattern;
        std::string format;
        std::optional<std::string> password;
        // Defaults to -1 and is read only when a password is expected.
        int page = -1;
    } cases[] = {
        {"first page with a match wins",
         {"nothing", "SSN 123-45-6789", "", "", "SSN 987-65-4321"},
         "\\d{3}-\\d{2}-\\d{4}",
         "",
         "123-45-6789",
         1},
        {"case does not matter", {"Employee ABC123 paid"}, "abc\\d+", "", "ABC123", 0},
        {"custom format",
         {"SSN 123-45-6789"},
         "(\\d{3})-(\\d{2})-(\\d{4})",
         "\\3\\1",
         "6789123",
         0},
        {"format trimmed",
         {"SSN 123-45-6789"},
         "(\\d{3})-(\\d{2})-(\\d{4})",
         "  \\3\\1\t",
         "6789123",
         0},
        {"inline format",
         {"SSN 123-45-6789"},
         "(?#format=\\3\\1)(\\d{3})-(\\d{2})-(\\d{4})",
         "",
         "6789123",
         0},
        {"inline format replaces the setting",
         {"SSN 123-45-6789"},
         "(?#format=\\3\\1)(\\d{3})-(\\d{2})-(\\d{4})",
         "\\2",
         "6789123",
         0},
        {"library row 1", {"SSN: 123-45-6789"}, LibraryPattern(1), "", "6789", 0},
        {"library row 1, format not applied",
         {"SSN: 123-45-6789"},
         LibraryPattern(1),
         "x\\0x",
         "6789",
         0},
        {"library row 2", {"SSN: ***-**-6789"}, LibraryPattern(2), "", "6789", 0},
        {"library row 7", {"Card 1234-5678-9123-4567 on file"}, LibraryPattern(7), "", "4567", 0},
        {"match across lines", {"Account\n42"}, "account\\s+\\d+", "", "Account\n42", 0},
        {"no match", {"no numbers here", "none here"}, "\\d{4}", "", std::nullopt},
        {"pattern that does not compile", {"123"}, "(\\d", "", std::nullopt},
    };
    test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::to_string(n++) + ".pdf");
        test::WriteTextPdf(path, c.pages);
        CAcrobatDoc doc;
        ASSERT_TRUE(doc.Open(path));
        // First 0 and last -1 search every page, and UndefinedRect() searches the whole page.
        const auto found = FindPasswordInDocument(doc, 0, -1, UndefinedRect(), c.pattern, c.format);
        // Presence is compared first, so the fields below are read only when a result was both
        // expected and found.
        ASSERT_EQ(found.has_value(), c.password.has_value());
        if (found) {
            EXPECT_EQ(found->password, *c.password);
            EXPECT_EQ(found->page_number, c.page);
        }
    }
}

// Where a rectangle of user space shows on the displayed page (points from its top-left, y
// downwards): the corners turned with the page, then their extremes.
FixedRect DisplayedArea(double left, double bottom, double right, double top, int rotation,
                        const std::array<double, 4>& box) {
    // The box is unpacked in left, bottom, right, top order, in user space with y upwards.
    const auto [bl, bb, br, bt] = box;
    double xs[2], ys[2];
    const double px[2] = {left, right}, py[2] = {bottom, top};
    for (int i = 0; i < 2; ++i) {
        const double x = px[i], y = py[i];
        // Each rotation measures x and y from the displayed top-left corner. For crop {40, 50,
        // 560, 760} at rotation 0, the point (290, 190) lands at (250, 570). At 90 it lands at
        // (140, 250).
        switch (rotation) {
        case 90:
            xs[i] = y - bb;
            ys[i] = x - bl;
            break;
        case 180:
            xs[i] = br - x;
            ys[i] = y - bb;
            break;
        case 270:
            xs[i] = bt - y;
            ys[i] = br - x;
            break;
        default:
            xs[i] = x - bl;
            ys[i] = bt - y;
            break;
        }
    }
    // A turn can reverse which corner is smaller. At rotation 0, bottom 190 maps to 570 and top
    // 220 maps to 540, so min and max rebuild a proper rectangle.
    return Pt(std::min(xs[0], xs[1]), std::min(ys[0], ys[1]), std::max(xs[0], xs[1]),
              std::max(ys[0], ys[1]));
}

// The same page layout is checked at each of four rotations. The area is always given in
// displayed-page coordinates, so a correct result at every rotation shows the search turns the
// area back into user space.
TEST(PasswordSearch, AreaOnRotatedAndCroppedPages) {
    // Two numbers; the area, measured on the displayed page, holds only the second one (or
    // only part of it).
    const std::string pattern = "\\d{3}-\\d{2}-\\d{4}";
    // The crop box is narrower than the 612 by 792 media, so the displayed origin is shifted by 40
    // and 50 points.
    const std::array<double, 4> crop{40, 50, 560, 760};
    test::TempDir dir;
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        const std::string path = dir.file(std::to_string(rotation) + ".pdf");
        FixturePage page{612,
                         792,
                         rotation,
                         crop,
                         {{72, 700, 12, "111-11-1111"}, {300, 200, 12, "222-22-2222"}}};
        test::WritePdf(path, {page});
        CAcrobatDoc doc;
        ASSERT_TRUE(doc.Open(path));

        // Without an area the search returns the first number, 111-11-1111.
        auto found = FindPasswordInDocument(doc, 0, -1, UndefinedRect(), pattern, "");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->password, "111-11-1111");

        // The area from 290 to 400 across and 190 to 220 up surrounds the second number, placed at
        // (300, 200), and not the first.
        found = FindPasswordInDocument(
            doc, 0, -1, DisplayedArea(290, 190, 400, 220, rotation, crop), pattern, "");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->password, "222-22-2222");

        // "222-22-" ends at 300 + 7 * 6.672 - 2 * (6.672 - 3.996) = 341.35: an area that ends
        // at 342 keeps only that much of the number.
        found = FindPasswordInDocument(
            doc, 0, -1, DisplayedArea(290, 190, 342, 220, rotation, crop), pattern, "");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->password, "222-22-");

        // The area from 450 to 500 across lies right of where the second number ends, so no number
        // falls inside it.
        found = FindPasswordInDocument(
            doc, 0, -1, DisplayedArea(450, 190, 500, 220, rotation, crop), pattern, "");
        EXPECT_FALSE(found) << "nothing inside the area";
    }
}

TEST(PasswordSearch, MatchAfterACharacterOutsideTheBasicPlane) {
    // The emoji takes two UTF-16 units of the page text: a match placed by characters instead
    // of units would be read one unit early.
    test::TempDir dir;
    // The page text holds an emoji that takes two UTF-16 units before "b 1234 5678".
    test::WritePdf(
        dir.file("a.pdf"),
        {FixturePage{612, 792, 0, std::nullopt, {{72, 720, 12, "a\U0001F600b 1234 5678", true}}}});
    CAcrobatDoc doc;
    ASSERT_TRUE(doc.Open(dir.file("a.pdf")));
    auto found = FindPasswordInDocument(doc, 0, -1, UndefinedRect(), "\\d{4}", "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, "1234");
    // An area covering the whole page sends the match through the area check too. "b 1234" shows
    // the match start still falls on b.
    found = FindPasswordInDocument(doc, 0, -1, Pt(0, 0, 612, 792), "b \\d+", "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, "b 1234");
}

// Progress runs between begin and end. The duration is the document's 9 pages. A value and a
// "Processing page" message come at pages 1, 5 and 9, four pages apart, with the last page always
// reported.
TEST(PasswordSearch, ReportsProgressEveryFourthPage) {
    test::TempDir dir;
    test::WriteTextPdf(dir.file("nine.pdf"), std::vector<std::string>(9, "text"));
    CAcrobatDoc doc;
    ASSERT_TRUE(doc.Open(dir.file("nine.pdf")));
    std::vector<std::string> calls;
    // Every monitor entry is set, so each callback's order can be checked.
    DocumentProgressMonitor monitor;
    monitor.begin_operation = [&] { calls.push_back("begin"); };
    monitor.end_operation = [&] { calls.push_back("end"); };
    monitor.set_duration = [&](int d) { calls.push_back("duration " + std::to_string(d)); };
    monitor.set_value = [&](int v) { calls.push_back("value " + std::to_string(v)); };
    monitor.set_text = [&](const std::string& t) { calls.push_back(t); };
    doc.SetProgressMonitor(&monitor);
    EXPECT_FALSE(FindPasswordInDocument(doc, 0, 0, UndefinedRect(), "\\d", ""));
    const std::vector<std::string> expected = {"begin",
                                               "duration 9",
                                               "Searching text...",
                                               "value 1",
                                               "Processing page 1 out of 9",
                                               "value 5",
                                               "Processing page 5 out of 9",
                                               "value 9",
                                               "Processing page 9 out of 9",
                                               "end"};
    EXPECT_EQ(calls, expected);

    // A monitor with only some entries is fine.
    DocumentProgressMonitor partial;
    // Only set_value is set. The others stay empty and are skipped, and three values still arrive
    // over the 9 pages.
    int values = 0;
    partial.set_value = [&](int) { ++values; };
    doc.SetProgressMonitor(&partial);
    EXPECT_FALSE(FindPasswordInDocument(doc, 0, -1, UndefinedRect(), "\\d", ""));
    EXPECT_EQ(values, 3);
}

// Each failure ends in no result instead of an error.
TEST(PasswordSearch, FailuresFindNothing) {
    // Never opened, so FindText reports false even with one default rule.
    CAcrobatDoc empty;
    std::vector<CTextSearchRule> rules(1);
    EXPECT_FALSE(empty.FindText(rules, true)) << "no document";
    EXPECT_FALSE(FindPasswordInDocument(empty, 0, -1, UndefinedRect(), "\\d", ""));

    test::TempDir dir;
    test::WriteTextPdf(dir.file("a.pdf"), {"42"});
    CAcrobatDoc doc;
    ASSERT_TRUE(doc.Open(dir.file("a.pdf")));
    // An opened document with an empty rule list also reports false.
    std::vector<CTextSearchRule> none;
    EXPECT_FALSE(doc.FindText(none, true)) << "no rules";

    // The file goes away after the document was opened: the text cannot be read.
    ASSERT_EQ(std::remove(dir.file("a.pdf").c_str()), 0);
    // remove returned 0, so the file is gone. The opened document cannot read its text and finds
    // nothing.
    EXPECT_FALSE(FindPasswordInDocument(doc, 0, -1, UndefinedRect(), "\\d", ""));
}

// The password, or the reason why there is none, that the pattern gives a document of `pages`.
std::string SearchOutcome(const std::string& path, const std::vector<std::string>& pages, int first,
                          int last, const FixedRect& area, const std::string& pattern,
                          DocumentProgressMonitor* monitor = nullptr) {
    test::WriteTextPdf(path, pages);
    CAcrobatDoc doc;
    EXPECT_TRUE(doc.Open(path));
    doc.SetProgressMonitor(monitor);
    // The reason starts as "junk", so the test can see a success clear it and a failure replace
    // it.
    std::string reason = "junk";
    const auto found = FindPasswordInDocument(doc, first, last, area, pattern, "", &reason);
    // A result and an empty reason must go together.
    EXPECT_EQ(found.has_value(), reason.empty()) << reason;
    // page_number is 0-based and is shown counted from 1.
    return found ? "password " + found->password + " on page " +
                       std::to_string(found->page_number + 1)
                 : reason;
}

// Each row gives the exact reason text. Pages are counted from 1 and a span is shown as "1-3". The
// reason notes when the area was used, when pages hold no text, and how many of the searched pages
// are empty. A pattern the engine gives up on ends the search at that page, even when a later page
// would match. A match found before that point, on the same page or an earlier one, is still
// returned.
TEST(PasswordSearch, SaysWhyThereIsNoPassword) {
    // The nested quantifier makes the backtracking engine try ever more ways to split a run of a's
    // before it fails.
    const std::string runaway = "(a+)+b\\d";
    // Forty a's followed by 'c', so no 'b' can follow and every split is tried.
    const std::string run(40, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        int first, last;
        FixedRect area;
        std::string pattern;
        std::string outcome;
    } cases[] = {
        {"no match on three pages",
         {"one", "two", "three"},
         0,
         -1,
         UndefinedRect(),
         "\\d+",
         "no match on pages 1-3"},
        {"no match on the one page searched",
         {"one", "2"},
         0,
         0,
         UndefinedRect(),
         "\\d+",
         "no match on page 1"},
        {"no match inside the area",
         {"SSN 123"},
         0,
         0,
         Pt(400, 0, 612, 792),
         "\\d+",
         "no match on page 1 inside the search area"},
        {"pages without text",
         {"", "", ""},
         0,
         -1,
         UndefinedRect(),
         "\\d+",
         "pages 1-3 hold no text (a scan?)"},
        {"one page without text",
         {"", "2"},
         0,
         0,
         UndefinedRect(),
         "\\d+",
         "page 1 holds no text (a scan?)"},
        {"some pages without text",
         {"", "text", ""},
         0,
         -1,
         UndefinedRect(),
         "\\d+",
         "no match on pages 1-3 (2 of them hold no text)"},
        {"the engine gives up on page 1: page 2's match is not taken",
         {run + "c ab1", "ab2"},
         0,
         -1,
         UndefinedRect(),
         runaway,
         "the search pattern needs too much work on page 1"},
        {"the engine gives up on page 2 after a page without a match",
         {"nothing", run + "c ab1", "ab3"},
         0,
         -1,
         UndefinedRect(),
         runaway,
         "the search pattern needs too much work on page 2"},
        {"a match before the engine would give up",
         {"ab1 " + run + "c", "ab2"},
         0,
         -1,
         UndefinedRect(),
         runaway,
         "password ab1 on page 1"},
        {"the page where it would give up is never searched",
         {"ab1", run + "c ab2"},
         0,
         -1,
         UndefinedRect(),
         runaway,
         "password ab1 on page 1"},
        {"outside the range searched",
         {run + "c ab1", "ab2"},
         1,
         1,
         UndefinedRect(),
         runaway,
         "password ab2 on page 2"},
        {"a pattern that does not compile",
         {"123"},
         0,
         -1,
         UndefinedRect(),
         "(\\d",
         "the search pattern is not valid (missing closing parenthesis)"},
    };
    test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(SearchOutcome(dir.file(std::to_string(n++) + ".pdf"), c.pages, c.first, c.last,
                                c.area, c.pattern),
                  c.outcome)
            << c.name;
    }
}

// is_cancelled is asked once before each page is read. The first row shows a search set to keep
// one match reads only page 1.
TEST(PasswordSearch, StopsAtTheFirstPageThatGivesThePasswordOrACancel) {
    // Every character of every page matches "."; the search keeps one match and reads one page.
    test::TempDir dir;
    test::WriteTextPdf(dir.file("many.pdf"), std::vector<std::string>(30, "every letter matches"));
    CAcrobatDoc doc;
    ASSERT_TRUE(doc.Open(dir.file("many.pdf")));
    std::vector<int> pages_asked;
    int cancel_at = -1;
    DocumentProgressMonitor monitor;
    // Logs one entry per call and returns true only on the call whose 0-based count equals
    // cancel_at.
    monitor.is_cancelled = [&] {
        pages_asked.push_back(static_cast<int>(pages_asked.size()));
        return static_cast<int>(pages_asked.size()) - 1 == cancel_at;
    };
    doc.SetProgressMonitor(&monitor);

    std::vector<CTextSearchRule> rules;
    rules.push_back(MakePasswordSearchRule(30, 0, -1, UndefinedRect(), ".", ""));
    // Keeps the first match and stops reading further pages.
    rules.front().first_match_only = true;
    EXPECT_TRUE(doc.FindText(rules, true));
    // The first match is "e", the first letter of the page text.
    ASSERT_EQ(rules.front().matches.size(), 1u);
    EXPECT_EQ(rules.front().matches.front().text, u"e");
    EXPECT_EQ(rules.front().pages_read, 1);
    EXPECT_EQ(pages_asked.size(), 1u) << "asked before page 1 only";

    // Without first_match_only every match of every page is kept, as a general search wants.
    rules.front() = MakePasswordSearchRule(30, 0, 1, UndefinedRect(), ".", "");
    // Pages 0 and 1 give 18 matches each: the 20 characters of "every letter matches" less its two
    // spaces.
    EXPECT_TRUE(doc.FindText(rules, true));
    EXPECT_EQ(rules.front().matches.size(), 2u * 18u);

    // A cancel before page 3 ends the search there; nothing after it is read.
    pages_asked.clear();
    // The third is_cancelled call returns true, so the search stops on the third ask.
    cancel_at = 2;
    std::string reason;
    EXPECT_FALSE(FindPasswordInDocument(doc, 4, -1, UndefinedRect(), "\\d", "", &reason));
    EXPECT_EQ(reason, "the search was cancelled at page 3");
    EXPECT_EQ(pages_asked.size(), 3u);

    // A cancel asked after the password was found changes nothing.
    pages_asked.clear();
    cancel_at = 1;
    // The password comes from the first page read. The call that would cancel is never answered
    // with true, and the earlier cancel reason is cleared.
    const auto found = FindPasswordInDocument(doc, 0, -1, UndefinedRect(), "\\w+", "", &reason);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, "every");
    EXPECT_EQ(reason, "");
}

// CollectMatch applies the rule's format to the matched text. It stores the page number and
// document path from the context, along with the bounding box of the match's quads.
TEST(PasswordSearch, CollectMatchRecordsTheRun) {
    CTextSearchRule rule;
    ASSERT_TRUE(rule.expression.CompileNoCaseW(u"(\\d+)-(\\d+)"));
    // Swaps the two digit groups, so "12-34" becomes "3412".
    rule.custom_format = u"\\2\\1";
    CFindTextContext context{&rule, u"/in/a.pdf"};
    CAcrobatPage page;
    // The page is built with page number 3, which the stored match must carry.
    page.Attach(std::make_unique<HostPage>(3, 0, Pt(0, 792, 612, 0)));
    CPageMatch match;
    // The quads are raw Fixed values. Their union runs from x 0 to 4 and y 0 to 6.
    match.quads = {{{0, 5}, {2, 5}, {0, 1}, {2, 1}}, {{2, 6}, {4, 6}, {2, 0}, {4, 0}}};
    CollectMatch(&context, page, match, u"12-34");
    // "1234" has no dash, so the format does not apply and the text is stored as found.
    CollectMatch(&context, page, match, u"1234"); // the format does not match: kept as it is
    // A null context adds nothing, so only two matches are stored.
    CollectMatch(nullptr, page, match, u"56-78");
    ASSERT_EQ(rule.matches.size(), 2u);
    EXPECT_EQ(rule.matches[0].text, u"3412");
    EXPECT_EQ(rule.matches[0].page_number, 3);
    EXPECT_EQ(rule.matches[0].document_path, u"/in/a.pdf");
    // The union is stored with top as the larger y: {0, 6, 4, 0}.
    EXPECT_EQ(rule.matches[0].bounding_rect, (FixedRect{0, 6, 4, 0}));
    EXPECT_EQ(rule.matches[1].text, u"1234");
}

} // namespace
} // namespace tessaril
