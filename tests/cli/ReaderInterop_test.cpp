// SPDX-License-Identifier: AGPL-3.0-or-later
// Every secured copy in every reader: `tessaril run` secures generated documents with ASCII,
// Latin and CJK passwords from the filename table (and a typed permissions password) under each
// cipher, and five independent readers (MuPDF, poppler, the qpdf command, qpdf's library and
// pdf.js in node) open each copy with its logged passwords, refuse the empty and a wrong one, and
// see the same permissions. Where a reader is known to refuse a password (the 128-bit ciphers
// store PDFDocEncoding, which poppler, qpdf's library and, beyond Latin-1, pdf.js do not make
// from the typed text), the table expects the refusal and the warning that names it; a password
// that PDFDocEncoding cannot hold fails with its reason.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"
#include "util/TextConv.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {
namespace {

namespace fs = std::filesystem;

// Debian's pdf.js (libjs-pdf) as a node module.
const char* const kPdfJs = "/usr/share/nodejs/pdfjs-dist/build/pdf.js";

// Opens each {file, password} of the JSON array on standard input with pdf.js, as a viewer does
// with a typed password, and prints one result per check: opened, and the permission flags.
const char* const kPdfJsScript = R"(
const pdfjs = require(process.argv[2]);
const fs = require('fs');
const checks = JSON.parse(fs.readFileSync(0, 'utf8'));
(async () => {
  const results = [];
  for (const check of checks) {
    try {
      const task = pdfjs.getDocument({data: new Uint8Array(fs.readFileSync(check.file)),
                                      password: check.password, verbosity: 0});
      const doc = await task.promise;
      results.push({opened: true, perms: await doc.getPermissions()});
      await task.destroy();
    } catch (e) {
      results.push({opened: false, perms: null});
    }
  }
  process.stdout.write(JSON.stringify(results));
})();
)";

enum class Kind { Ascii, Latin, Cjk };
enum class Role { Both, OpenOnly, PermOnly };
enum class Reader { MuPdf, Poppler, QpdfCommand, QpdfLibrary, PdfJs };

// What a password gives in a reader. MuPDF and pdf.js do not tell the owner from a user.
enum class Access { None, User, Owner, Opened };

const char* Name(Reader reader) {
    switch (reader) {
    case Reader::MuPdf:
        return "MuPDF";
    case Reader::Poppler:
        return "poppler";
    case Reader::QpdfCommand:
        return "qpdf command";
    case Reader::QpdfLibrary:
        return "qpdf library";
    case Reader::PdfJs:
        return "pdf.js";
    }
    return "";
}

std::string OpenPassword(Kind kind) {
    switch (kind) {
    case Kind::Ascii:
        return "Mueller-1987";
    case Kind::Latin:
        return "Jürgen-Ørsted-ñ-ß-5€";
    case Kind::Cjk:
        return "王小明2024";
    }
    return "";
}

std::string PermPassword(Kind kind) {
    switch (kind) {
    case Kind::Ascii:
        return "Perm-Admin-7";
    case Kind::Latin:
        return "Señora-Zoë-ø-€";
    case Kind::Cjk:
        return "管理者2024";
    }
    return "";
}

// Only characters of Latin-1 that PDFDocEncoding puts at the same code: pdf.js takes each
// character's code as the byte, which is right for these alone.
bool PdfJsTakesItAsTyped(const std::string& password) {
    for (const char16_t c : Utf8ToUtf16(password)) {
        if (c >= 0x80 && (c < 0xA1 || c > 0xFF)) {
            return false;
        }
    }
    return true;
}

// Whether `reader` makes the stored form of a non-ASCII password from the typed text when the
// cipher keeps it in PDFDocEncoding.
bool ReaderTakesLegacyPassword(Reader reader, const std::string& password) {
    switch (reader) {
    case Reader::MuPdf:
    case Reader::QpdfCommand:
        return true; // both convert the typed text
    case Reader::Poppler:
    case Reader::QpdfLibrary:
        return false; // both take the UTF-8 bytes
    case Reader::PdfJs:
        return PdfJsTakesItAsTyped(password);
    }
    return false;
}

struct Permissions {
    bool print = false;
    bool modify = false;
    bool copy = false;
    bool operator==(const Permissions&) const = default;
};

struct Seen {
    Access access = Access::None;
    std::optional<Permissions> permissions; // when the reader told them
};

Seen InPoppler(const std::string& pdf, const std::string& password) {
    Seen seen;
    // A user password that no copy has: without one, poppler would take the empty user
    // password of a copy without an open password as a match of the owner password.
    test::ProcessResult r =
        test::RunProcess({"pdfinfo", "-opw", password, "-upw", "no such user password", pdf});
    seen.access = Access::Owner;
    if (r.status != 0) {
        r = test::PdfInfo(pdf, "-upw", password);
        seen.access = r.status == 0 ? Access::User : Access::None;
    }
    if (seen.access != Access::None) {
        const auto has = [&](const char* flag) { return r.out.find(flag) != std::string::npos; };
        seen.permissions = Permissions{has("print:yes"), has("change:yes"), has("copy:yes")};
    }
    return seen;
}

Seen InQpdfCommand(const std::string& pdf, const std::string& password, std::string& revision) {
    const test::ProcessResult r =
        test::RunProcess({"qpdf", "--password=" + password, "--show-encryption", pdf});
    const auto has = [&](const std::string& text) { return r.out.find(text) != std::string::npos; };
    Seen seen;
    seen.access = has("Supplied password is owner password")  ? Access::Owner
                  : has("Supplied password is user password") ? Access::User
                                                              : Access::None;
    if (seen.access != Access::None) {
        seen.permissions =
            Permissions{has("print low resolution: allowed"), has("modify anything: allowed"),
                        has("extract for any purpose: allowed")};
        const std::size_t at = r.out.find("R = ");
        revision = at == std::string::npos ? "" : r.out.substr(at, 5);
    }
    return seen;
}

Seen InQpdfLibrary(const std::string& pdf, const std::string& password) {
    Seen seen;
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.processFile(pdf.c_str(), password.c_str());
        seen.access = qpdf.ownerPasswordMatched()  ? Access::Owner
                      : qpdf.userPasswordMatched() ? Access::User
                                                   : Access::None;
        seen.permissions =
            Permissions{qpdf.allowPrintLowRes(), qpdf.allowModifyAll(), qpdf.allowExtractAll()};
    } catch (const std::exception&) {
        seen.access = Access::None;
    }
    return seen;
}

Seen InMuPdf(const std::string& pdf, const std::string& password) {
    Seen seen;
    if (!test::MuPdfText(pdf, password)) {
        return seen;
    }
    seen.access = Access::Opened;
    const test::ProcessResult r =
        test::RunProcess({"mutool", "show", "-p", password, pdf, "trailer/Encrypt/P"});
    long p = 0;
    try {
        p = std::stol(r.out);
    } catch (const std::exception&) {
        ADD_FAILURE() << "MuPDF shows no permissions: " << r.out << r.err;
        return seen;
    }
    seen.permissions = Permissions{(p & 0x04) != 0, (p & 0x08) != 0, (p & 0x10) != 0};
    return seen;
}

// The checks pdf.js makes at the end, all in one node process.
struct PdfJsCheck {
    std::string what;
    std::string file;
    std::string password;
    Seen expected;
};

TEST(ReaderInterop, EveryCopyOpensWithItsLoggedPasswordsInEveryReader) {
    NEED_TOOLS("mutool", "pdfinfo", "qpdf", "node");
    if (!fs::exists(kPdfJs)) {
        if (test::InCi()) {
            FAIL() << "needs pdf.js (libjs-pdf; scripts/setup installs it)";
        }
        GTEST_SKIP() << "needs pdf.js (libjs-pdf)";
    }
    test::TempDir dir;
    const std::string wrong = "Wrong-0000";
    const Permissions all{true, true, true};
    const Permissions restricted{false, false, true}; // copying only

    struct Cipher {
        int method;
        const char* name;     // in the warning and the refusal; null for 256-bit AES
        const char* revision; // as qpdf shows it
    } const ciphers[] = {
        {Rc4With128BitKey, "128-bit RC4", "R = 3"},
        {AesWith128BitKey, "128-bit AES", "R = 4"},
        {AesWith256BitKey, nullptr, "R = 6"},
        {DefaultEncryption, nullptr, "R = 6"}, // the program's choice is 256-bit AES
    };
    const std::string readers_tail =
        " in Acrobat and MuPDF but not in viewers built on poppler such as Evince and Okular; "
        "choose 256-bit AES.";

    std::vector<PdfJsCheck> pdfjs_checks;
    int case_number = 0;
    for (const Cipher& cipher : ciphers) {
        for (const Role role : {Role::Both, Role::OpenOnly, Role::PermOnly}) {
            for (const Kind kind : {Kind::Ascii, Kind::Latin, Kind::Cjk}) {
                const bool has_open = role != Role::PermOnly;
                const bool has_perm = role != Role::OpenOnly;
                const std::string open = OpenPassword(kind);
                const std::string perm = PermPassword(kind);
                const std::string label = fmt::format("method {}, {}, {} passwords", cipher.method,
                                                      role == Role::Both       ? "both passwords"
                                                      : role == Role::OpenOnly ? "open only"
                                                                               : "permissions only",
                                                      kind == Kind::Ascii   ? "ASCII"
                                                      : kind == Kind::Latin ? "Latin"
                                                                            : "CJK");
                SCOPED_TRACE(label);
                const std::string run = dir.file(fmt::format("run{}", ++case_number));
                fs::create_directories(run + "/in");
                test::WriteTextPdf(run + "/in/payslip.pdf", {"Payslip\nDecember"});

                JobSettings job;
                job.Method = FilenameTable;
                job.HasOpenPassword = has_open;
                job.HasPermissionPassword = has_perm;
                job.Security.FileMapping = {{"payslip.pdf", open}};
                job.Security.PermPassword = has_perm ? perm : "";
                job.Security.EncryptionMethod = cipher.method;
                if (has_perm) {
                    job.Security.CanPrint = job.Security.HiResPrinting = false;
                    job.Security.CanEdit = job.Security.CanEditNotes = false;
                    job.Security.CanFillForms = job.Security.CanAssemble = false;
                }
                job.OutputFolder = run + "/out";
                job.PasswordFile = run + "/out/Passwords.csv";
                ASSERT_TRUE(SaveSettingsFile(job, run + "/job.tessaril"));
                test::ProcessOptions options;
                options.env = {{"HOME", run}, {"XDG_CONFIG_HOME", run + "/.config"}};
                options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE",
                                     "TESSARIL_INPUT_FOLDER", "TESSARIL_LOG_FILE"};
                const test::ProcessResult r = test::RunProcess(
                    {test::BuiltProgram("tessaril"), "run", "--settings", run + "/job.tessaril",
                     "--input-folder", run + "/in", "--report"},
                    options);
                const std::string copy = run + "/out/payslip.pdf";

                // 128-bit security cannot hold a CJK password at all: a typed permissions
                // password is refused by the settings check, a table's fails its document.
                if (cipher.name && kind == Kind::Cjk) {
                    EXPECT_NE(r.status, 0);
                    const std::string refusal =
                        has_perm ? fmt::format("The change permissions password holds "
                                               "characters that {} security cannot encode. "
                                               "Choose 256-bit AES or another password and try "
                                               "again.",
                                               cipher.name)
                                 : fmt::format("Error 1: Error applying security settings for "
                                               "payslip.pdf (its open password holds characters "
                                               "that {} security cannot encode; choose 256-bit "
                                               "AES).",
                                               cipher.name);
                    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
                    EXPECT_FALSE(fs::exists(copy));
                    continue;
                }
                ASSERT_EQ(r.status, 0) << r.out << r.err;
                ASSERT_TRUE(fs::exists(copy));

                // The warning, exactly where a reader will refuse a logged password.
                const bool legacy_non_ascii = cipher.name && kind == Kind::Latin;
                const std::string warning =
                    !legacy_non_ascii ? ""
                    : role == Role::Both
                        ? fmt::format("The open and permissions passwords of payslip.pdf hold "
                                      "characters outside ASCII: with {} they open{}",
                                      cipher.name, readers_tail)
                        : fmt::format("The {} password of payslip.pdf holds characters outside "
                                      "ASCII: with {} it opens{}",
                                      has_open ? "open" : "permissions", cipher.name, readers_tail);
                if (legacy_non_ascii) {
                    EXPECT_NE(r.err.find("Warning: " + warning + "\n"), std::string::npos) << r.err;
                    fs::path log_file;
                    for (const auto& entry : fs::directory_iterator(run + "/out")) {
                        if (entry.path().filename().string().starts_with("TessarilProcessing")) {
                            log_file = entry.path();
                        }
                    }
                    EXPECT_NE(test::ReadFileBytes(log_file).find("Warning : " + warning),
                              std::string::npos);
                } else {
                    EXPECT_EQ(r.err.find("outside ASCII"), std::string::npos) << r.err;
                }

                // Each reader with the right passwords, the empty one and a wrong one.
                const Permissions permissions = has_perm ? restricted : all;
                struct Try {
                    std::string password;
                    Access access; // in a reader that tells owner from user
                };
                std::vector<Try> tries;
                if (has_open) {
                    tries.push_back({open, has_perm ? Access::User : Access::Owner});
                }
                if (has_perm) {
                    tries.push_back({perm, Access::Owner});
                }
                tries.push_back({"", has_open ? Access::None : Access::User});
                tries.push_back({wrong, Access::None});
                for (const Reader reader : {Reader::MuPdf, Reader::Poppler, Reader::QpdfCommand,
                                            Reader::QpdfLibrary, Reader::PdfJs}) {
                    for (const Try& t : tries) {
                        SCOPED_TRACE(fmt::format("{} with \"{}\"", Name(reader), t.password));
                        Access expected = t.access;
                        if (legacy_non_ascii && !t.password.empty() && t.password != wrong &&
                            !ReaderTakesLegacyPassword(reader, t.password)) {
                            // The reader makes other bytes: to it this is a wrong password.
                            expected = Access::None;
                        }
                        const bool tells_owner = reader != Reader::MuPdf && reader != Reader::PdfJs;
                        if (!tells_owner && expected != Access::None) {
                            expected = Access::Opened;
                        }
                        // Without an open password MuPDF opens the copy without asking.
                        if (reader == Reader::MuPdf && !has_open) {
                            expected = Access::Opened;
                        }
                        Seen seen;
                        std::string revision;
                        switch (reader) {
                        case Reader::MuPdf:
                            seen = InMuPdf(copy, t.password);
                            break;
                        case Reader::Poppler:
                            seen = InPoppler(copy, t.password);
                            break;
                        case Reader::QpdfCommand:
                            seen = InQpdfCommand(copy, t.password, revision);
                            break;
                        case Reader::QpdfLibrary:
                            seen = InQpdfLibrary(copy, t.password);
                            break;
                        case Reader::PdfJs:
                            pdfjs_checks.push_back({label + ", pdf.js with \"" + t.password + "\"",
                                                    copy, t.password, Seen{expected, permissions}});
                            continue;
                        }
                        EXPECT_EQ(static_cast<int>(seen.access), static_cast<int>(expected));
                        if (seen.access != Access::None) {
                            EXPECT_TRUE(seen.permissions == permissions);
                        }
                        if (reader == Reader::QpdfCommand && seen.access != Access::None) {
                            EXPECT_EQ(revision, cipher.revision);
                        }
                    }
                }
            }
        }
    }

    // pdf.js, all checks in one node process.
    nlohmann::json input = nlohmann::json::array();
    for (const PdfJsCheck& check : pdfjs_checks) {
        input.push_back({{"file", check.file}, {"password", check.password}});
    }
    const std::string script = dir.file("pdfjs-open.js");
    test::WriteFileBytes(script, kPdfJsScript);
    test::ProcessOptions options;
    options.input = input.dump();
    const test::ProcessResult r = test::RunProcess({"node", script, kPdfJs}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json results = nlohmann::json::parse(r.out);
    ASSERT_EQ(results.size(), pdfjs_checks.size());
    for (std::size_t i = 0; i < pdfjs_checks.size(); ++i) {
        const PdfJsCheck& check = pdfjs_checks[i];
        SCOPED_TRACE(check.what);
        const bool opened = results[i].at("opened").get<bool>();
        EXPECT_EQ(opened, check.expected.access != Access::None);
        if (opened) {
            // pdf.js gives no flags for a document without restrictions.
            Permissions seen = {true, true, true};
            if (const nlohmann::json& flags = results[i].at("perms"); flags.is_array()) {
                const auto has = [&](int flag) {
                    return std::find(flags.begin(), flags.end(), flag) != flags.end();
                };
                seen = Permissions{has(0x04), has(0x08), has(0x10)};
            }
            EXPECT_TRUE(seen == *check.expected.permissions);
        }
    }
}

} // namespace
} // namespace tessaril
