// SPDX-License-Identifier: AGPL-3.0-or-later
// The errors as the terminal shows them: runs of errors alike folded into one line.

#include "core/job/ErrorLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaril {
namespace {

using Lines = std::vector<std::string>;

// The expectations set the folding rule. Consecutive errors fold only when they have the same
// message shape and the same parenthesized reason, and only in a run longer than two: two alike
// stay as two lines, while runs of three and four fold. A folded line is numbered as a range,
// keeps the first message in full and counts the rest.
TEST(ErrorLines, RunsOfErrorsAlikeAreOneLine) {
    // save puts the reason last in parentheses, and open adds a full stop after it. The "with full
    // stops" case shows that this stop moves to the end of the folded line, after the count.
    const auto save = [](const std::string& name, const std::string& reason) {
        return "Error saving output document as: /out/" + name + " (" + reason + ")";
    };
    const auto open = [](const std::string& name, const std::string& reason) {
        return "Can't open input document: /in/" + name + " (" + reason + ").";
    };
    // errors is the input list and lines is the exact output expected. Numbering counts errors,
    // not lines, so the line after "Errors 2 to 5" is "Error 6".
    struct Case {
        const char* name;
        Lines errors;
        Lines lines;
    } cases[] = {
        {"none", {}, {}},
        {"two alike stay two",
         {save("a.pdf", "Read-only file system"), save("b.pdf", "Read-only file system")},
         {"Error 1: " + save("a.pdf", "Read-only file system"),
          "Error 2: " + save("b.pdf", "Read-only file system")}},
        {"a full disk",
         {open("x.pdf", "not a PDF file"), save("a.pdf", "No space left on device"),
          save("b.pdf", "No space left on device"), save("c.pdf", "No space left on device"),
          save("d.pdf", "No space left on device"), open("y.pdf", "not a PDF file")},
         {"Error 1: " + open("x.pdf", "not a PDF file"),
          "Errors 2 to 5: " + save("a.pdf", "No space left on device") +
              ", and the same for the next 3 documents",
          "Error 6: " + open("y.pdf", "not a PDF file")}},
        {"with full stops",
         {open("a.pdf", "the file is empty"), open("b.pdf", "the file is empty"),
          open("c.pdf", "the file is empty")},
         {"Errors 1 to 3: Can't open input document: /in/a.pdf (the file is empty), and the same "
          "for the next 2 documents."}},
        {"other reasons break the run",
         {save("a.pdf", "File too large"), save("b.pdf", "File too large"),
          save("c.pdf", "Permission denied"), save("d.pdf", "File too large")},
         {"Error 1: " + save("a.pdf", "File too large"),
          "Error 2: " + save("b.pdf", "File too large"),
          "Error 3: " + save("c.pdf", "Permission denied"),
          "Error 4: " + save("d.pdf", "File too large")}},
        {"messages without a reason are never folded",
         {"Error getting open password for a.pdf.", "Error getting open password for b.pdf.",
          "Error getting open password for c.pdf."},
         {"Error 1: Error getting open password for a.pdf.",
          "Error 2: Error getting open password for b.pdf.",
          "Error 3: Error getting open password for c.pdf."}},
        {"another message with the same reason",
         {save("a.pdf", "File too large"), save("b.pdf", "File too large"),
          "Can't create output file for storing passwords: /out/log.csv (File too large)."},
         {"Error 1: " + save("a.pdf", "File too large"),
          "Error 2: " + save("b.pdf", "File too large"),
          "Error 3: Can't create output file for storing passwords: /out/log.csv (File too "
          "large)."}},
    };
    // The last two cases show that neither a shared message shape without a parenthesized reason
    // nor a shared reason under a different message is enough to fold. Each of those errors keeps
    // its own numbered line.
    for (const Case& c : cases) {
        EXPECT_EQ(FoldedErrorLines(c.errors), c.lines) << c.name;
    }
}

} // namespace
} // namespace tessaril
