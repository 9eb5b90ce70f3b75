// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Helpers shared by the test executables: temporary folders, files, child processes.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Names (not paths) of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output
    std::string err; // standard error
};

struct ProcessOptions {
    std::map<std::string, std::string> env; // added to (or replacing in) the inherited environment
    std::vector<std::string> unset_env;     // removed from the inherited environment
    std::optional<std::string> input;       // standard input (empty when not set)
    std::string cwd;                        // working folder; inherited when empty
    // A limit on the size of every file the process writes (RLIMIT_FSIZE), with SIGXFSZ
    // ignored, so that a write past it fails with EFBIG as on a full disk. 0: no limit.
    unsigned long file_size_limit = 0;
};

// Runs argv[0] (looked up in PATH) without a shell and waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Path of a program built by this project (tessaril, tessaril-fixture).
std::string BuiltProgram(const std::string& name);

// True in continuous integration: the environment variable CI set to anything but empty, "0" and
// "false" (in any letter case). The scripts (scripts/lib/ci.sh) and the Python tests
// (support/tessaril_ci.py) read it the same way.
bool InCi();

// The outside tools among `names` (mutool, pdfinfo, qpdf, xvfb-run, ...) that are not on PATH,
// joined by ", "; empty when every one is there.
std::string MissingTools(std::initializer_list<std::string> names);

// For a check that a test makes only when its outside tools are there: true when every tool of
// `names` is on PATH. Else false, and in CI, which installs every tool, a failure of the test.
bool HaveTools(std::initializer_list<std::string> names);

} // namespace tessaril::test

// Skips the current test when an outside tool it needs is missing, as on a developer's machine
// without it; in CI, which installs every tool, a missing one is a broken set-up and fails the
// test instead of letting it pass unseen. NEED_TOOLS is for Google Test, QNEED_TOOLS for Qt Test.
#define NEED_TOOLS(...)                                                                            \
    do {                                                                                           \
        const std::string tessaril_missing_ = ::tessaril::test::MissingTools({__VA_ARGS__});       \
        if (!tessaril_missing_.empty()) {                                                          \
            if (::tessaril::test::InCi()) {                                                        \
                FAIL() << "needs " << tessaril_missing_ << " (scripts/setup installs it)";         \
            }                                                                                      \
            GTEST_SKIP() << "needs " << tessaril_missing_;                                         \
        }                                                                                          \
    } while (0)

#define QNEED_TOOLS(...)                                                                           \
    do {                                                                                           \
        const std::string tessaril_missing_ = ::tessaril::test::MissingTools({__VA_ARGS__});       \
        if (!tessaril_missing_.empty()) {                                                          \
            if (::tessaril::test::InCi()) {                                                        \
                QFAIL(("needs " + tessaril_missing_ + " (scripts/setup installs it)").c_str());    \
            }                                                                                      \
            QSKIP(("needs " + tessaril_missing_).c_str());                                         \
        }                                                                                          \
    } while (0)
