// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/FileNames.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaril {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// SanitizeFileName edits its argument in place. Reserved characters and each control byte, DEL
// included, become one "_" apiece, and bytes from 128 up stay. The name is then cut to 240 bytes,
// and the cut does not spare the extension.
TEST(FileNames, SanitizeFileName) {
    // 236 + 7 = 243 bytes, three over the cut, so the cut falls inside "pdf" and leaves "_v2.".
    const std::string long_ascii = std::string(236, 'a') + "_v2.pdf"; // 243 bytes
    // 239 ASCII bytes, then a two-byte character across the 240-byte cut.
    const std::string split_char = std::string(239, 'a') + "\xC3\xA9" + ".pdf";
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Secured_Report.final_v2.pdf", "Secured_Report.final_v2.pdf"},
        {"x/yReport.pdf", "x_yReport.pdf"},
        {"a\"b*c?d<e>f:g|h\\i.pdf", "a_b_c_d_e_f_g_h_i.pdf"},
        {"tab\there\nnl\rcr\x01\x1F\x7F.pdf", "tab_here_nl_cr___.pdf"},
        {"Zoë Ørsted 日本.pdf", "Zoë Ørsted 日本.pdf"}, // bytes from 128 up stay
        {long_ascii, std::string(236, 'a') + "_v2."},   // cut to 240 bytes: "pdf" is lost
        {split_char, std::string(239, 'a')},            // never half a character
    };
    // Each case works on a copy because SanitizeFileName changes what it is given. The size bound
    // is checked for every case, not only the long ones.
    for (const auto& c : cases) {
        std::string name = c.in;
        SanitizeFileName(name);
        EXPECT_EQ(name, c.out) << c.in;
        EXPECT_LE(name.size(), kMaxFileNameBytes);
    }
}

// Unlike SanitizeFileName, OutputFileName keeps "_N" and ".pdf" whole and shortens the stem
// instead. ".pdf" leaves 236 stem bytes, "_1.pdf" leaves 234 and "_1000.pdf" leaves 231. Number 0
// adds no suffix.
TEST(FileNames, OutputFileNameKeepsNumberAndExtensionAndIsValidUtf8) {
    // U+FFFD in UTF-8, the replacement expected for each invalid part of the stem.
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string long_stem(300, 'a');
    // A two-byte character across the cut of a numbered name (240 - 6 bytes for "_1.pdf").
    const std::string split = std::string(233, 'b') + "\xC3\xA9" + "tail";
    struct Case {
        const char* name;
        std::string stem;
        unsigned long number;
        std::string out;
    } cases[] = {
        {"plain", "Report", 0, "Report.pdf"},
        {"numbered", "Report", 12, "Report_12.pdf"},
        {"reserved characters", "a/b:c", 0, "a_b_c.pdf"},
        {"long stem keeps .pdf", long_stem, 0, std::string(236, 'a') + ".pdf"},
        {"long stem keeps its number", long_stem, 1, std::string(234, 'a') + "_1.pdf"},
        {"long stem, big number", long_stem, 1000, std::string(231, 'a') + "_1000.pdf"},
        {"never half a character", split, 1, std::string(233, 'b') + "_1.pdf"},
        {"invalid byte", "caf\xE9", 0, "caf" + fffd + ".pdf"},
        {"overlong quote", "q\xC0\xA2", 0, "q" + fffd + fffd + ".pdf"},
        {"valid UTF-8 stays", "Zoë 日本", 0, "Zoë 日本.pdf"},
    };
    // The stem goes in raw; the cases expect OutputFileName to replace reserved characters and
    // repair UTF-8 as well as shorten.
    for (const auto& c : cases) {
        const std::string name = OutputFileName(c.stem, c.number, "pdf");
        EXPECT_EQ(name, c.out) << c.name;
        EXPECT_LE(name.size(), kMaxFileNameBytes) << c.name;
    }
}

// Both functions rewrite the path to one that names nothing on disk, putting the number before the
// last extension only. "Report" already has "_1", so the plain form skips to "_2". The spaced form
// ignores "_N" files: it starts at " (1)" unless that is taken. A folder blocks a name like a file
// does. A path without an extension still gets a trailing dot.
TEST(FileNames, MakeUniqueName) {
    struct Case {
        const char* name;
        // A trailing "/" calls mkdir, so "d.x/" must come before "d.x/name", which is written
        // inside it.
        std::vector<std::string> existing; // file names; a trailing "/" makes a folder
        std::string path;                  // relative to the folder
        std::string unique;
        std::string spaced;
    } cases[] = {
        {"free name stays", {}, "Report.pdf", "Report.pdf", "Report.pdf"},
        {"taken name",
         {"Report.pdf", "Report_1.pdf"},
         "Report.pdf",
         "Report_2.pdf",
         "Report (1).pdf"},
        {"log numbering",
         {"TessarilProcessingLog.txt", "TessarilProcessingLog (1).txt"},
         "TessarilProcessingLog.txt",
         "TessarilProcessingLog_1.txt",
         "TessarilProcessingLog (2).txt"},
        {"a folder counts as taken",
         {"Report.pdf/"},
         "Report.pdf",
         "Report_1.pdf",
         "Report (1).pdf"},
        {"only the last extension", {"a.b.pdf"}, "a.b.pdf", "a.b_1.pdf", "a.b (1).pdf"},
        {"no extension gives a bare dot",
         {"Report_v2"},
         "Report_v2",
         "Report_v2_1.",
         "Report_v2 (1)."},
        {"a dot in the folder is no extension",
         {"d.x/", "d.x/name"},
         "d.x/name",
         "d.x/name_1.",
         "d.x/name (1)."},
    };
    // A fresh TempDir per case keeps one case's files from taking the next case's names.
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& e : c.existing) {
            if (e.back() == '/') {
                ASSERT_EQ(::mkdir(dir.file(e).c_str(), 0700), 0);
            } else {
                WriteFileBytes(dir.file(e), "x");
            }
        }
        std::string unique = dir.file(c.path);
        EXPECT_TRUE(MakeUniqueName(unique));
        EXPECT_EQ(unique, dir.file(c.unique)) << c.name;
        // The spaced call starts from the same path. In "free name stays" both calls expect
        // "Report.pdf", so the first call must leave the disk as it was.
        std::string spaced = dir.file(c.path);
        EXPECT_TRUE(MakeUniqueNameSpaced(spaced));
        EXPECT_EQ(spaced, dir.file(c.spaced)) << c.name;
    }
}

} // namespace
} // namespace tessaril
