// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/settings/JobSettings.h"

#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "host/HostFolders.h"
#include "util/TextConv.h"

#include <fmt/format.h>

namespace tessaril {

JobSettings::JobSettings() = default;
JobSettings::~JobSettings() = default;

// The members are first default-initialised by their own initialisers and then overwritten by the
// assignment operator, so both copy paths share one field list.
JobSettings::JobSettings(const JobSettings& other) {
    *this = other;
}

JobSettings& JobSettings::operator=(const JobSettings& other) {
    // Self-assignment returns early, skipping twenty needless copies of the strings, maps and
    // tables.
    if (this == &other) {
        return *this;
    }
    // Every member except SourceFile is copied, so a copy-constructed object starts with an empty
    // SourceFile and an assigned-to object keeps its own.
    InputType = other.InputType;
    Method = other.Method;
    HasOpenPassword = other.HasOpenPassword;
    HasPermissionPassword = other.HasPermissionPassword;
    Security = other.Security;
    KeyLength = other.KeyLength;
    Generator = other.Generator;
    PasswordFile = other.PasswordFile;
    OutputFolder = other.OutputFolder;
    SaveFile = other.SaveFile;
    DoNotOverwrite = other.DoNotOverwrite;
    AppendPasswords = other.AppendPasswords;
    SaveLinearized = other.SaveLinearized;
    InsertBefore = other.InsertBefore;
    AppendAfter = other.AppendAfter;
    LastInputFolder = other.LastInputFolder;
    KeywordToPassword = other.KeywordToPassword;
    AlwaysLoadKeywordToPasswordTableFromCSV = other.AlwaysLoadKeywordToPasswordTableFromCSV;
    KeywordToPasswordCSVFile = other.KeywordToPasswordCSVFile;
    UseSubFolders = other.UseSubFolders;
    return *this;
}

void JobSettings::ResetGenerator() {
    Generator = GeneratorSettings{};
}

// Method is a plain int, so a value loaded from a file outside 0..3 falls through to the default
// text instead of failing.
std::string JobSettings::DescribeMethod() const {
    switch (Method) {
    case AutoGenerate:
        return "Auto-generate unique passwords";
    case FilenameTable:
        // The count covers every FileMapping entry, whether or not UseFileMapping is on.
        return fmt::format("Filename-to-password mapping table ({} mappings)",
                           Security.FileMapping.size());
    case TextSearch:
        return fmt::format("Search documents for passwords (search pattern: {}, format: {})",
                           Security.SearchRegex, Security.SearchRegexFormat);
    case KeywordTable:
        // Without the file option the in-memory table is used, so no file is named.
        if (!AlwaysLoadKeywordToPasswordTableFromCSV) {
            return "Search documents for keywords and use keyword-to-password lookup table.";
        }
        return fmt::format(
            "Search documents for keywords and use keyword-to-password lookup file: {}.",
            Utf16ToUtf8(KeywordToPasswordCSVFile));
    default:
        return "Unknown password generation method";
    }
}

bool JobSettings::SetDefaultPaths() {
    // OutputFolder is filled first because an empty PasswordFile is built from it.
    if (OutputFolder.empty()) {
        OutputFolder = DefaultOutputFolder();
    }
    if (PasswordFile.empty()) {
        // The log goes beside the secured copies, wherever the user put them.
        PasswordFile = OutputFolder + (OutputFolder.ends_with('/') ? "" : "/") + "Passwords.csv";
    }
    // Only the password file's parent folder is created here. The result says nothing about
    // OutputFolder when PasswordFile was set elsewhere.
    return EnsureParentFolder(PasswordFile);
}

std::uint32_t ComputePermissions(const SecuritySettings& s) {
    if (s.AllowAll) {
        return 0xFFFFFFFFu;
    }
    // Each allowed permission ORs its bit into the base mask. With none allowed the result is
    // 0xFFFDF243, and with only CanPrint it is 0xFFFDF247.
    std::uint32_t mask = 0xFFFDF243u;
    const struct {
        bool on;
        std::uint32_t bit;
    } flags[] = {
        {s.CanCopy, 0x10},      {s.CanEdit, 0x08},        {s.CanEditNotes, 0x20},
        {s.CanPrint, 0x04},     {s.CanFillForms, 0x100},  {s.CanCreateTemplates, 0x20000},
        {s.CanAssemble, 0x400}, {s.HiResPrinting, 0x800}, {s.CanExtractPages, 0x80},
    };
    for (const auto& f : flags) {
        if (f.on) {
            mask |= f.bit;
        }
    }
    return mask;
}

bool NeedsSecurity(const SecuritySettings& s) {
    // The nine bits together fill every bit the base lacks, so allowing all of them also yields
    // 0xFFFFFFFF without AllowAll. Only a withheld permission makes this branch true.
    if (ComputePermissions(s) != 0xFFFFFFFFu) {
        return true;
    }
    // PasswordProtect alone is not enough: some password or data-source field must supply one.
    return s.PasswordProtect &&
           (!s.Password.empty() || !s.PermPassword.empty() || s.UseDataSourceForOpenPassword ||
            s.UseDataSourceForPermissionsPassword);
}

} // namespace tessaril
