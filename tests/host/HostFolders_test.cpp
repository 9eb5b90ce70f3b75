// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostFolders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tessaril {
namespace {

TEST(HostFolders, EnsureParentFolderCreatesMissingAncestors) {
    test::TempDir dir;
    test::WriteFileBytes(dir.file("plain"), "x");
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {dir.file("a/b/c/log.csv"), true},
        {dir.file("log.csv"), true},
        {"relative-name.csv", true},
        {dir.file("plain/below/log.csv"), false}, // a file stands where a folder must go
    };
    // EnsureParentFolder reports failure through its bool result; a name with no folder part
    // counts as success.
    for (const auto& c : cases) {
        EXPECT_EQ(EnsureParentFolder(c.path), c.ok) << c.path;
    }
    // Confirms the first case really built the whole folder chain.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
}

} // namespace
} // namespace tessaril
