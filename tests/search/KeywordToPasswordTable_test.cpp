// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyword-to-password table: the keyword rules and the table text.

#include "search/KeywordToPasswordTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tessaril {
namespace {

using Table = std::map<std::u16string, std::u16string>;

// Keywords lose their leading and trailing blanks and tabs, and inner runs collapse to one space.
// A keyword of blanks only is not added. Passwords are stored untouched, " pw " included. Two
// keywords that normalise alike share one entry, and the later password wins.
TEST(KeywordToPasswordTable, AddKeywordTrimsAndCollapsesSpaces) {
    KeywordToPasswordTable table;
    table.AddKeyword(u"  John   Smith \t", u" pw ");
    table.AddKeyword(u" \t ", u"nothing");
    table.AddKeyword(u"a b", u"first");
    table.AddKeyword(u"a  b", u"second"); // the same keyword: replaces
    EXPECT_EQ(table.Keywords, (Table{{u"John Smith", u" pw "}, {u"a b", u"second"}}));

    // One pair of straight or curly double quotes is stripped, in any mix at either end. "\"\""
    // stays as it is because nothing would be left inside. A quote on one end only is kept.
    struct Case {
        std::u16string in;
        std::u16string out;
    } quotes[] = {
        {u"\"abc\"", u"abc"}, {u"\u201cabc\u201d", u"abc"}, {u"\u201dabc\"", u"abc"},
        {u"\"a\"", u"a"},     {u"\"\"", u"\"\""},           {u"\"abc", u"\"abc"},
        {u"abc", u"abc"},
    };
    for (const Case& c : quotes) {
        EXPECT_EQ(KeywordToPasswordTable::StripKeywordQuotes(c.in), c.out)
            << testing::PrintToString(c.in);
    }
}

// Records end at CR or LF, and blank records are skipped. Fields split at commas outside double
// quotes, and a doubled quote inside a quoted field gives one quote. Fields past the second are
// ignored. A record with an empty keyword or password, or with one field, adds nothing. A keyword
// quoted with curly quotes inside the CSV quotes is stripped a second time.
TEST(KeywordToPasswordTable, TableTextParsesAndFormats) {
    KeywordToPasswordTable table;
    table.ParseKeywordTable(u"509-22-9876, R7ZD46wN\r503-24-1234, 6142Tmob\r\r"
                            u"\"Smith, John\", pw 1, ignored\n"
                            u"\"\u201cQuoted\u201d\", q\r"
                            u"no password,\r, no keyword\rone field\r"
                            u"\"say \"\"hi\"\"\", \"p,w\"");
    const Table expected = {
        {u"509-22-9876", u"R7ZD46wN"}, {u"503-24-1234", u"6142Tmob"},
        {u"Smith, John", u"pw 1"},     {u"Quoted", u"q"},
        {u"say \"hi\"", u"p,w"},
    };
    EXPECT_EQ(table.Keywords, expected);

    // One LF-ended line per entry. Fields holding a comma or a quote are quoted, with inner quotes
    // doubled. The lines come out sorted by their formatted text, not by keyword: quoted lines
    // begin with '"', which sorts before digits and letters, so they come first.
    EXPECT_EQ(table.FormatKeywordTable(), u"\"Smith, John\", pw 1\n"
                                          u"\"say \"\"hi\"\"\", \"p,w\"\n"
                                          u"503-24-1234, 6142Tmob\n"
                                          u"509-22-9876, R7ZD46wN\n"
                                          u"Quoted, q\n");
    // What the table page shows reads back as the same table.
    KeywordToPasswordTable again;
    // The formatted text parses back to the same map, so quoting and sorting lose nothing.
    again.ParseKeywordTable(table.FormatKeywordTable());
    EXPECT_EQ(again.Keywords, expected);
}

} // namespace
} // namespace tessaril
