// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyword side of the page text finder: the keyword scan over page text made by hand (order,
// whole words, case), the keyword tree it is given, and the first-page search on generated PDFs.

#include "search/CPageTextFinder.h"

#include "document/CAcrobatDoc.h"
#include "search/BatchFinder.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"
#include "util/TextConv.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaril {
namespace {

using Table = std::map<std::u16string, std::u16string>;

// Page text as the word finder gives it: the words of `text` (split at spaces), each but the
// last followed by a space.
class HandMadePage {
public:
    // Splits at single spaces. Runs of spaces or a leading space give empty pieces, which are
    // skipped. A piece is marked as followed by a space unless no space was found after it. For
    // example, "Mr John Smith" gives three words, the first two marked.
    explicit HandMadePage(std::u16string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(u' ', start);
            const bool last = end == std::u16string_view::npos;
            end = last ? text.size() : end;
            if (end > start) {
                m_texts.emplace_back(text.substr(start, end - start));
                m_spaced.push_back(!last);
            }
            start = end + 1;
        }
        // m_chars gets one entry per word before the words are built, so each word's character
        // list has a slot in place.
        m_chars.resize(m_texts.size());
        for (std::size_t w = 0; w < m_texts.size(); ++w) {
            for (std::size_t i = 0; i < m_texts[w].size(); ++i) {
                // Each character is given its position within its word, counted from 0.
                m_chars[w].push_back({{}, 0, static_cast<std::uint8_t>(i), 1});
            }
            // Only words marked as followed by a space get kSpaceAfter. The last piece of the text
            // never does.
            m_words.emplace_back(m_spaced[w] ? HostWord::kSpaceAfter : 0, m_texts[w], m_chars[w],
                                 static_cast<int>(m_texts[w].size()));
        }
    }
    void AppendTo(CPageTextFinder& finder) const {
        for (const HostWord& word : m_words) {
            // Words are appended in page order, which is the order the finder reads them.
            finder.AppendWord(word);
        }
    }

private:
    std::vector<std::u16string> m_texts;
    std::vector<bool> m_spaced;
    std::vector<std::vector<HostWordChar>> m_chars;
    std::vector<HostWord> m_words;
};

// The matched text as it appears on the page, which can differ from the keyword in case or
// spacing, with its password and its start in the whole page text.
struct Found {
    std::u16string text;
    std::u16string password;
    int start;
    bool operator==(const Found&) const = default;
};

// Lets the test framework print a Found in failure messages.
void PrintTo(const Found& f, std::ostream* os) {
    *os << "{" << testing::PrintToString(f.text) << ", " << testing::PrintToString(f.password)
        << ", " << f.start << "}";
}

// Every accepted match of `table` on `page_text`, in the order the search reports them.
std::vector<Found> FindAll(const Table& table, std::u16string_view page_text) {
    KeywordToPasswordTable keywords;
    for (const auto& [keyword, password] : table) {
        keywords.AddKeyword(keyword, password);
    }
    CPageTextFinder finder;
    HandMadePage page(page_text);
    page.AppendTo(finder);
    // The tree is built from the table only after the page's words are appended. The finder
    // receives it as a shared tree.
    finder.SetKeywordTree(BuildKeywordTree(keywords));
    std::vector<Found> found;
    finder.FindKeywordsInPageText([&](const CAcrobatPage&, int start, int length,
                                      std::u16string_view text, std::u16string_view password,
                                      std::u16string_view whole) {
        // The reported start and length must select exactly the reported text within the whole
        // page text. For example, "SSN: 509-22-9876" gives start 5 and length 11.
        EXPECT_EQ(whole.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)),
                  text);
        // The reported texts are copied into owned strings before the callback returns.
        found.push_back({std::u16string(text), std::u16string(password), start});
    });
    return found;
}

TEST(CPageTextFinderKeywords, SearchOrderWholeWordsAndCase) {
    // The SSN table is used by the first case and by the case with no keyword on the page.
    const Table ssn = {{u"503-24-1234", u"6142Tmob"}, {u"509-22-9876", u"R7ZD46wN"}};
    struct Case {
        const char* name;
        Table table;
        std::u16string page;
        std::vector<Found> found;
    } cases[] = {
        {"the table example", ssn, u"SSN: 509-22-9876", {{u"509-22-9876", u"R7ZD46wN", 5}}},
        {"longer keyword wins, shorter fails as part of a dashed number",
         {{u"1234", u"short"}, {u"1234-5", u"long"}},
         u"id 1234-5 x",
         {{u"1234-5", u"long", 3}}},
        {"digit before", {{u"1234", u"p"}}, u"ref 91234", {}},
        {"letter after", {{u"1234", u"p"}}, u"1234a", {}},
        {"dotted number", {{u"1234", u"p"}}, u"12.1234", {}},
        {"dashed number after", {{u"1234", u"p"}}, u"1234.5", {}},
        {"underscore", {{u"1234", u"p"}}, u"x_1234", {}},
        {"in parentheses", {{u"1234", u"p"}}, u"(1234)", {{u"1234", u"p", 1}}},
        {"before a full stop", {{u"1234", u"p"}}, u"No. 1234.", {{u"1234", u"p", 4}}},
        {"whole text", {{u"1234", u"p"}}, u"1234", {{u"1234", u"p", 0}}},
        {"case does not matter",
         {{u"ABC", u"p"}},
         u"abc Abc",
         {{u"abc", u"p", 0}, {u"Abc", u"p", 4}}},
        {"keywords that differ in case both match, table order first",
         {{u"abc", u"lower"}, {u"ABC", u"upper"}},
         u"aBc",
         {{u"aBc", u"upper", 0}, {u"aBc", u"lower", 0}}},
        {"non-ASCII lower case",
         {{u"\u00c9COLE", u"p"}},
         u"\u00e9cole",
         {{u"\u00e9cole", u"p", 0}}},
        {"two spaces typed, one on the page",
         {{u"John  Smith", u"p"}},
         u"Mr John Smith",
         {{u"John Smith", u"p", 3}}},
        {"longest first, then earliest end",
         {{u"New", u"1"}, {u"York", u"2"}, {u"New York", u"3"}, {u"ab", u"4"}, {u"cd", u"5"}},
         u"cd New York ab",
         {{u"New York", u"3", 3},
          {u"York", u"2", 7},
          {u"New", u"1", 3},
          {u"cd", u"5", 0},
          {u"ab", u"4", 12}}},
        {"overlapping occurrences",
         {{u"aa", u"p"}},
         u"aaa",
         {}}, // each occurrence touches another "a"
        {"no keyword", ssn, u"nothing here", {}},
    };
    // Each case builds a fresh table and finder. The expected order is longest match first, then
    // earliest end. On "cd New York ab", "New York" (8 characters) comes first, then "York" (4),
    // then "New" (3), then "cd" before "ab" because it ends earlier. The "aa" case on "aaa" finds
    // nothing, since each occurrence touches another "a".
    for (const Case& c : cases) {
        EXPECT_EQ(FindAll(c.table, c.page), c.found) << c.name;
    }
}

// Each case uses a one-keyword table and compares only the starts of the accepted matches.
TEST(CPageTextFinderKeywords, WholeWordsInEveryScript) {
    // Every letter, digit and mark counts, not only those whose low eight bits spell an ASCII
    // letter or digit; text without spaces between words (Han, hiragana) keeps its keywords.
    struct Case {
        const char* name;
        std::u16string keyword;
        std::u16string page;
        std::vector<int> starts; // of the accepted matches
    } cases[] = {
        {"accented letter after", u"Jos", u"Jos\u00e9 Garcia", {}},
        {"accented letter as a word", u"Jos\u00e9", u"Jos\u00e9 Garcia", {0}},
        {"combining accent after", u"Jose", u"Jose\u0301 Garcia", {}},
        {"accented letter before", u"Garcia", u"\u00e9Garcia", {}},
        {"Cyrillic letters after",
         u"\u0418\u0432\u0430\u043d",
         u"\u0418\u0432\u0430\u043d\u043e\u0432",
         {}},
        {"Cyrillic name alone",
         u"\u0418\u0432\u0430\u043d",
         u"\u0418\u0432\u0430\u043d \u0418\u0432\u0430\u043d\u043e\u0432",
         {0}},
        {"Greek letter before", u"123", u"\u03b1123", {}},
        {"dotless i (its low byte is a digit) before", u"123", u"\u0131123", {}},
        {"per-mille sign (its low byte is a digit) after", u"123", u"123\u2030", {0}},
        {"Arabic-Indic digit after", u"123", u"123\u0664", {}},
        {"full-width digit before", u"123", u"\uff11123", {}},
        {"Arabic-Indic digits make a dashed number", u"\u0661\u0662", u"\u0663-\u0661\u0662", {}},
        {"Han neighbours on both sides",
         u"\u738b\u5c0f\u660e",
         u"\u59d3\u540d\u738b\u5c0f\u660e\u5148\u751f",
         {2}},
        {"number next to Han", u"E00042", u"\u7f16\u53f7E00042\u53f7", {2}},
        {"hiragana after", u"\u6771\u4eac", u"\u6771\u4eac\u306b", {0}},
        {"katakana inside katakana", u"\u30ab\u30bf", u"\u30ab\u30bf\u30ab\u30ca", {}},
        {"katakana after Han", u"\u6771\u4eac", u"\u6771\u4eac\u30bf\u30ef\u30fc", {0}},
        {"Hangul after", u"\uae40", u"\uae40\ubbfc", {}},
        {"letter outside the Basic Plane after", u"ab", u"ab\U0001D400", {}},
        {"emoji after", u"ab", u"ab\U0001F600", {0}},
        {"punctuation around", u"\u00fcber", u"\u00ab\u00fcber\u00bb", {1}},
    };
    for (const Case& c : cases) {
        std::vector<int> starts;
        // Only the start offsets are kept; an empty list means every occurrence was rejected.
        for (const Found& found : FindAll({{c.keyword, u"p"}}, c.page)) {
            starts.push_back(found.start);
        }
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

// The password (or the reason why none) that `table` gives the page text `page_text`.
std::pair<std::string, std::string> Decide(const Table& table, std::u16string_view page_text) {
    KeywordToPasswordTable keywords;
    for (const auto& [keyword, password] : table) {
        keywords.AddKeyword(keyword, password);
    }
    CPageTextFinder finder;
    HandMadePage(page_text).AppendTo(finder);
    finder.SetKeywordTree(BuildKeywordTree(keywords));
    // Both outputs start as "junk" so the test shows each is overwritten. A password is found
    // exactly when the reason comes back empty.
    std::string password = "junk";
    std::string reason = "junk";
    const bool found = finder.KeywordPasswordInPageText(password, reason);
    EXPECT_EQ(found, !password.empty());
    EXPECT_EQ(found, reason.empty());
    return {password, reason};
}

TEST(CPageTextFinderKeywords, KeywordsOfDifferentPasswordsDecideNothing) {
    // The password of "Twin" carries surrounding spaces. The "same password once trimmed" case
    // shows it counts as the same password as "E00042". "Smith" lies inside both "John Smith" and
    // "Smith Jones".
    const Table staff = {{u"E00042", u"pw-employee"}, {u"E00007", u"pw-manager"},
                         {u"CC-17", u"pw-manager"},   {u"John Smith", u"pw-john"},
                         {u"Smith", u"pw-smith"},     {u"Smith Jones", u"pw-jones"},
                         {u"Twin", u" pw-employee "}};
    // 2000 keywords check that the reason writes the count with a thousands separator, as "2,000".
    Table many;
    for (int i = 0; i < 2000; ++i) {
        many[u"K" + Utf8ToUtf16(std::to_string(i))] = u"p" + Utf8ToUtf16(std::to_string(i));
    }
    // Seven keywords of seven passwords check that the reason names five and counts the other 2.
    Table seven;
    for (int i = 1; i <= 7; ++i) {
        seven[u"k" + Utf8ToUtf16(std::to_string(i))] = u"p" + Utf8ToUtf16(std::to_string(i));
    }
    struct Case {
        const char* name;
        Table table;
        std::u16string page;
        std::string password;
        std::string reason;
    } cases[] = {
        {"one keyword", staff, u"Payslip E00042 March", "pw-employee", ""},
        {"one keyword several times", staff, u"E00042 paid E00042 e00042", "pw-employee", ""},
        {"two keywords of one password", staff, u"E00007 cost centre CC-17", "pw-manager", ""},
        {"same password once trimmed", staff, u"Twin E00042", "pw-employee", ""},
        {"two keywords of different passwords, named in text order", staff,
         u"Employee E00042 manager E00007 cost centre CC-17", "",
         "page 1 holds the keywords E00042, E00007 and CC-17 of different passwords"},
        {"the later keyword in the text is the longer one", staff,
         u"E00007 approved the payslip of John Smith", "",
         "page 1 holds the keywords E00007 and John Smith of different passwords"},
        {"a keyword inside a longer one is part of it", staff, u"Payslip of John Smith", "pw-john",
         ""},
        {"overlapping keywords both count", staff, u"John Smith Jones", "",
         "page 1 holds the keywords John Smith and Smith Jones of different passwords"},
        {"keywords that differ only in case",
         {{u"abc", u"lower"}, {u"ABC", u"upper"}},
         u"aBc",
         "",
         "page 1 holds the keywords ABC and abc of different passwords"},
        {"many keywords named five at most", seven, u"k1 k2 k3 k4 k5 k6 k7", "",
         "page 1 holds the keywords k1, k2, k3, k4, k5 and 2 more of different passwords"},
        {"no keyword of many", many, u"Nothing to see", "",
         "none of the 2,000 keywords of the keyword table is on page 1"},
        {"no keyword of one",
         {{u"E1", u"p"}},
         u"E2",
         "",
         "the keyword of the keyword table is not on page 1"},
        {"an empty page", staff, u"", "", "page 1 holds no text (a scan?)"},
        {"an empty table", {}, u"E00042", "", "the keyword table is empty"},
        {"an empty password",
         {{u"E1", u"  "}},
         u"E1",
         "",
         "the keyword E1 on page 1 has an empty password"},
    };
    // Each case decides on a fresh finder built by Decide from the case's table and page.
    for (const Case& c : cases) {
        const auto [password, reason] = Decide(c.table, c.page);
        EXPECT_EQ(password, c.password) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(CPageTextFinderKeywords, TreeStaysAcrossDocumentsAndIsSharedByCopies) {
    KeywordToPasswordTable table;
    table.AddKeyword(u"alpha", u"1");
    const std::shared_ptr<const CKeywordTree> tree = BuildKeywordTree(table);
    CPageTextFinder finder;
    EXPECT_FALSE(finder.KeywordTreeBuilt());
    // The tree must be set by hand; a default finder starts without one.
    finder.SetKeywordTree(tree);
    // Reset ends one document but keeps the tree, which belongs to the batch.
    finder.Reset(); // one document done: the tree is the batch's, not the document's
    EXPECT_TRUE(finder.KeywordTreeBuilt());

    // A worker's copy reads the same tree; assigning a finder without one drops it.
    const CPageTextFinder copy(finder);
    // A copy shares the same tree object, compared by pointer.
    EXPECT_EQ(copy.KeywordTree(), tree);
    CPageTextFinder assigned;
    assigned = finder;
    EXPECT_EQ(assigned.KeywordTree(), tree);
    // Assigning a finder that has no tree drops the tree from the target.
    assigned = CPageTextFinder();
    EXPECT_FALSE(assigned.KeywordTreeBuilt());
    // Clearing the original's tree does not touch the copy, which still holds the shared tree.
    finder.SetKeywordTree(nullptr);
    EXPECT_FALSE(finder.KeywordTreeBuilt());
    EXPECT_EQ(copy.KeywordTree(), tree);
}

TEST(CPageTextFinderKeywords, FirstPageOfADocument) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        Table table;
        bool found;
        std::string password;
        std::string reason;
    } cases[] = {
        {"the table example",
         {"Employee record\nSSN: 509-22-9876"},
         {{u"503-24-1234", u"6142Tmob"}, {u"509-22-9876", u" R7ZD46wN "}},
         true,
         "R7ZD46wN",
         ""},
        {"keyword split over a line end",
         {"Account of John\nSmith, 2024"},
         {{u"John Smith", u"js"}},
         true,
         "js",
         ""},
        {"only page 2 holds it",
         {"Nothing here", "SSN: 509-22-9876"},
         {{u"509-22-9876", u"R7ZD46wN"}},
         false,
         "",
         "the keyword of the keyword table is not on page 1"},
        {"keywords of an employee and a manager",
         {"Payslip E00042\nApproved: E00007"},
         {{u"E00042", u"employee"}, {u"E00007", u"manager"}},
         false,
         "",
         "page 1 holds the keywords E00042 and E00007 of different passwords"},
        {"a page without text",
         {"", "E00042"},
         {{u"E00042", u"employee"}},
         false,
         "",
         "page 1 holds no text (a scan?)"},
        {"empty table", {"SSN: 509-22-9876"}, {}, false, "", "the keyword table is empty"},
    };
    for (const Case& c : cases) {
        // Each case gets its own PDF, named after the case.
        const std::string path = dir.file(std::string(c.name) + ".pdf");
        test::WriteTextPdf(path, c.pages);
        CAcrobatDoc doc;
        ASSERT_TRUE(doc.Open(path)) << c.name;
        KeywordToPasswordTable table;
        table.Keywords = c.table;
        // Built as a batch would build it, with keyword search on, so an empty table gives no tree
        // and the "keyword table is empty" reason.
        CPageTextFinder finder = MakeBatchFinder(table, true);
        std::string password = "junk";
        std::string reason = "junk";
        // Only page 1 is searched. The "only page 2" and "page without text" cases show a later
        // page is never used, even when it holds the keyword.
        EXPECT_EQ(finder.FindKeywordPassword(doc, password, &reason), c.found) << c.name;
        EXPECT_EQ(password, c.password) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        // After the search, the finder no longer refers to the document.
        EXPECT_EQ(finder.Document(), nullptr) << c.name; // reset afterwards
    }
}

} // namespace
} // namespace tessaril
