// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostChecks.h"
#include "util/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

extern char** environ;

namespace tessaril {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entries of a folder in the order the file system returns them, "." and ".." left out.
std::vector<std::string> ReadFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

// The folders a collection has entered, by device and inode: a folder reached again through a
// symbolic link (to a parent, or to a folder met elsewhere) is not entered a second time.
using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

void Collect(const std::string& folder, const std::string& mask, std::vector<std::string>& files,
             std::unordered_set<std::string>& seen, bool recurse, VisitedFolders& visited) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !visited.emplace(st.st_dev, st.st_ino).second) {
        return;
    }
    const std::vector<std::string> names = ReadFolder(folder);
    for (const auto& name : names) {
        if (name.front() == '.') {
            continue;
        }
        const std::string path = folder + name;
        if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0 || !IsRegularFile(path)) {
            continue;
        }
        if (seen.insert(path).second) {
            files.push_back(path);
        }
    }
    if (!recurse) {
        return;
    }
    for (const auto& name : names) {
        if (name.front() != '.' && IsFolder(folder + name)) {
            Collect(folder + name + "/", mask, files, seen, true, visited);
        }
    }
}

bool StartDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    // xdg-open hands the file to the desktop and returns; reap it so no zombie is left.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string SelfFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

bool CheckHostReady(ApplicationServices& app) {
    if (app.IsBusy()) {
        return false;
    }
    if (app.Version().major < 5) {
        app.Alert("Can't execute in the Acrobat version prior 5.0.");
        return false;
    }
    return true;
}

bool ChooseFolder(ApplicationServices& app, const std::string& title, std::string& path) {
    const auto chosen = app.ChooseFolder(title, path);
    if (!chosen) {
        return false;
    }
    path = *chosen;
    return true;
}

void CollectFolderFiles(const std::string& folder, const std::string& mask,
                        std::vector<std::string>& files, bool recurse,
                        const std::string& skip_folder) {
    if (folder.empty() || !IsFolder(std::string(Trim(folder)))) {
        return;
    }
    std::string base(Trim(folder));
    if (base.back() != '/') {
        base += '/';
    }
    std::unordered_set<std::string> seen(files.begin(), files.end(), 10);
    VisitedFolders visited;
    // A folder counted as entered is never entered: the one to skip, unless it is where the
    // collection starts.
    struct stat skip {};
    struct stat start {};
    if (recurse && !skip_folder.empty() && stat(skip_folder.c_str(), &skip) == 0 &&
        S_ISDIR(skip.st_mode) && stat(base.c_str(), &start) == 0 &&
        (skip.st_dev != start.st_dev || skip.st_ino != start.st_ino)) {
        visited.emplace(skip.st_dev, skip.st_ino);
    }
    Collect(base, mask, files, seen, recurse, visited);
}

bool OpenWithShell(const std::string& path, const std::string& verb) {
    (void)verb; // the desktop's default action is "open"
    // The path is one argument: nothing in it can change what is run.
    return StartDetached({"xdg-open", path});
}

std::string HelpFolder() {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("TESSARIL_HELP_DIR"); env && *env) {
        candidates.emplace_back(env);
    }
    const std::string self = SelfFolder();
    if (!self.empty()) {
        candidates.push_back(self + "/../share/tessaril/help");
        candidates.push_back(self + "/../../docs/help"); // build tree: build/apps -> docs/help
    }
    for (const auto& c : candidates) {
        if (IsRegularFile(c + "/index.html")) {
            // bin/../share/... as share/...: /proc/self/exe has no links left to resolve.
            return std::filesystem::path(c).lexically_normal().string();
        }
    }
    return {};
}

bool ShowHelp() {
    return ShowHelpTopic("index.html");
}

bool ShowHelpTopic(const std::string& topic) {
    const std::string folder = HelpFolder();
    if (folder.empty() || topic.find('/') != std::string::npos) {
        return false;
    }
    const std::string page = folder + "/" + topic;
    return IsRegularFile(page) && OpenWithShell(page);
}

} // namespace tessaril
