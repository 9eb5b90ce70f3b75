// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/TextPatternLibrary.h"

#include "search/CRegularExpression.h"
#include "util/TextConv.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaril {
namespace {

// The sample number that a row's description ends with, after ": ".
std::string SampleOf(const TextPattern& row) {
    const auto colon = row.description.rfind(": ");
    return std::string(row.description.substr(colon + 2));
}

TEST(TextPatternLibrary, RowsInListOrder) {
    const auto library = TextPatternLibrary();
    ASSERT_EQ(library.size(), 15u);
    EXPECT_EQ(library[0].description,
              "Last 4 digits of the Social Security Number (SSN): 123-45-6789");
    EXPECT_EQ(library[0].pattern, "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b");
    EXPECT_EQ(library[1].pattern, "(?<=^|\\s)[*]{3}\\p{Pd}[*]{2}\\p{Pd}\\K\\d{4}\\b");
    EXPECT_EQ(library[6].description,
              "Last 4 digits of Visa/MC credit card number: 1234-5678-9123-4567");
    EXPECT_EQ(library[10].pattern, "(?<=\\b\\d{12})\\d{4}\\b");
    EXPECT_EQ(library[11].description, "Date of birth (day.month.year): 17.03.1985");
    EXPECT_EQ(library[12].description, "Date of birth (day/month/year): 17/03/1985");
    EXPECT_EQ(library[13].description, "Date (year-month-day): 1985-03-17");
    EXPECT_EQ(library[14].description,
              "International Bank Account Number (IBAN): DE89 3704 0044 0532 0130 00");
    // Choosing a description gives the pattern stored for it.
    EXPECT_EQ(FindLibraryPattern(library[0].description), std::string(library[0].pattern));
    EXPECT_EQ(FindLibraryPattern("Last 4 digits"), std::nullopt);
}

// Every row, searched the way the password search does it (case-insensitive), finds the last
// four digits of its own sample, in running text and with a typographic dash; a custom format
// never applies to the run it found.
TEST(TextPatternLibrary, EachRowFindsTheLastFourDigitsOfItsSample) {
    const auto library = TextPatternLibrary();
    for (std::size_t i = 0; i < library.size(); ++i) {
        const TextPattern& row = library[i];
        if (!row.description.starts_with("Last 4 digits")) {
            continue;
        }
        const std::string sample = SampleOf(row);
        const std::string last4 = sample.substr(sample.size() - 4);
        CRegularExpression re;
        ASSERT_TRUE(CompileSearchText(re, Utf8ToUtf16(row.pattern), true, false, false))
            << "row " << i + 1 << ": " << re.ErrorText();

        std::string en_dash = sample;
        for (std::size_t p = en_dash.find('-'); p != std::string::npos; p = en_dash.find('-', p)) {
            en_dash.replace(p, 1, "\u2013");
        }
        for (const std::string& text :
             {sample, "Account of J. Doe, " + sample + ", page 1", "Ref:\n" + en_dash + "\n"}) {
            const auto match = re.FindW(Utf8ToUtf16(text));
            ASSERT_TRUE(match) << "row " << i + 1 << " in: " << text;
            EXPECT_EQ(Utf16ToUtf8(match->text), last4) << "row " << i + 1 << " in: " << text;

            std::u16string formatted;
            EXPECT_FALSE(re.ReplaceW(u"\\0-\\0", match->text, formatted)) << "row " << i + 1;
        }
        // A longer run of digits is not a sample number.
        EXPECT_FALSE(re.FindW(Utf8ToUtf16(sample + "0"))) << "row " << i + 1;
    }
}

// The date and IBAN rows, searched the way the password search does it (case-insensitive), find
// the whole value in running text and nothing in a near miss: an impossible day or month, a year
// of two or five digits, a longer run of digits, mixed separators or a number too short for an
// IBAN.
TEST(TextPatternLibrary, DateAndIbanRowsFindWholeValuesOnly) {
    const auto library = TextPatternLibrary();
    ASSERT_EQ(library.size(), 15u);
    struct Case {
        std::size_t row; // 1-based, as numbered in the list
        std::string text;
        std::string found; // empty: no match
    } cases[] = {
        {12, "17.03.1985", "17.03.1985"},
        {12, "Date of birth: 01.12.2003, tax class 1", "01.12.2003"},
        {12, "Geburtsdatum 7.3.1985.", "7.3.1985"},
        {12, "born 31.01.1999\nPersonnel no. 4711", "31.01.1999"},
        {12, "32.03.1985", ""},
        {12, "17.13.1985", ""},
        {12, "17.03.85", ""},
        {12, "17.03.19855", ""},
        {12, "117.03.1985", ""},
        {12, "1.17.03.1985", ""},
        {12, "17.03.1985.1", ""},
        {12, "17/03/1985", ""},
        {12, "17.03/1985", ""},
        {13, "17/03/1985", "17/03/1985"},
        {13, "DOB 29/02/2000; started 01/09/2021", "29/02/2000"},
        {13, "00/03/1985", ""},
        {13, "17/00/1985", ""},
        {13, "17/03/1885", ""},
        {13, "2/17/03/1985", ""},
        {13, "17.03.1985", ""},
        {14, "1985-03-17", "1985-03-17"},
        {14, "Period 2024-01-01 to 2024-01-31", "2024-01-01"},
        {14, "Issued 2026\u201312\u201315.", "2026\u201312\u201315"},
        {14, "1985-3-17", ""},
        {14, "1985-13-17", ""},
        {14, "1985-03-32", ""},
        {14, "11985-03-17", ""},
        {14, "1985-03-170", ""},
        {14, "1985-03-17-2", ""},
        {14, "17-03-1985", ""},
        {15, "DE89 3704 0044 0532 0130 00", "DE89 3704 0044 0532 0130 00"},
        {15, "IBAN: DE89370400440532013000 BIC: COBADEFFXXX", "DE89370400440532013000"},
        {15, "Account GB29 NWBK 6016 1331 9268 19, sort code", "GB29 NWBK 6016 1331 9268 19"},
        {15, "NO93 8601 1117 947", "NO93 8601 1117 947"},
        {15, "iban fr14 2004 1010 0505 0001 3m02 606", "fr14 2004 1010 0505 0001 3m02 606"},
        {15, "DE89 3704", ""},
        {15, "DE89 37040", ""},
        {15, "D89 3704 0044 0532 0130 00", ""},
        {15, "XDE89370400440532013000", ""},
        {15, "DE8937040044053201300012345678901234567890", ""},
    };
    for (const Case& c : cases) {
        CRegularExpression re;
        const TextPattern& row = library[c.row - 1];
        ASSERT_TRUE(CompileSearchText(re, Utf8ToUtf16(row.pattern), true, false, false))
            << "row " << c.row << ": " << re.ErrorText();
        const auto match = re.FindW(Utf8ToUtf16(c.text));
        if (c.found.empty()) {
            EXPECT_FALSE(match) << "row " << c.row << " in: " << c.text << " found "
                                << Utf16ToUtf8(match->text);
        } else {
            ASSERT_TRUE(match) << "row " << c.row << " in: " << c.text;
            EXPECT_EQ(Utf16ToUtf8(match->text), c.found) << "row " << c.row;
        }
    }
    // Each row finds its own sample whole.
    for (std::size_t i = 11; i < library.size(); ++i) {
        CRegularExpression re;
        ASSERT_TRUE(CompileSearchText(re, Utf8ToUtf16(library[i].pattern), true, false, false));
        const auto match = re.FindW(Utf8ToUtf16(SampleOf(library[i])));
        ASSERT_TRUE(match) << "row " << i + 1;
        EXPECT_EQ(Utf16ToUtf8(match->text), SampleOf(library[i]));
    }
}

} // namespace
} // namespace tessaril
