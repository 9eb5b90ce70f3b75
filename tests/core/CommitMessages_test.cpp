// SPDX-License-Identifier: AGPL-3.0-or-later
// The error line of a failed document: it always has words, and it always names the document.

#include "CommitMessages.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

TEST(CommitMessages, FailedDocumentIsNeverReportedWithoutWords) {
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Error applying security settings for a.pdf (its open password has 129 characters; PDF "
         "readers take at most 128).",
         "Error applying security settings for a.pdf (its open password has 129 characters; PDF "
         "readers take at most 128)."},
        {"", "Can't secure /in/王小明.pdf (the reason was not recorded)."},
        {" \t\r\n", "Can't secure /in/王小明.pdf (the reason was not recorded)."},
        {"x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentFailure("/in/王小明.pdf", c.message), c.expected) << c.message;
    }
}

} // namespace
} // namespace tessaril
