// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostChecks.h"

#include "host/HeadlessApplication.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaril {
namespace {

// The override makes IsBusy report true on every call, so CheckHostReady's busy branch runs
// without a real host.
class BusyApplication : public HeadlessApplication {
public:
    using HeadlessApplication::HeadlessApplication;
    bool IsBusy() const override { return true; }
};

TEST(HostChecks, CheckHostReady) {
    test::TempDir dir;
    // Alerts go to a temporary stream so that their text can be read back after a rewind.
    std::FILE* alerts = std::tmpfile();
    HeadlessApplication app(alerts);
    EXPECT_TRUE(CheckHostReady(app));
    // The version 4.9 is below the limit the alert names, so the check fails and raises exactly
    // one alert, matched with its newline.
    app.SetVersion({4, 9});
    EXPECT_FALSE(CheckHostReady(app));
    EXPECT_EQ(app.AlertCount(), 1);
    std::rewind(alerts);
    char line[128] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, alerts));
    EXPECT_STREQ(line, "Can't execute in the Acrobat version prior 5.0.\n");
    std::fclose(alerts);

    // The busy application has no alert stream; it is expected to raise no alert at all.
    BusyApplication busy(nullptr);
    EXPECT_FALSE(CheckHostReady(busy));
    EXPECT_EQ(busy.AlertCount(), 0) << "a busy application gets no message";
}

// The list is taken by value and sorted, so comparisons do not depend on the order of folder
// entries.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(HostChecks, CollectFolderFiles) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    // "folder.pdf" is a folder whose name fits the mask and ".hidden" is a dot folder; neither may
    // add files of its own name.
    for (const char* folder : {"sub", "sub/deeper", ".hidden", "folder.pdf"}) {
        fs::create_directories(dir.file(folder));
    }
    // "apdf" and "x.pdf.bak" contain the letters but do not end in ".pdf", and ".dot.pdf" starts
    // with a dot; all three are expected to be left out.
    for (const char* file : {"a.pdf", "B.PDF", "c.Pdf", "notes.txt", ".dot.pdf", "sub/d.pdf",
                             "sub/deeper/e.pdf", ".hidden/f.pdf", "apdf", "x.pdf.bak"}) {
        test::WriteFileBytes(dir.file(file), "%PDF-1.4\n");
    }
    // Expected paths are the folder joined with "/", even where the folder was given with spaces
    // and a trailing slash.
    const std::string base = dir.path() + "/";
    // The skip folder is the output folder: it is not entered at any depth, with or without a
    // trailing slash, but it is entered when it is the start folder itself. A missing skip folder
    // skips nothing. A missing folder, a file and the empty path give no files.
    struct Case {
        const char* name;
        std::string folder;
        bool recurse;
        std::vector<std::string> expected;
        std::string skip = {};
    } cases[] = {
        {"flat, mask case-insensitive, folders and dot names skipped",
         dir.path(),
         false,
         {base + "B.PDF", base + "a.pdf", base + "c.Pdf"}},
        {"recursive",
         dir.path(),
         true,
         {base + "B.PDF", base + "a.pdf", base + "c.Pdf", base + "sub/d.pdf",
          base + "sub/deeper/e.pdf"}},
        {"trailing slash and white space",
         "  " + dir.path() + "/  ",
         false,
         {base + "B.PDF", base + "a.pdf", base + "c.Pdf"}},
        {"the output folder inside is not entered, at any depth",
         dir.path(),
         true,
         {base + "B.PDF", base + "a.pdf", base + "c.Pdf", base + "sub/d.pdf"},
         dir.file("sub/deeper/")},
        {"the output folder is where the collection starts",
         dir.file("sub"),
         true,
         {base + "sub/d.pdf", base + "sub/deeper/e.pdf"},
         dir.file("sub")},
        {"a missing output folder skips nothing",
         dir.file("sub"),
         true,
         {base + "sub/d.pdf", base + "sub/deeper/e.pdf"},
         dir.file("missing")},
        {"without recursion the output folder's own files are inputs",
         dir.file("sub"),
         false,
         {base + "sub/d.pdf"},
         dir.file("sub")},
        {"missing folder", dir.file("missing"), true, {}},
        {"a file is no folder", dir.file("a.pdf"), true, {}},
        {"empty", "", true, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> files;
        // The mask is matched without regard to case, so B.PDF and c.Pdf are collected too.
        CollectFolderFiles(c.folder, "*.pdf", files, c.recurse, c.skip);
        EXPECT_EQ(Sorted(files), c.expected) << c.name;
    }

    // Collecting twice into one list adds nothing new; a path already listed is kept once.
    std::vector<std::string> files{base + "a.pdf"};
    // The list already holds a.pdf; two full collections add only the four other files, so there
    // are five entries and a.pdf stays first.
    CollectFolderFiles(dir.path(), "*.pdf", files, true);
    CollectFolderFiles(dir.path(), "*.pdf", files, true);
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files.front(), base + "a.pdf");
}

// Linked folders are followed, but no folder is entered twice: a link to a parent and two
// folders linked to each other neither repeat a file nor loop.
TEST(HostChecks, CollectFolderFilesEntersEachFolderOnce) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    for (const char* folder : {"top/sub", "top/x", "outside"}) {
        fs::create_directories(dir.file(folder));
    }
    for (const char* file : {"top/a.pdf", "top/sub/b.pdf", "top/x/c.pdf", "outside/o.pdf"}) {
        test::WriteFileBytes(dir.file(file), "%PDF-1.4\n");
    }
    // "up" leads back to top and "top-again" above it, while to-x and to-sub link sub and x to
    // each other; each must be entered at most once.
    fs::create_directory_symlink("..", dir.file("top/sub/up"));         // to the parent
    fs::create_directory_symlink("../..", dir.file("top/x/top-again")); // above the start
    fs::create_directory_symlink("../x", dir.file("top/sub/to-x"));     // x and sub link to
    fs::create_directory_symlink("../sub", dir.file("top/x/to-sub"));   // each other
    // An absolute link to a folder outside top is followed, so o.pdf is collected once.
    fs::create_directory_symlink(dir.file("outside"), dir.file("top/linked"));
    std::vector<std::string> files;
    CollectFolderFiles(dir.file("top"), "*.pdf", files, true);
    // Only the file names are compared, because a file's full path may run through a link.
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(fs::path(file).filename().string());
    }
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "o.pdf"}))
        << ::testing::PrintToString(files);
}

TEST(HostChecks, OpenWithShellPassesThePathAsOneArgument) {
    test::TempDir dir;
    const std::string record = dir.file("args.txt");
    const std::string fake = dir.file("xdg-open");
    // The script writes its argument count and its first argument, one per line, into the record
    // file.
    test::WriteFileBytes(fake, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + "'\n");
    chmod(fake.c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";

    // With PATH set to the temporary folder, OpenWithShell finds the script as xdg-open.
    setenv("PATH", dir.path().c_str(), 1);
    // The path holds spaces, a semicolon and a command substitution; the record must show exactly
    // one argument equal to the whole path, and no "pwned" file may appear.
    const std::string tricky = dir.file("a b; touch pwned $(id).pdf");
    EXPECT_TRUE(OpenWithShell(tricky));
    EXPECT_EQ(test::ReadFileBytes(record), "1\n" + tricky + "\n");
    EXPECT_FALSE(test::FileExists(dir.file("pwned")));

    setenv("PATH", dir.file("nowhere").c_str(), 1);
    EXPECT_FALSE(OpenWithShell(tricky)) << "no xdg-open: false";
    // PATH is restored so that later tests run with the old search path.
    setenv("PATH", saved.c_str(), 1);
}

TEST(HostChecks, HelpFolderFromTheEnvironment) {
    test::TempDir dir;
    test::WriteFileBytes(dir.file("index.html"), "<html></html>");
    setenv("TESSARIL_HELP_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(HelpFolder(), dir.path());
    // A topic that climbs out of the help folder with ".." is expected to be refused.
    EXPECT_FALSE(ShowHelpTopic("../etc/passwd"));
    // The variable is removed so that later tests do not see this help folder.
    unsetenv("TESSARIL_HELP_DIR");
}

TEST(HeadlessApplication, RunsIdleProceduresUntilQuit) {
    HeadlessApplication app(nullptr);
    // A one-millisecond interval keeps the loop short.
    app.SetIdleIntervalMs(1);
    int started = 0, idle_calls = 0;
    app.RegisterStartupFinished([&] { ++started; });
    // The third idle call asks for Quit, and Run returns after it, so the idle procedure runs
    // exactly three times and the startup callback once.
    app.RegisterIdleProc([&] {
        if (++idle_calls == 3) {
            app.ExecuteMenuItem("Quit");
        }
    });
    app.Run();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(idle_calls, 3);
    // A question asked without a window returns the default answer it was given.
    EXPECT_FALSE(app.Question("Open the log?", false));
    EXPECT_TRUE(app.Question("Open the log?", true));
    // The "Open" menu item does not run and returns false.
    EXPECT_FALSE(app.ExecuteMenuItem("Open"));
    EXPECT_EQ(app.Name(), "Tessaril");
    EXPECT_EQ(app.Version().major, 10);
}

} // namespace
} // namespace tessaril
