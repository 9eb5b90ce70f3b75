// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/ErrorLines.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>

namespace tessaril {

namespace {

// What an error says apart from its document: the text before the first ": " and the reason in
// parentheses at its end (with the full stop after it, if any). Nothing for an error without
// both, which is never folded.
std::optional<std::pair<std::string_view, std::string_view>> Shape(std::string_view error) {
    const std::size_t colon = error.find(": ");
    std::string_view body = error;
    if (body.ends_with('.')) {
        body.remove_suffix(1);
    }
    const std::size_t open = body.rfind(" (");
    if (colon == std::string_view::npos || !body.ends_with(')') || open == std::string_view::npos ||
        open < colon) {
        return std::nullopt;
    }
    return std::make_pair(error.substr(0, colon), error.substr(open));
}

// A run of errors this long or longer is one line.
constexpr std::size_t kFoldFrom = 3;

} // namespace

std::vector<std::string> FoldedErrorLines(const std::vector<std::string>& errors) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < errors.size();) {
        const auto shape = Shape(errors[i]);
        std::size_t end = i + 1;
        while (shape && end < errors.size() && Shape(errors[end]) == shape) {
            ++end;
        }
        if (end - i >= kFoldFrom) {
            // The first message's full stop ends the line instead.
            std::string_view first = errors[i];
            const bool stop = first.ends_with('.');
            if (stop) {
                first.remove_suffix(1);
            }
            lines.push_back(fmt::format("Errors {} to {}: {}, and the same for the next {} "
                                        "documents{}",
                                        i + 1, end, first, end - i - 1, stop ? "." : ""));
            i = end;
        } else {
            lines.push_back(fmt::format("Error {}: {}", i + 1, errors[i]));
            ++i;
        }
    }
    return lines;
}

} // namespace tessaril
