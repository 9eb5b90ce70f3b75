// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostFileSystem.h"

#include "host/HostError.h"
#include "support/ExpectHostError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaril {
namespace {

// Each case pins one split rule: a bare name gets parent ".", a file at the root gets parent "/",
// dots inside a name stay in the name, and a trailing slash gives an empty name with the path
// minus that slash as parent.
TEST(HostFileSystemTest, SplitsPathsIntoFolderAndName) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b/c.pdf", "/a/b", "c.pdf"}, {"/c.pdf", "/", "c.pdf"},
        {"c.pdf", ".", "c.pdf"},         {"rel/Report.final.pdf", "rel", "Report.final.pdf"},
        {"/a/b/", "/a/b", ""},
    };
    for (const Case& c : cases) {
        // Streaming the path labels any failure with the case that caused it.
        EXPECT_EQ(HostFileSystem::ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(HostFileSystem::FileName(c.path), c.name) << c.path;
    }
}

TEST(HostFileSystemTest, CreatesFoldersWithAncestorsAndRefusesAFileInTheWay) {
    test::TempDir dir;
    const std::string deep = dir.file("x/y/z");
    HostFileSystem::CreateFolderWithAncestors(deep);
    HostFileSystem::CreateFolderWithAncestors(deep); // existing is fine
    // IsFolder and Exists are checked on the created folder, then on a plain file and on a missing
    // path.
    EXPECT_TRUE(HostFileSystem::IsFolder(deep));
    EXPECT_TRUE(HostFileSystem::Exists(deep));

    test::WriteFileBytes(dir.file("file"), "x");
    EXPECT_TRUE(HostFileSystem::Exists(dir.file("file")));
    EXPECT_FALSE(HostFileSystem::IsFolder(dir.file("file")));
    EXPECT_FALSE(HostFileSystem::Exists(dir.file("none")));
    // Both the plain file itself and a path beneath it must fail with a System-coded error whose
    // message and path both mention the bad path.
    for (const std::string& bad : {dir.file("file"), dir.file("file/sub")}) {
        EXPECT_HOST_ERROR_ABOUT(HostFileSystem::CreateFolderWithAncestors(bad),
                                HostError::Code::System, "Cannot create the folder " + bad + ": ",
                                bad);
    }
}

} // namespace
} // namespace tessaril
