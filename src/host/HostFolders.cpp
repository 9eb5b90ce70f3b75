// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostFolders.h"

#include "host/HostError.h"
#include "host/HostFileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tessaril {

namespace {

std::string Env(const char* name) {
    // An unset variable and one set to empty both give an empty string.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, with $HOME expanded, or empty.
std::string ReadUserDirsDocuments(const std::string& config, const std::string& home) {
    // A missing or unreadable file leaves the stream failed, so the loop never runs and the result
    // is empty.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // A prefix test: only lines that start with the key count, and the first such line decides
        // the result even when its value is rejected.
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.rfind("$HOME", 0) == 0) {
            // substr(5) drops the five characters of "$HOME": with HOME=/home/u, "$HOME/Docs"
            // becomes "/home/u/Docs".
            value = home + value.substr(5);
        }
        // Only absolute paths count (as xdg-user-dir does); "$HOME/" alone means disabled.
        if (value.empty() || value.front() != '/' || value == home || value == home + "/") {
            return {};
        }
        return value;
    }
    return {};
}

} // namespace

std::string ConfigFolder() {
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and ~/.config is used instead.
    if (!config.empty() && config.front() == '/') {
        return config;
    }
    const std::string home = Env("HOME");
    return home.empty() ? std::string() : home + "/.config";
}

std::string DocumentsFolder() {
    const std::string home = Env("HOME");
    std::string folder = ReadUserDirsDocuments(ConfigFolder(), home);
    if (folder.empty()) {
        if (home.empty()) {
            return {};
        }
        folder = home + "/Documents";
    }
    // Trailing slashes go, but a lone "/" stays: "/home/u/Docs//" becomes "/home/u/Docs".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A failed create_directories is not reported by itself; is_directory decides, and it gives
    // false when it fails too.
    if (!std::filesystem::is_directory(folder, ec)) {
        return {};
    }
    return folder;
}

std::string DefaultOutputFolder() {
    const std::string documents = DocumentsFolder();
    return documents.empty() ? std::string("Tessaril/") : documents + "/Tessaril/";
}

bool EnsureParentFolder(const std::string& path) {
    // A bare name has "." as its parent, which needs no creating; only a HostError turns into
    // false, and anything else propagates.
    return CatchHostError(
        [&] { HostFileSystem::CreateFolderWithAncestors(HostFileSystem::ParentFolder(path)); });
}

} // namespace tessaril
