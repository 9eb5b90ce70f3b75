// SPDX-License-Identifier: AGPL-3.0-or-later
// Whether the tests run in CI decides whether a missing outside tool skips a test or fails it.
// The C++ tests, the scripts (scripts/lib/ci.sh) and the Python tests
// (tests/support/tessaril_ci.py) must read the variable CI alike.

#include "support/EnvGuard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessaril {
namespace {

using test::RunProcess;

TEST(CiReading, ScriptsPythonAndCppAgree) {
    struct Case {
        std::optional<std::string> value; // nullopt: CI not set
        bool in_ci;
    };
    const Case cases[] = {
        {std::nullopt, false}, {"", false},      {"0", false},     {"false", false},
        {"FALSE", false},      {"False", false}, {"true", true},   {"1", true},
        {"yes", true},         {"TRUE", true},   {"gitlab", true}, {"00", true},
    };
    const std::string source = TESSARIL_SOURCE_DIR;
    test::ProcessOptions python_options;
    python_options.env = {{"PYTHONPATH", source + "/tests/support"},
                          {"PYTHONDONTWRITEBYTECODE", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? "CI=\"" + *c.value + "\"" : std::string("CI unset"));
        test::EnvGuard ci("CI", c.value);
        EXPECT_EQ(test::InCi(), c.in_ci);

        const auto shell =
            RunProcess({"bash", "-c", ". \"$0\"/scripts/lib/ci.sh && tessaril_in_ci", source});
        EXPECT_EQ(shell.status, c.in_ci ? 0 : 1) << shell.err;

        const auto python =
            RunProcess({"python3", "-c",
                        "import sys; sys.exit(0 if __import__('tessaril_ci').in_ci() else 1)"},
                       python_options);
        EXPECT_EQ(python.status, c.in_ci ? 0 : 1) << python.err;
    }
}

// A tool that is not there is named; tools that are there are not.
TEST(CiReading, MissingToolsNamesOnlyTheMissingOnes) {
    EXPECT_EQ(test::MissingTools({"sh", "tessaril-no-such-tool", "env", "tessaril-nor-this"}),
              "tessaril-no-such-tool, tessaril-nor-this");
    EXPECT_EQ(test::MissingTools({"sh"}), "");
}

} // namespace
} // namespace tessaril
