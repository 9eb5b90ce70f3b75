// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tessaril {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

test::ProcessResult RunPasswords(std::vector<std::string> args) {
    args.insert(args.begin(), {test::BuiltProgram("tessaril"), "passwords"});
    return test::RunProcess(args);
}

TEST(CommandPasswords, PrintsTheRequestedNumberOfDifferentPasswords) {
    struct Case {
        std::vector<std::string> args;
        std::size_t count;
        std::string shape; // per position: u upper, d digit, l lower, a any; "" = not checked
        std::size_t min_length, max_length;
    } cases[] = {
        {{"--pattern", "U9LLL", "--min", "7", "--max", "7", "--count", "300"},
         300,
         "udlllud",
         7,
         7},
        {{"--type", "0", "--count", "200"}, 200, "", 10, 14},
        {{"--type", "3", "--min", "12", "--max", "8"}, 10, "", 8, 12}, // swapped lengths
    };
    for (const Case& c : cases) {
        const test::ProcessResult result = RunPasswords(c.args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::vector<std::string> lines = Lines(result.out);
        EXPECT_EQ(lines.size(), c.count);
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), c.count);
        for (const std::string& line : lines) {
            ASSERT_GE(line.size(), c.min_length) << line;
            ASSERT_LE(line.size(), c.max_length) << line;
            for (std::size_t i = 0; i < c.shape.size(); ++i) {
                const unsigned char ch = static_cast<unsigned char>(line[i]);
                const char kind = std::isupper(ch) ? 'u' : std::isdigit(ch) ? 'd' : 'l';
                ASSERT_EQ(kind, c.shape[i]) << line;
            }
        }
    }
}

TEST(CommandPasswords, TooShortRequestsFailWithTheSettingsMessage) {
    const std::vector<std::string> cases[] = {
        {"--min", "4"},
        {"--max", "3", "--min", "5"},
        {"--pattern", "U9LL"},
        {"--type", "4", "--pattern", "LLLL", "--min", "10"},
    };
    for (const auto& args : cases) {
        const test::ProcessResult result = RunPasswords(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "Password length is too short. Increase password length and try again.\n");
    }
}

TEST(CommandPasswords, RejectsBadOptions) {
    const std::vector<std::string> cases[] = {
        {"--max", "129"},
        {"--type", "5"},
        {"--count", "0"},
        {"--min", "ten"},
    };
    for (const auto& args : cases) {
        const test::ProcessResult result = RunPasswords(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}

} // namespace
} // namespace tessaril
