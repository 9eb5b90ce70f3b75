#include "host/HostFileSystem.h"

#include "host/HostError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <unistd.h>
#include <vector>

namespace tessaril {
namespace {

TEST(HostFileSystemTest, SplitsPathsIntoFolderAndName) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b/c.pdf", "/a/b", "c.pdf"},
        {"/c.pdf", "/", "c.pdf"},
        {"c.pdf", ".", "c.pdf"},
        {"rel/Report.final.pdf", "rel", "Report.final.pdf"},
        {"/a/b/", "/a/b", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostFileSystem::ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(HostFileSystem::FileName(c.path), c.name) << c.path;
    }
}

TEST(HostFileSystemTest, CreatesFoldersWithAncestorsAndRefusesAFileInTheWay) {
    test::TempDir dir;
    const std::string deep = dir.file("x/y/z");
    HostFileSystem::CreateFolderWithAncestors(deep);
    HostFileSystem::CreateFolderWithAncestors(deep); // existing is fine
    EXPECT_TRUE(HostFileSystem::IsFolder(deep));
    EXPECT_TRUE(HostFileSystem::Exists(deep));

    test::WriteFileBytes(dir.file("file"), "x");
    EXPECT_TRUE(HostFileSystem::Exists(dir.file("file")));
    EXPECT_FALSE(HostFileSystem::IsFolder(dir.file("file")));
    EXPECT_FALSE(HostFileSystem::Exists(dir.file("none")));
    for (const std::string& bad : {dir.file("file"), dir.file("file/sub")}) {
        try {
            HostFileSystem::CreateFolderWithAncestors(bad);
            ADD_FAILURE() << bad;
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), HostError::Code::System);
        }
    }
}

TEST(HostFileSystemTest, TemporaryFilesAreHiddenNewAndDistinct) {
    test::TempDir dir;
    std::set<std::string> made;
    for (int i = 0; i < 5; ++i) {
        const std::string path = HostFileSystem::CreateTemporaryFile(dir.path(), "Report.pdf");
        EXPECT_EQ(HostFileSystem::ParentFolder(path), dir.path());
        EXPECT_EQ(HostFileSystem::FileName(path).rfind(".Report.pdf", 0), 0u) << path;
        EXPECT_TRUE(HostFileSystem::Exists(path));
        made.insert(path);
    }
    EXPECT_EQ(made.size(), 5u);
    // A stem at the file-name limit still gives a name the file system takes.
    EXPECT_NO_THROW(HostFileSystem::CreateTemporaryFile(dir.path(), std::string(240, 'n')));
    EXPECT_THROW(HostFileSystem::CreateTemporaryFile(dir.file("missing"), "a"), HostError);
}

TEST(HostFileSystemTest, OnlyTemporaryFilesNobodyHoldsAreRemovedAsStale) {
    test::TempDir dir;
    int lock = -1;
    const std::string held = HostFileSystem::CreateTemporaryFile(dir.path(), "a.pdf", &lock);
    ASSERT_GE(lock, 0);
    const std::string stale = HostFileSystem::CreateTemporaryFile(dir.path(), "b.pdf");
    // Names that only look alike stay: other hidden files, outputs, a folder.
    const std::vector<std::string> others = {".c.pdf.tmp-ABCDEFGH", ".c.pdf.tmp-abc", "c.pdf",
                                             ".tessaril-1-2-3.tmp", "d.pdf.tmp-abcdefgh"};
    for (const std::string& name : others) {
        test::WriteFileBytes(dir.file(name), "x");
    }
    const std::string folder = HostFileSystem::CreateTemporaryFile(dir.path(), "e.pdf");
    std::remove(folder.c_str());
    HostFileSystem::CreateFolderWithAncestors(folder);

    EXPECT_EQ(HostFileSystem::RemoveStaleTemporaryFiles(dir.path()), 1);
    EXPECT_FALSE(HostFileSystem::Exists(stale));
    EXPECT_TRUE(HostFileSystem::Exists(held));
    EXPECT_TRUE(HostFileSystem::IsFolder(folder));
    for (const std::string& name : others) {
        EXPECT_TRUE(HostFileSystem::Exists(dir.file(name))) << name;
    }
    ::close(lock); // as when the process that held it is gone
    EXPECT_EQ(HostFileSystem::RemoveStaleTemporaryFiles(dir.path()), 1);
    EXPECT_FALSE(HostFileSystem::Exists(held));
    EXPECT_EQ(HostFileSystem::RemoveStaleTemporaryFiles(dir.file("missing")), 0);
}

} // namespace
} // namespace tessaril
