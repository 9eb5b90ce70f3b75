// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: the text file reader over a file of any content in each of its four encodings.
// The input's first byte picks the byte-order mark written before the rest (none, UTF-16 BE,
// UTF-16 LE, UTF-8); the file is read line by line to its end, and read again as a filename
// table file.

#include "FuzzSupport.h"

#include "passwords/FileTable.h"
#include "util/CTextFileException.h"
#include "util/CTextFileRead.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace tessaril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const std::vector<std::uint8_t> marks[] = {
        {}, {0xFE, 0xFF}, {0xFF, 0xFE}, {0xEF, 0xBB, 0xBF}};
    std::vector<std::uint8_t> bytes = marks[data[0] % 4];
    bytes.insert(bytes.end(), data + 1, data + size);
    const std::string path = fuzz::WriteScratchFile("text.txt", bytes.data(), bytes.size());

    CTextFileRead file;
    if (!file.Open(path)) {
        fuzz::Fail("the reader cannot open a readable file");
    }
    try {
        std::u16string line;
        std::size_t lines = 0;
        while (file.ReadLine(line)) {
            // Every line takes at least one byte of the file, except the one empty file line.
            if (++lines > bytes.size() + 1) {
                fuzz::Fail("the reader gives more lines than the file has bytes");
            }
        }
    } catch (const CTextFileException&) {
    }
    file.Close();
    (void)ReadFileTableFile(path);
    return 0;
}
