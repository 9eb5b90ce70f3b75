// SPDX-License-Identifier: AGPL-3.0-or-later
// The engine texts inside a document's warnings: at most three shown and the rest counted, each
// made fit for one log line whatever the document put into it.

#include "DocumentWarnings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaril {
namespace {

// Add is called once per text, and total is then raised to the given count only when that count is
// larger. This lets a case claim more warnings than it kept: "more than were kept" adds 4 texts
// with a total of 40, shows 3 of them and reports 40 - 3 = 37 more.
HostWarnings Warnings(const std::vector<std::string>& texts, std::size_t total = 0) {
    HostWarnings warnings;
    for (const std::string& text : texts) {
        warnings.Add(text);
    }
    warnings.total = std::max(total, warnings.total);
    return warnings;
}

TEST(DocumentWarnings, SummarizeShowsThreeTextsOnOneLineAndCountsTheRest) {
    // long_text is 151 one-byte characters and then 40 two-byte characters, 231 bytes in all. The
    // expected 199 bytes are 151 + 24 × 2, so the cut falls between two whole characters and never
    // inside one.
    const std::string long_text = std::string(151, 'a') + [] {
        std::string accents;
        for (int i = 0; i < 40; ++i) {
            accents += "\xC3\xA9"; // é
        }
        return accents;
    }();
    struct Case {
        const char* name;
        HostWarnings warnings;
        std::string expected;
    };
    const Case cases[] = {
        {"one", Warnings({"file is damaged"}), "file is damaged"},
        {"three, full stops and white space dropped",
         Warnings({"file is damaged.", "  offset 1: xref not found  ", "done."}),
         "file is damaged; offset 1: xref not found; done"},
        {"five", Warnings({"a", "b", "c", "d", "e"}), "a; b; c ... and 2 more"},
        {"more than were kept", Warnings({"a", "b", "c", "d"}, 40), "a; b; c ... and 37 more"},
        {"empty texts are skipped", Warnings({"", " . ", "a"}), "a ... and 2 more"},
        {"nothing readable", Warnings({""}), "no details ... and 1 more"},
        {"control characters", Warnings({"bad\r\nline\tend\x7F"}), "bad  line end"},
        {"invalid UTF-8", Warnings({"caf\xE9 font"}), "caf\xEF\xBF\xBD font"},
        {"long text cut at a character boundary", Warnings({long_text}),
         long_text.substr(0, 199) + "..."},
    };
    // These cases show that blank or dot-only texts are left out of the line but are still
    // counted. For example, "empty texts are skipped" has 3 texts, shows 1 and reports "and 2
    // more"; when nothing readable is left, "no details" takes the place of the texts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SummarizeEngineWarnings(c.warnings), c.expected);
    }
}

} // namespace
} // namespace tessaril
