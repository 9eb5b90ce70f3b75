// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: a PDF of any content, handled as the batch handles an input: opened, the words of
// its first pages read (the password search over the first three pages and the keyword search
// on the first), then secured and saved into a scratch output folder with its password record.
// The input's size picks the cipher and whether the copy is linearized, so that every writer
// path meets the same documents.

#include "FuzzSupport.h"

#include "PasswordLog.h"
#include "core/batch/BatchContext.h"
#include "core/batch/SecureDocument.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/JobSettings.h"
#include "document/CAcrobatDoc.h"
#include "host/HeadlessApplication.h"
#include "host/HostFolders.h"
#include "search/BatchFinder.h"
#include "search/PasswordSearch.h"
#include "util/FixedRect.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace tessaril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteScratchFile("input.pdf", data, size);
    CAcrobatDoc doc;
    if (!doc.Open(path)) {
        return 0;
    }
    (void)FindPasswordInDocument(doc, 0, 2, UndefinedRect(), "\\S+", "\\0");

    JobSettings settings;
    settings.KeywordToPassword.AddKeyword(u"the", u"keyword-password");
    std::string keyword_password;
    CPageTextFinder keywords = MakeBatchFinder(settings.KeywordToPassword, true);
    (void)keywords.FindKeywordPassword(doc, keyword_password);

    const std::string out = fuzz::ScratchFolder() + "/out";
    settings.Method = FilenameTable;
    settings.HasOpenPassword = true;
    settings.HasPermissionPassword = true;
    settings.Security.PermPassword = "fuzz-permissions";
    settings.Security.FileMapping["input.pdf"] = "fuzz-open";
    settings.Security.EncryptionMethod = static_cast<int>(size % 4);
    settings.SaveLinearized = (size / 4) % 2 == 1;
    settings.OutputFolder = out;
    settings.PasswordFile = out + "/Passwords.csv";
    settings.DoNotOverwrite = false;
    settings.AppendPasswords = false;
    if (!EnsureParentFolder(settings.PasswordFile)) {
        fuzz::Fail("cannot make the scratch output folder");
    }
    std::string message;
    ProcessingLog log;
    BatchContext batch(settings, log);
    if (!OpenPasswordLog(batch, message)) {
        fuzz::Fail("cannot open the scratch password log");
    }
    static std::FILE* const alerts = std::fopen("/dev/null", "w");
    HeadlessApplication app(alerts ? alerts : stderr);
    SecureDocumentResult result;
    (void)SecureDocument(batch, doc, app, result);
    ClosePasswordLog(batch);
    doc.Close();

    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    return 0;
}
