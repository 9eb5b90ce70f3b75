// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/ExpectHostError.h"

#include <exception>

namespace tessaril::test {

// Reached only for a value outside the five enumerators, such as one cast from an integer; each
// listed code returns from inside the switch.
const char* HostErrorCodeName(HostError::Code code) {
    switch (code) {
    case HostError::Code::Password:
        return "Password";
    case HostError::Code::Damaged:
        return "Damaged";
    case HostError::Code::Unsupported:
        return "Unsupported";
    case HostError::Code::System:
        return "System";
    case HostError::Code::Internal:
        return "Internal";
    }
    return "(not a code)";
}

::testing::AssertionResult ThrowsHostError(const std::function<void()>& statement,
                                           HostError::Code code, const std::string& message,
                                           const std::optional<std::string>& file) {
    try {
        // Handlers are tried in order, so a HostError reaches the first one before the
        // std::exception and catch-all handlers deal with anything else.
        statement();
    } catch (const HostError& e) {
        const std::string what = e.what();
        // An empty `message` is found at position 0 of any text, so it accepts every message; the
        // file is compared only when one was given.
        if (e.code() != code || what.find(message) == std::string::npos ||
            (file && e.file() != *file)) {
            // The report names only what was asked for, then the code, message and file that were
            // actually thrown.
            auto result = ::testing::AssertionFailure()
                          << "expected a HostError " << HostErrorCodeName(code);
            if (!message.empty()) {
                result << " with \"" << message << "\"";
            }
            if (file) {
                result << " about " << *file;
            }
            return result << ", got HostError " << HostErrorCodeName(e.code()) << " \"" << what
                          << "\" about \"" << e.file() << "\"";
        }
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "expected a HostError " << HostErrorCodeName(code)
                                             << ", got another exception: " << e.what();
    } catch (...) {
        return ::testing::AssertionFailure() << "expected a HostError " << HostErrorCodeName(code)
                                             << ", got an exception of an unknown type";
    }
    // Reached only when the statement returned normally.
    return ::testing::AssertionFailure()
           << "expected a HostError " << HostErrorCodeName(code) << ", nothing was thrown";
}

} // namespace tessaril::test
