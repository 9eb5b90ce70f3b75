// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// One match that a text search recorded: where it was found and what it reads.

#include "util/FixedRect.h"

#include <string>

namespace tessaril {

struct CFindTextEntryW {
    int page_number = -1;         // the host's 0-based number of the page
    std::u16string text;          // the matched run, after the custom format
    std::u16string document_path; // the document's file path as the host shows it
    // Page coordinates: the union of the bounding boxes of all kept characters of the
    // expression match.
    FixedRect bounding_rect;
};

} // namespace tessaril
