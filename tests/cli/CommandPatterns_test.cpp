// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

TEST(CommandPatterns, ListsTheLibraryNumbered) {
    const auto result = test::RunProcess({test::BuiltProgram("tessaril"), "patterns"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Everything before " 2. " must match exactly: the numbered name line, then the expression
    // indented four spaces.
    EXPECT_EQ(result.out.substr(0, result.out.find(" 2. ")),
              " 1. Last 4 digits of the Social Security Number (SSN): 123-45-6789\n"
              "    (?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b\n");
    // The leading "\n" requires "11." to start its own line, as numbers are padded to two columns
    // (" 1.").
    EXPECT_NE(result.out.find("\n11. Last 4 digits of 16 digit number: 1234567891234567\n"
                              "    (?<=\\b\\d{12})\\d{4}\\b\n"),
              std::string::npos);
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace tessaril
