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

// getline drops each '\n' and adds no empty line after a final newline, so the count is the number
// of printed lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The args are taken by value, so putting the program path and "passwords" in front leaves the
// caller's vector alone.
test::ProcessResult RunPasswords(std::vector<std::string> args) {
    args.insert(args.begin(), {test::BuiltProgram("tessaril"), "passwords"});
    return test::RunProcess(args);
}

TEST(CommandPasswords, PrintsTheRequestedNumberOfDifferentPasswords) {
    // The cases assert these rules. A five-symbol pattern stretched to seven characters starts
    // over, giving "udlllud". Type 0 defaults to 10 to 14 characters. A min above max is accepted
    // as the range 8 to 12, with 10 passwords when no --count is given.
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
        // A set as large as the count proves no password was printed twice.
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), c.count);
        for (const std::string& line : lines) {
            // ASSERT stops at the first bad line instead of reporting hundreds of them.
            ASSERT_GE(line.size(), c.min_length) << line;
            ASSERT_LE(line.size(), c.max_length) << line;
            for (std::size_t i = 0; i < c.shape.size(); ++i) {
                const unsigned char ch = static_cast<unsigned char>(line[i]);
                // Any character that is neither upper case nor a digit counts as 'l'.
                const char kind = std::isupper(ch) ? 'u' : std::isdigit(ch) ? 'd' : 'l';
                ASSERT_EQ(kind, c.shape[i]) << line;
            }
        }
    }
}

// Look-alikes are left out when the option asks for it or the settings file stores it, for
// every generator type, and only then.
TEST(CommandPasswords, AvoidLookAlikesFromTheOptionOrTheSettingsFile) {
    test::TempDir home;
    const std::string avoiding = home.file("avoid.tessaril");
    const std::string plain = home.file("plain.tessaril");
    const std::string tessaril = test::BuiltProgram("tessaril");
    for (const std::string& file : {avoiding, plain}) {
        // Both files start from "settings new", and only `avoiding` is then changed, so `plain`
        // keeps the default that lets look-alikes through.
        ASSERT_EQ(test::RunProcess({tessaril, "settings", "new", file}).status, 0);
    }
    const auto set =
        test::RunProcess({tessaril, "settings", "set", avoiding, "Password.AvoidLookAlikes=true"});
    ASSERT_EQ(set.status, 0) << set.err;
    for (const char* type : {"0", "1", "2", "3", "4"}) {
        struct Case {
            std::vector<std::string> args;
            bool avoids;
        } cases[] = {
            {{"--type", type, "--avoid-look-alikes"}, true},
            {{"--settings", avoiding, "--type", type}, true},
            {{"--settings", plain, "--type", type}, false},
        };
        for (Case& c : cases) {
            // A thousand passwords of 8 or 9 characters make it all but certain that a generator
            // not avoiding look-alikes prints at least one.
            c.args.insert(c.args.end(), {"--min", "8", "--max", "9", "--count", "1000"});
            const test::ProcessResult result = RunPasswords(c.args);
            ASSERT_EQ(result.status, 0) << result.err;
            const std::vector<std::string> lines = Lines(result.out);
            ASSERT_EQ(lines.size(), 1000u);
            std::size_t with_look_alikes = 0;
            for (const std::string& line : lines) {
                ASSERT_GE(line.size(), 8u) << line;
                ASSERT_LE(line.size(), 9u) << line;
                // The bool result adds 0 or 1 for each line that holds any of the listed
                // look-alike characters.
                with_look_alikes += line.find_first_of("0Oo1lI|") != std::string::npos;
            }
            if (c.avoids) {
                EXPECT_EQ(with_look_alikes, 0u) << "type " << type << " " << c.args[0];
            } else {
                // This check relies on chance: look-alikes are expected somewhere in the thousand
                // lines, not in any one of them.
                EXPECT_GT(with_look_alikes, 0u) << "type " << type;
            }
        }
    }
}

// Each too-short request must fail with status 2, print nothing on stdout and give exactly this
// one message on stderr.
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

// Only the status and a non-empty stderr are checked. args[0] names the failing case: max above
// 128, type outside 0 to 4, count 0 or a non-numeric min.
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
