// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/job/UnattendedJob.h"

#include "BatchFixture.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HeadlessApplication.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

using test::BatchSettings;
using test::MakePdfs;
using test::TempDir;

// The ways the two callers ask for a job where they differ: paths filled before the check or
// checked as written, several files, one share of a folder.
TEST(UnattendedJob, PreparesAndRunsWhatEachCallerAsks) {
    TempDir dir;
    // MakePdfs returns the created paths in the order given, so pdfs[0] and pdfs[1] lie in "in"
    // and pdfs[2] is the only file in "one".
    const auto pdfs = MakePdfs(dir, {"in/a.pdf", "in/b.pdf", "one/c.pdf"});
    const std::string full = dir.file("full.tessaril");
    ASSERT_TRUE(SaveSettingsFile(BatchSettings(dir), full));
    // Without an output folder or password file this record passes the check only when the default
    // paths are filled in first, which is what separates the first two cases.
    JobSettings pathless = BatchSettings(dir);
    pathless.OutputFolder.clear();
    pathless.PasswordFile.clear();
    const std::string bare = dir.file("pathless.tessaril");
    ASSERT_TRUE(SaveSettingsFile(pathless, bare));
    // Default paths lie under the home folder.
    const test::EnvGuard home("HOME", dir.file("home"));
    const test::EnvGuard config("XDG_CONFIG_HOME", std::nullopt);
    // c.pdf's share of two, and the other one.
    const int share = ShareOf("c.pdf", 2);

    const auto request = [](const std::string& file, std::vector<std::string> inputs,
                            const std::string& folder, bool paths_first,
                            std::optional<Shard> shard) {
        // Each case gets its own request; the job's report flag is turned off on every one.
        UnattendedJobRequest r;
        r.settings_file = file;
        r.input_files = std::move(inputs);
        r.input_folder = folder;
        r.default_paths_before_check = paths_first;
        r.shard = shard;
        r.job.report = false;
        return r;
    };
    struct Case {
        const char* name;
        UnattendedJobRequest request;
        std::vector<std::string> report;
        int exit_status;
        // With -1 the case expects RunUnattendedJob to return false and the job to have no
        // outcome.
        int secured; // -1: the job does not run
    } cases[] = {
        {"paths filled before the check",
         request(bare, {pdfs[0], pdfs[1]}, "", true, std::nullopt),
         {"Using settings file: " + bare, "Input file:  " + pdfs[0], "Input file:  " + pdfs[1]},
         0,
         2},
        {"paths checked as written",
         request(bare, {pdfs[0]}, "", false, std::nullopt),
         {"Incomplete or invalid settings file:  " + bare},
         1,
         -1},
        {"share without the file",
         request(full, {}, dir.file("one"), false, Shard{3 - share, 2}),
         {"Using settings file: " + full, "Input folder:  " + dir.file("one"),
          "Number of PDF files:  0"},
         0,
         -1},
        {"share with the file",
         request(full, {}, dir.file("one"), false, Shard{share, 2}),
         {"Using settings file: " + full, "Input folder:  " + dir.file("one"),
          "Number of PDF files:  1"},
         0,
         1},
        {"no input named",
         request(full, {}, "", false, std::nullopt),
         {"Using settings file: " + full},
         1,
         -1},
    };
    // A fresh host and monitor per case keep alert counts and progress from carrying over.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessApplication app(nullptr);
        QuietProgressMonitor monitor;
        UnattendedJob job = PrepareUnattendedJob(c.request, app);
        const bool ran = RunUnattendedJob(job, app, monitor);
        EXPECT_EQ(job.report, c.report);
        EXPECT_EQ(job.ExitStatus(), c.exit_status);
        // "share without the file" exits 0 yet does not run: a share that selects no file is not
        // an error, while "no input named" is.
        EXPECT_EQ(ran, c.secured >= 0);
        EXPECT_EQ(job.outcome ? job.outcome->secured : -1, c.secured);
        // The settings keep the file they came from even when the check refuses them.
        EXPECT_EQ(job.settings.SourceFile, c.request.settings_file);
    }
}

} // namespace
} // namespace tessaril
