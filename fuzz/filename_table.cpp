// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: filename-to-password table text (UTF-8, as the table page and a table file give
// it) parsed into the stored table, the page's blank-line clean-up, and the table written back
// as text. Written text must parse to the same table, and every stored name must find its
// password again (or none, when an entry of another password has the same key).

#include "FuzzSupport.h"

#include "passwords/FileTable.h"

#include <algorithm>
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
    // Each stored name finds its own password, unless an entry of another password has the
    // same key: then it finds none.
    const FileTableIndex index(table);
    for (const auto& [name, password] : table) {
        const FileTableMatch match = index.Find(name);
        if (match.password ? *match.password != password : !match.conflict) {
            fuzz::Fail("a stored name does not find its own password");
        }
        if (match.conflict && std::none_of(table.begin(), table.end(), [&](const auto& other) {
                return other.second != password &&
                       NormaliseFileTableKey(other.first) == NormaliseFileTableKey(name);
            })) {
            fuzz::Fail("a name finds a conflict that is not in the table");
        }
    }
    return 0;
}
