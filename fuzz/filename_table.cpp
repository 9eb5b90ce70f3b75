// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: filename-to-password table text (UTF-8, as the table page and a table file give
// it) parsed into the stored table, the page's blank-line clean-up, and the table written back
// as text. Written text must parse to the same table, and every stored name must find its
// password again.

#include "FuzzSupport.h"

#include "passwords/FileTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tessaril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    (void)CleanUpBlankLines(text);
    const FileMappingTable table = ParseFileTable(text);
    if (ParseFileTable(FormatFileTable(table)) != table) {
        fuzz::Fail("a written filename table does not parse to the same table");
    }
    for (const auto& [name, password] : table) {
        const auto found = LookupFilePassword(table, name);
        if (!found || *found != password) {
            fuzz::Fail("a stored name does not find its own password");
        }
    }
    return 0;
}
