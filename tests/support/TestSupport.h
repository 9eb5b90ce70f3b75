// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Helpers shared by the test executables: temporary folders, files, child processes.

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

// True when an external tool is on PATH (mutool, pdfinfo, qpdf).
bool HaveTool(const std::string& name);

} // namespace tessaril::test
