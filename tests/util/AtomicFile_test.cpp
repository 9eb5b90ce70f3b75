// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/AtomicFile.h"

#include "support/FaultyFileIo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaril {
namespace {

using test::FaultyFileIo;

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

TEST(AtomicFileTest, TemporaryFilesAreHiddenNewDistinctAndLocked) {
    test::TempDir dir;
    std::set<std::string> made;
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) {
        std::string path;
        const int fd = CreateTemporaryBeside(SystemFileIo(), dir.file("Report.pdf"), 0600, path);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        EXPECT_EQ(FolderOf(path), dir.path());
        EXPECT_EQ(NameOf(path).rfind(".Report.pdf.tmp-", 0), 0u) << path;
        EXPECT_TRUE(IsTemporaryFileName(NameOf(path))) << path;
        made.insert(path);
    }
    EXPECT_EQ(made.size(), 5u);
    // Held by their writer: a sweep leaves every one of them.
    EXPECT_EQ(RemoveStaleTemporaryFiles(SystemFileIo(), dir.path()), 0);
    for (const int fd : fds) {
        ::close(fd);
    }
    EXPECT_EQ(RemoveStaleTemporaryFiles(SystemFileIo(), dir.path()), 5);

    // A name at the file-name limit still gives a temporary name the file system takes.
    std::string path;
    const int fd =
        CreateTemporaryBeside(SystemFileIo(), dir.file(std::string(240, 'n')), 0600, path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(CreateTemporaryBeside(SystemFileIo(), dir.file("missing/a.pdf"), 0600, path), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(path.empty());
}

TEST(AtomicFileTest, SweepRemovesOnlyTemporaryFilesNobodyHolds) {
    test::TempDir dir;
    std::string held;
    const int lock = CreateTemporaryBeside(SystemFileIo(), dir.file("a.pdf"), 0600, held);
    ASSERT_GE(lock, 0);
    std::string stale;
    ::close(CreateTemporaryBeside(SystemFileIo(), dir.file("b.pdf"), 0600, stale));
    // Leftovers of earlier versions go too.
    const std::vector<std::string> earlier = {".tessaril-1a2b-0-ff00.tmp", ".tessaril-1-2-3.tmp"};
    // Names that only look alike stay: other hidden files, outputs, a folder, a link.
    const std::vector<std::string> others = {
        ".c.pdf.tmp-ABCDEFGH",    ".c.pdf.tmp-abc",    "c.pdf",
        "d.pdf.tmp-abcdefgh",     ".tessaril-1-2.tmp", ".tessaril-x-2-3.tmp",
        ".tessaril-1-2-3.tmp.pdf"};
    for (const std::string& name : earlier) {
        test::WriteFileBytes(dir.file(name), "x");
    }
    for (const std::string& name : others) {
        test::WriteFileBytes(dir.file(name), "x");
    }
    std::filesystem::create_directory(dir.file(".e.pdf.tmp-abcdefgh"));
    std::filesystem::create_symlink(dir.file("c.pdf"), dir.file(".f.pdf.tmp-abcdefgh"));

    EXPECT_EQ(RemoveStaleTemporaryFiles(SystemFileIo(), dir.path()), 1 + 2);
    EXPECT_FALSE(test::FileExists(stale));
    for (const std::string& name : earlier) {
        EXPECT_FALSE(test::FileExists(dir.file(name))) << name;
    }
    EXPECT_TRUE(test::FileExists(held));
    for (const std::string& name : others) {
        EXPECT_TRUE(test::FileExists(dir.file(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(".e.pdf.tmp-abcdefgh")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(".f.pdf.tmp-abcdefgh")));
    ::close(lock); // as when the process that held it is gone
    EXPECT_EQ(RemoveStaleTemporaryFiles(SystemFileIo(), dir.path()), 1);
    EXPECT_FALSE(test::FileExists(held));
    EXPECT_EQ(RemoveStaleTemporaryFiles(SystemFileIo(), dir.file("missing")), 0);

    // In a folder the program does not own, only the temporary files of the one file it writes.
    test::TempDir user;
    const std::vector<std::string> kept = {".other.pdf.tmp-abcdefgh", ".tessaril-1-2-3.tmp",
                                           ".log.xml.x.tmp-abcdefgh"};
    for (const std::string& name : kept) {
        test::WriteFileBytes(user.file(name), "x");
    }
    test::WriteFileBytes(user.file(".log.xml.tmp-abcdefgh"), "x");
    EXPECT_EQ(RemoveStaleTemporaryFiles(SystemFileIo(), user.path(), "log.xml"), 1);
    EXPECT_EQ(test::ListFolder(user.path()),
              (std::vector<std::string>{".log.xml.x.tmp-abcdefgh", ".other.pdf.tmp-abcdefgh",
                                        ".tessaril-1-2-3.tmp"}));
}

// A replacement that fails at any step leaves the old file as it was and no temporary file; one
// that gets through the rename is there whole. The file is synced before it takes the name, and
// the folder after.
TEST(AtomicFileTest, FailureAtEveryStepKeepsTheOldFileOrTheWholeNewOne) {
    struct Case {
        FileOp op;
        int nth;
        bool replaced;
    } cases[] = {
        {FileOp::Open, 1, false},   {FileOp::Write, 1, false}, {FileOp::Sync, 1, false},
        {FileOp::Rename, 1, false}, {FileOp::Sync, 2, true},   {FileOp::Close, 1, true},
    };
    const std::string fresh(100000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FileOpName(c.op)) + " #" + std::to_string(c.nth));
        test::TempDir dir;
        const std::string path = dir.file("settings.cfs");
        test::WriteFileBytes(path, "old");
        FaultyFileIo io;
        io.Arm(c.op, c.nth, EIO);
        errno = 0;
        const bool ok = ReplaceFileWhole(io, path, fresh, 0600);
        EXPECT_TRUE(io.Fired());
        // Only a failing close, after the sync, is no failure: nothing is lost.
        EXPECT_EQ(ok, c.op == FileOp::Close);
        if (!ok) {
            EXPECT_EQ(errno, EIO);
        }
        EXPECT_EQ(test::ReadFileBytes(path), c.replaced ? fresh : "old");
        EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"settings.cfs"});
    }

    test::TempDir dir;
    FaultyFileIo io;
    ASSERT_TRUE(ReplaceFileWhole(io, dir.file("a.txt"), "text", 0600));
    std::vector<std::string> order;
    for (const auto& e : io.Trace()) {
        if (e.op == FileOp::Sync || e.op == FileOp::Rename) {
            order.push_back(std::string(FileOpName(e.op)) + " " +
                            (e.op == FileOp::Rename ? NameOf(e.to) : NameOf(e.path)));
        }
    }
    const std::string folder = NameOf(dir.path());
    EXPECT_EQ(order, (std::vector<std::string>{"sync " + order.at(0).substr(5), "rename a.txt",
                                               "sync " + folder}));
    EXPECT_EQ(order.at(0).rfind("sync .a.txt.tmp-", 0), 0u) << order.at(0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
} // namespace tessaril
