// SPDX-License-Identifier: AGPL-3.0-or-later
// Page text and its character index, the inside test, runs, and the page search with areas on
// generated PDFs.

#include "search/CPageTextFinder.h"

#include "document/CAcrobatDoc.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"
#include "util/TextConv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaril {
namespace {

// Tests the page text builder and the page search of CPageTextFinder. Hand-made words are fed to
// AppendWord to check the text and character index it builds. TestLocation, QuadBounds,
// BoundingRect and SplitIntoRuns are checked on fixed rectangles and position lists. A generated
// one-page PDF is then searched with include areas. S and L are word attributes: S adds a space
// after the word, and L ends a line. The search part calls Attach before LoadPage, and FindOnPage
// reports only on the page that is loaded.
constexpr std::uint16_t S = HostWord::kSpaceAfter;
constexpr std::uint16_t L = HostWord::kLineEnd;

// Arguments are in points, in the order left, top, right, bottom, and each is converted to fixed
// point; every call here passes a top larger than its bottom.
FixedRect Pt(double left, double top, double right, double bottom) {
    return {FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
}

// Corners run top-left, top-right, bottom-left, bottom-right; e.g. Box(10, 20, 20, 10) gives
// (10,20), (20,20), (10,10), (20,10).
ASFixedQuad Box(double left, double top, double right, double bottom) {
    const FixedRect r = Pt(left, top, right, bottom);
    return {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
}

// A word made by hand: its text and characters (one position each unless given).
struct WordLayout {
    std::u16string text;
    std::uint16_t attributes = 0;
    std::vector<HostWordChar> chars = {}; // empty: one plain character per UTF-16 unit
};

struct HandMadeWords {
    // A word with no characters given gets one per UTF-16 unit, with flags 0, position i and
    // length 1. The word length is the end of the last character, so given characters must come in
    // position order: "one" gets positions 0, 1, 2 and length 3.
    explicit HandMadeWords(std::vector<WordLayout> layout) : words_on_page(std::move(layout)) {
        for (WordLayout& word : this->words_on_page) {
            if (word.chars.empty()) {
                for (std::size_t i = 0; i < word.text.size(); ++i) {
                    word.chars.push_back({{}, 0, static_cast<std::uint8_t>(i), 1});
                }
            }
            int length = 0;
            for (const HostWordChar& c : word.chars) {
                length = c.position + c.length;
            }
            words.emplace_back(word.attributes, word.text, word.chars, length);
        }
    }
    // Kept beside words so each layout's text and characters stay in the same object as the
    // HostWord built from them.
    std::vector<WordLayout> words_on_page;
    // The finder stores pointers to these HostWords in its character index, so this object must
    // outlive any use of that index.
    std::vector<HostWord> words;
};

TEST(CPageTextFinder, AppendWordJoinsWordsBySeparators) {
    struct Case {
        std::vector<WordLayout> words;
        bool line_feeds;
        std::u16string text;
    } cases[] = {
        {{{u"one", S}, {u"two", 0}}, true, u"one two"},
        {{{u"one", L}, {u"two", L}}, true, u"one\ntwo\n"},
        {{{u"one", L}, {u"two", L}}, false, u"one two "},
        {{{u"one", S | L}}, true, u"one \n"},
        {{{u"one", S | L}}, false, u"one "},
        {{{u"on", 0}, {u"e", S}}, true, u"one "}, // a long word split in two joins up again
    };
    // Expected joins: S adds one space; L adds "\n" with line feeds on and a space with them off;
    // S|L without line feeds gives a single space; a word with neither attribute runs straight
    // into the next.
    for (const Case& c : cases) {
        HandMadeWords made(c.words);
        CPageTextFinder finder;
        finder.SetLineFeeds(c.line_feeds);
        for (const HostWord& word : made.words) {
            finder.AppendWord(word);
        }
        EXPECT_EQ(finder.PageText(), c.text);
        // Every UTF-16 unit of the text has one index entry, and only the added separators carry a
        // null word.
        ASSERT_EQ(finder.CharIndex().size(), finder.PageText().size());
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            const bool separator = c.text[i] == u' ' || c.text[i] == u'\n';
            EXPECT_EQ(finder.CharIndex()[i].word == nullptr, separator) << i;
        }
    }
}

TEST(CPageTextFinder, AppendWordWalksCharacterPositions) {
    // A character outside the Basic Multilingual Plane takes four positions and two units; a
    // character flagged as adding no text is skipped but still moves the text cursor.
    HandMadeWords made({
        {u"a\U0001F600b", S, {{{}, 0, 0, 1}, {{}, HostWord::kCharWide, 1, 4}, {{}, 0, 5, 1}}},
        {u"xyz", 0, {{{}, 0, 0, 1}, {{}, HostWord::kCharNoText, 1, 1}, {{}, 0, 2, 1}}},
    });
    CPageTextFinder finder;
    finder.AppendWord(made.words[0]);
    finder.AppendWord(made.words[1]);
    EXPECT_EQ(finder.PageText(), u"a\U0001F600b xz");
    // Traced: 'a' at 0, both units of the emoji at 1, 'b' at 5 after the four-position emoji, the
    // added space at 0, 'x' at 0, 'y' skipped, 'z' at 2.
    const std::vector<int> positions = {0, 1, 1, 5, 0, 0, 2};
    ASSERT_EQ(finder.CharIndex().size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(finder.CharIndex()[i].position, positions[i]) << i;
        EXPECT_EQ(finder.CharIndex()[i].unit, finder.PageText()[i]) << i;
    }
    // The emoji's first unit points back to the first hand-made word.
    EXPECT_EQ(finder.CharIndex()[1].word, &made.words[0]);
}

// The quad from 10 to 20 on both axes is checked against filters that hold it, miss it, or only
// partly cover it.
TEST(CPageTextFinder, TestLocationTakesFiltersInOrder) {
    const ASFixedQuad inner = Box(10, 20, 20, 10);
    const FixedRect around = Pt(0, 30, 30, 0);
    const FixedRect elsewhere = Pt(100, 130, 130, 100);
    struct Case {
        const char* name;
        std::vector<CLocationFilter> filters;
        bool pass;
        // When a case passes, index is the number of the filter that decided it.
        int index;
    } cases[] = {
        {"no filters", {}, true, 0},
        {"inside include", {{true, around}}, true, 0},
        {"edges count as inside", {{true, Pt(10, 20, 20, 10)}}, true, 0},
        {"outside include", {{true, elsewhere}}, false, 0},
        {"partly outside include", {{true, Pt(15, 30, 30, 0)}}, false, 0},
        {"inside exclude", {{false, around}}, false, 0},
        {"outside exclude", {{false, elsewhere}}, true, 0},
        {"second include holds it", {{true, elsewhere}, {true, around}}, true, 1},
        {"exclude first wins", {{false, around}, {true, around}}, false, 0},
        {"include not holding after exclude", {{false, elsewhere}, {true, elsewhere}}, false, 0},
        {"exclude not holding after include", {{true, elsewhere}, {false, elsewhere}}, true, 1},
    };
    for (const Case& c : cases) {
        // Starts at -7 so that a passing case shows the index was written.
        int index = -7;
        // From the cases: the first filter whose area holds the whole quad decides, passing for
        // include and failing for exclude. If no filter holds it, the result is a pass only when
        // the last filter is an exclude, and index is that last filter.
        EXPECT_EQ(TestLocation(inner, c.filters, index), c.pass) << c.name;
        if (c.pass) {
            EXPECT_EQ(index, c.index) << c.name;
        }
    }
    EXPECT_EQ(QuadBounds(Box(5, 9, 7, 3)), Pt(5, 9, 7, 3));
    const ASFixedQuad quads[] = {Box(5, 9, 7, 3), Box(1, 4, 2, -2)};
    // The union takes the smallest left and bottom and the largest top and right: left 1, top 9,
    // right 7, bottom -2.
    EXPECT_EQ(BoundingRect(quads), Pt(1, 9, 7, -2));
}

TEST(CPageTextFinder, SplitIntoRunsAtGapsAndAreaChanges) {
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::vector<int> positions, areas;
        Runs runs;
    } cases[] = {
        {{}, {}, {}},
        {{7}, {0}, {{0, 0}}},
        {{3, 4, 5}, {0, 0, 0}, {{0, 2}}},
        {{3, 4, 6, 7}, {0, 0, 0, 0}, {{0, 1}, {2, 3}}},
        {{3, 4, 5}, {0, 1, 1}, {{0, 0}, {1, 2}}},
        {{3, 4, 5}, {0, -1, 1}, {{0, 2}}}, // a character without area test joins either side
    };
    // Runs are inclusive index pairs. A new run starts where a position is not one more than the
    // one before, e.g. 4 to 6, or where the area changes. An area of -1 matches either neighbour.
    for (const Case& c : cases) {
        EXPECT_EQ(SplitIntoRuns(c.positions, c.areas), c.runs);
    }
}

// One callback: the run text and start, and the sizes of the match's kept characters and quads.
struct FoundRun {
    std::string text;
    int start;
    std::size_t kept_chars;
    std::size_t quads;
    friend bool operator==(const FoundRun&, const FoundRun&) = default;
};

std::ostream& operator<<(std::ostream& os, const FoundRun& r) {
    return os << '"' << r.text << "\" at " << r.start << " (" << r.kept_chars << " chars, "
              << r.quads << " quads)";
}

TEST(CPageTextFinder, FindOnPageKeepsCharactersInsideAreas) {
    // Helvetica 12 pt digits are 6.672 pt wide and the space 3.336 pt: "12 34" at x 72 puts
    // "12" at 72..85.3 and "34" at 88.7..102.1; "12345" covers 72..105.4 ("3" at 85.3..92.0).
    test::TempDir dir;
    test::FixturePage page;
    // Three lines at y 720, 600 and 500, each starting at x 72.
    page.texts = {{72, 720, 12, "12 34"}, {72, 600, 12, "12345"}, {72, 500, 12, "code 1234"}};
    test::WritePdf(dir.file("a.pdf"), {page});
    CAcrobatDoc doc;
    ASSERT_TRUE(doc.Open(dir.file("a.pdf")));

    CPageTextFinder finder;
    // LoadPage fails while no text document is attached.
    EXPECT_FALSE(finder.LoadPage(0)) << "not attached";
    finder.SetLineFeeds(true);
    ASSERT_TRUE(finder.Attach(doc.TextDocument(), HostWordFinder::kReadingFlagsSearch));
    ASSERT_TRUE(finder.LoadPage(0));
    const std::u16string text = finder.PageText();
    // With line feeds on, the text is "12 34\n12345\ncode 1234\n". The second line therefore
    // starts at 6, and the "1234" of the third at 17.
    ASSERT_NE(text.find(u"12 34\n"), std::u16string::npos);

    // Arguments are in top, bottom, left, right order, unlike Pt, and build an include filter.
    const auto line = [](double top, double bottom, double left, double right) {
        return CLocationFilter{true, Pt(left, top, right, bottom)};
    };
    struct Case {
        const char* name;
        const char* pattern;
        std::vector<CLocationFilter> filters;
        std::vector<FoundRun> runs;
    } cases[] = {
        {"a leading separator is never kept", " 1234", {}, {{"1234", 17, 4, 4}}},
        {"straddling the area edge keeps the inside and the space after it",
         "12 34",
         {line(740, 700, 70, 86)},
         {{"12 ", 0, 2, 3}}},
        {"an outside character splits the match",
         "12345",
         {line(620, 580, 70, 86), line(620, 580, 92, 110)},
         {{"12", 6, 4, 4}, {"45", 9, 4, 4}}},
        {"a change of area splits the match",
         "12345",
         {line(620, 580, 70, 86), line(620, 580, 85, 110)},
         {{"12", 6, 5, 5}, {"345", 8, 5, 5}}},
        {"nothing inside", "12345", {line(100, 50, 70, 86)}, {}},
    };
    // In the split cases the callback runs once per run and every call sees the same kept and quad
    // counts. In "12345" the "3" at 85.3..92.0 fits neither 70..86 nor 92..110, so it is dropped;
    // a second area of 85..110 holds it, so all five stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegularExpression expression;
        ASSERT_TRUE(expression.CompileW(Utf8ToUtf16(c.pattern)));
        std::vector<FoundRun> runs;
        finder.FindOnPage(
            expression, 0,
            [&](const CAcrobatPage& p, const CPageMatch& match, std::u16string_view run,
                std::u16string_view page_text) {
                EXPECT_EQ(p.GetPageNumber(), 0);
                EXPECT_EQ(page_text, text);
                // The match handed over with each run has start and length set to that run, not to
                // the whole match.
                EXPECT_EQ(run, page_text.substr(static_cast<std::size_t>(match.start),
                                                static_cast<std::size_t>(match.length)));
                runs.push_back({std::string(run.begin(), run.end()), match.start,
                                match.chars.size(), match.quads.size()});
            },
            c.filters);
        EXPECT_EQ(runs, c.runs);
    }

    // Only the loaded page is searched; a released page has no text.
    CRegularExpression any;
    ASSERT_TRUE(any.CompileW(u"\\d"));
    int calls = 0;
    const MatchCallback count = [&](auto&&...) { ++calls; };
    // Page 1 is not the loaded page, so nothing is reported.
    finder.FindOnPage(any, 1, count, {});
    finder.ReleasePage(0);
    finder.FindOnPage(any, 0, count, {});
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(finder.PageText().empty());
    // The document has only page 0.
    EXPECT_FALSE(finder.LoadPage(3)) << "no such page";
}

} // namespace
} // namespace tessaril
