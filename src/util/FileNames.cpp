// SPDX-License-Identifier: AGPL-3.0-or-later
#include "util/FileNames.h"

#include "util/TextConv.h"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>

namespace tessaril {

namespace {

bool IsReserved(unsigned char c) {
    switch (c) {
    case '"':
    case '/':
    case '*':
    case '?':
    case '<':
    case '>':
    case ':':
    case '|':
    case '\\':
        return true;
    default:
        return c < 32 || c == 127;
    }
}

// Whether anything (even a dangling link) is at `path`. A path that cannot be examined for
// another reason (no permission) counts as free: the save that follows reports the real problem,
// and the search for a free name must end.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool MakeUnique(std::string& path, const char* pattern) {
    if (!Exists(path)) {
        return true;
    }
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    std::string base = path;
    std::string extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base = path.substr(0, dot);
        extension = path.substr(dot + 1);
    }
    for (unsigned long n = 1;; ++n) {
        std::string candidate = fmt::format(fmt::runtime(pattern), base, n, extension);
        if (!Exists(candidate)) {
            path = std::move(candidate);
            return true;
        }
    }
}

// Cuts `name` to at most `limit` bytes without splitting a character.
void CutAtCharacter(std::string& name, std::size_t limit) {
    if (name.size() > limit) {
        std::size_t cut = limit;
        // Never split a character: back up over the continuation bytes of the one at the cut.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
}

void ReplaceReserved(std::string& name) {
    for (char& c : name) {
        if (IsReserved(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
}

} // namespace

void SanitizeFileName(std::string& name) {
    CutAtCharacter(name, kMaxFileNameBytes);
    ReplaceReserved(name);
}

std::string OutputFileName(std::string_view stem, unsigned long number,
                           std::string_view extension) {
    std::string name = ValidUtf8(stem);
    ReplaceReserved(name);
    std::string ending = number > 0 ? fmt::format("_{}", number) : std::string();
    ending += '.';
    ending.append(extension);
    CutAtCharacter(name, ending.size() < kMaxFileNameBytes ? kMaxFileNameBytes - ending.size() : 0);
    return name + ending;
}

bool MakeUniqueName(std::string& path) {
    return MakeUnique(path, "{}_{}.{}");
}

bool MakeUniqueNameSpaced(std::string& path) {
    return MakeUnique(path, "{} ({}).{}");
}

} // namespace tessaril
