// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaril::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty, otherwise /tmp. mkdtemp replaces XXXXXX in
    // place and creates the folder, so m_path is set only once the folder exists.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaril-test-XXXXXX";
    if (!mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    }
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing; a folder that cannot be removed is
    // left.
    fs::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const {
    return m_path + "/" + name;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // Any error while checking, a permission error included, gives false instead of throwing.
    return fs::exists(path, ec);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    // Throws when the folder cannot be read. Names are bare and sorted, so tests can compare whole
    // lists.
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // With the six pipe ends closed, the child holds only its standard descriptors. The parent
        // then sees end of file once every copy of those write ends is closed.
        for (int fd :
             {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        // Environment and folder changes happen after fork, so the test process is untouched.
        for (const auto& name : options.unset_env) {
            unsetenv(name.c_str());
        }
        for (const auto& [k, v] : options.env) {
            setenv(k.c_str(), v.c_str(), 1);
        }
        // Exit codes 126, 125 and 127 mark a failed chdir, a failed setrlimit and a failed exec,
        // before the program runs.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            _exit(126);
        }
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        if (options.file_size_limit > 0) {
            signal(SIGXFSZ, SIG_IGN); // stays ignored across exec
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(125);
            }
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult result;
    std::string input = options.input.value_or("");
    size_t written = 0;
    // Empty input closes stdin at once, so the child reads end of file.
    if (input.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    // Output is read while input is written, so a child that fills its output pipe before reading
    // all its input does not block either side.
    while (out_open || err_open || in_pipe[1] >= 0) {
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) {
            fds[n] = {out_pipe[0], POLLIN, 0}, out_i = n++;
        }
        if (err_open) {
            fds[n] = {err_pipe[0], POLLIN, 0}, err_i = n++;
        }
        if (in_pipe[1] >= 0) {
            fds[n] = {in_pipe[1], POLLOUT, 0}, in_i = n++;
        }
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        auto drain = [&](int i, int fd, std::string& into, bool& open) {
            if (i >= 0 && fds[i].revents) {
                const ssize_t got = read(fd, buf, sizeof buf);
                // A read of zero or an error, also after POLLHUP, closes that stream.
                if (got <= 0) {
                    open = false;
                } else {
                    into.append(buf, static_cast<size_t>(got));
                }
            }
        };
        drain(out_i, out_pipe[0], result.out, out_open);
        drain(err_i, err_pipe[0], result.err, err_open);
        if (in_i >= 0 && fds[in_i].revents) {
            const ssize_t put = write(in_pipe[1], input.data() + written, input.size() - written);
            // The stdin end is closed once all input is out or a write fails.
            if (put <= 0 || (written += static_cast<size_t>(put)) == input.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A signal gives 128 plus its number, as shells report it: SIGKILL gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

std::string BuiltProgram(const std::string& name) {
    const char* dir = std::getenv("TESSARIL_BIN_DIR");
    // TESSARIL_BIN_DIR, when set and not empty, overrides the build folder compiled in.
    std::string base = dir && *dir ? dir : TESSARIL_BINARY_DIR;
    for (const char* sub : {"/apps/", "/tests/", "/"}) {
        const std::string candidate = base + sub + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // When no executable is found, the apps path is returned anyway, so the caller's failure names
    // that path.
    return base + "/apps/" + name;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    std::string value = ci ? ci : "";
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Case does not matter. Unset, empty, "0" and "false" mean not in CI, and any other value,
    // such as "true" or "1", means CI.
    return !value.empty() && value != "0" && value != "false";
}

namespace {

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // Empty PATH entries are skipped, and a name counts only if it is executable there.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string MissingTools(std::initializer_list<std::string> names) {
    std::string missing;
    for (const std::string& name : names) {
        if (!OnPath(name)) {
            // Builds a comma-separated list in the given order: {"qpdf", "mutool"} with only
            // mutool missing gives "mutool", and when all are found it gives an empty string.
            missing += (missing.empty() ? "" : ", ") + name;
        }
    }
    return missing;
}

bool HaveTools(std::initializer_list<std::string> names) {
    const std::string missing = MissingTools(names);
    if (missing.empty()) {
        return true;
    }
    // In CI a missing tool is a non-fatal test failure; elsewhere the caller only gets false and
    // may skip.
    if (InCi()) {
        ADD_FAILURE() << "needs " << missing << " (scripts/setup installs it)";
    }
    return false;
}

} // namespace tessaril::test
