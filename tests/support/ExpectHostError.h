// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// EXPECT_HOST_ERROR: the check of every test that expects the host layer to refuse something.
// A bare EXPECT_THROW(..., HostError) passes on any refusal, also on one for the wrong reason;
// this checks the error's code and its message as well.

#include "host/HostError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tessaril::test {

// "Password", "Damaged", ...: the code as it is written in HostError.h.
const char* HostErrorCodeName(HostError::Code code);

// Success when `statement` throws a HostError with `code` whose message contains `message`
// (and, when given, about `file`); a failure naming what it threw (or that it threw nothing)
// otherwise. An empty `message` accepts any: for errors whose words are the PDF engine's own.
::testing::AssertionResult ThrowsHostError(const std::function<void()>& statement,
                                           HostError::Code code, const std::string& message,
                                           const std::optional<std::string>& file = std::nullopt);

} // namespace tessaril::test

// EXPECT_HOST_ERROR(statement, code, message): `statement` throws a HostError with the
// HostError::Code `code` and a message containing `message`. EXPECT_HOST_ERROR_ABOUT also
// checks the file the error names.
#define EXPECT_HOST_ERROR(statement, code, message)                                                \
    EXPECT_TRUE(::tessaril::test::ThrowsHostError([&] { statement; }, code, message))              \
        << "for: " #statement

#define EXPECT_HOST_ERROR_ABOUT(statement, code, message, file)                                    \
    EXPECT_TRUE(::tessaril::test::ThrowsHostError([&] { statement; }, code, message, file))        \
        << "for: " #statement
