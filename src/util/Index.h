// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Indexing a standard container with a signed position. Some algorithms count with int
// (positions in a word, the units of a syllable, pages) while the containers' size_type is
// unsigned: At says where that crossing is meant. Like gsl::at, the position must be inside the
// container (asserted in debug builds).

#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>

namespace tessaril {

template <typename Container>
constexpr decltype(auto) At(Container&& container, std::ptrdiff_t index) {
    assert(index >= 0 && static_cast<std::size_t>(index) < std::size(container));
    return std::forward<Container>(container)[static_cast<std::size_t>(index)];
}

} // namespace tessaril
