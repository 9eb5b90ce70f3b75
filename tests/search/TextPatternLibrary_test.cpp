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
    ASSERT_EQ(library.size(), 11u);
    EXPECT_EQ(library[0].description,
              "Last 4 digits of the Social Security Number (SSN): 123-45-6789");
    EXPECT_EQ(library[0].pattern, "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b");
    EXPECT_EQ(library[1].pattern, "(?<=^|\\s)[*]{3}\\p{Pd}[*]{2}\\p{Pd}\\K\\d{4}\\b");
    EXPECT_EQ(library[6].description,
              "Last 4 digits of Visa/MC credit card number: 1234-5678-9123-4567");
    EXPECT_EQ(library[10].pattern, "(?<=\\b\\d{12})\\d{4}\\b");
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

} // namespace
} // namespace tessaril
