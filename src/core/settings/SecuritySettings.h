// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Permissions, encryption, the fixed permissions password, the filename table and the settings of
// the search for passwords in document text.

#include "util/FixedRect.h"
#include "util/SettingChoices.h"

#include <cstdint>
#include <map>
#include <string>

namespace tessaril {

// Encryption choices (SecuritySettings::EncryptionMethod).
enum EncryptionMethodType : int {
    DefaultEncryption = 0,
    Rc4With128BitKey = 1,
    AesWith128BitKey = 2,
    AesWith256BitKey = 3,
};
inline constexpr const char* kEncryptionMethodMeanings[] = {"default (256 bit AES)", "128 bit RC4",
                                                            "128 bit AES", "256 bit AES"};
inline constexpr const char* kEncryptionMethodNames[] = {"DefaultEncryption", "Rc4With128BitKey",
                                                         "AesWith128BitKey", "AesWith256BitKey"};
inline constexpr SettingChoices kEncryptionMethodChoices{
    DefaultEncryption, kEncryptionMethodMeanings, kEncryptionMethodNames};
static_assert(std::size(kEncryptionMethodNames) == std::size(kEncryptionMethodMeanings));
static_assert(kEncryptionMethodChoices.Last() == AesWith256BitKey);

// The 128-bit cipher that `encryption_method` chooses ("128-bit RC4" or "128-bit AES"), whose
// passwords are stored in PDFDocEncoding; null for 256-bit AES, also the program's own choice.
inline const char* LegacyCipherName(int encryption_method) {
    switch (encryption_method) {
    case Rc4With128BitKey:
        return "128-bit RC4";
    case AesWith128BitKey:
        return "128-bit AES";
    default:
        return nullptr;
    }
}

// What a password outside ASCII under the 128-bit `legacy_cipher` means to the people who open
// the copy, as the end of a warning: "with 128-bit AES it opens in Acrobat and MuPDF but not in
// viewers built on poppler such as Evince and Okular; choose 256-bit AES." (`several`: "they
// open").
inline std::string LegacyEncodingAdvice(const char* legacy_cipher, bool several) {
    return std::string("with ") + legacy_cipher + (several ? " they open" : " it opens") +
           " in Acrobat and MuPDF but not in viewers built on poppler such as Evince and Okular; "
           "choose 256-bit AES.";
}

struct SecuritySettings {
    int EncryptionMethod = DefaultEncryption;
    bool PasswordProtect = false;
    std::string Password;     // open password: empty in the live record
    std::string PermPassword; // the fixed change-permissions password
    bool UseDataSourceForOpenPassword = false;
    std::string PasswordField;
    bool UseDataSourceForPermissionsPassword = false;
    std::string PermPasswordField;
    bool CanCopy = true;
    bool CanEdit = true;
    bool CanEditNotes = true;
    bool CanPrint = true;
    bool CanFillForms = true;
    bool CanAssemble = true;
    bool CanCreateTemplates = true;
    bool AllowAll = false;
    bool HiResPrinting = true;
    bool CanExtractPages = true;
    std::map<std::string, std::string> FileMapping; // document file name -> open password
    bool UseFileMapping = false;
    std::string SearchRegex;
    std::string SearchRegexFormat;
    bool SearchForPassword = false;
    int FirstPageToSearch = 0; // 0-based
    int LastPageToSearch = 0;  // 0-based; -1 means through the last page
    FixedRect ExtractionArea;  // points from the top-left of the displayed page; empty = whole page
    bool ExtractPasswordFromPage = false;
};

// The permission mask the settings grant: 0xFFFFFFFF with AllowAll, otherwise 0xFFFDF243 plus
// the bit of every permission that is allowed. Does not throw.
std::uint32_t ComputePermissions(const SecuritySettings& security);

// Whether the settings restrict anything or ask for a password. Does not throw.
bool NeedsSecurity(const SecuritySettings& security);

} // namespace tessaril
