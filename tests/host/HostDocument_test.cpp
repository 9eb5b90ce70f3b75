// SPDX-License-Identifier: AGPL-3.0-or-later
// Host documents on qpdf, checked with independent readers (MuPDF's mutool, poppler's pdfinfo):
// secured copies open with the right passwords only and carry the permissions that were set,
// inputs stay untouched, bad inputs are errors with the right code, and failed saves leave
// nothing behind.

#include "host/HostDocument.h"

#include "host/HostError.h"
#include "support/ExpectHostError.h"
#include "support/FaultyFileIo.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace tessaril {
namespace {

using test::FixtureOptions;
using test::MuPdfText;
using test::PdfInfo;
using test::ReadFileBytes;
using test::RunProcess;

constexpr std::uint32_t kPrint = 0x04, kModify = 0x08, kCopy = 0x10, kAnnotate = 0x20,
                        kFillForms = 0x100, kAccessibility = 0x200, kAssemble = 0x400,
                        kFullPrint = 0x800;

// Revision and key length as securing fills them for each cipher choice.
struct CipherCase {
    const char* name;
    int revision;
    int key_length;
    const char* poppler_algorithm; // as pdfinfo names it
};
const CipherCase kCiphers[] = {
    {"RC4-128", 3, 16, "algorithm:RC4"},
    {"AES-128", 4, 16, "algorithm:AES)"},
    {"AES-256", 5, 32, "algorithm:AES-256"},
    {"host's choice", 0, 16, "algorithm:AES-256"},
};

SecurityRecord Record(const CipherCase& cipher, const std::string& open, const std::string& perm,
                      std::uint32_t permissions) {
    SecurityRecord r;
    r.has_open_password = !open.empty();
    r.open_password = open;
    r.has_permission_password = !perm.empty();
    r.permission_password = perm;
    r.permissions = permissions;
    r.key_length = cipher.key_length;
    r.revision = cipher.revision;
    return r;
}

// What qpdf itself makes of a secured file opened with `password`.
struct QpdfView {
    bool opened = false;
    int r = 0;
    int p = 0;
    std::string file_key;
    bool user_matched = false;
    bool owner_matched = false;
    std::vector<std::string> warnings; // a Perms field that does not check out is one
    std::string id1;
};

QpdfView OpenWithQpdf(const std::string& pdf, const std::string& password) {
    QpdfView view;
    QPDF q;
    q.setSuppressWarnings(true);
    try {
        q.processFile(pdf.c_str(), password.c_str());
    } catch (const std::exception&) {
        return view;
    }
    view.opened = true;
    q.isEncrypted(view.r, view.p);
    view.file_key = q.getEncryptionKey();
    view.user_matched = q.userPasswordMatched();
    view.owner_matched = q.ownerPasswordMatched();
    for (const QPDFExc& warning : q.getWarnings()) {
        view.warnings.push_back(warning.what());
    }
    view.id1 = q.getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
    return view;
}

class HostDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_TOOLS("mutool", "pdfinfo", "qpdf");
        input = dir.file("input.pdf");
        test::WriteTextPdf(input, {"Quarterly report\nPage one", "Page two"});
    }

    // Opens `input`, secures it with `record`, saves to `out`. With `engine_r6` qpdf computes
    // the 256-bit AES values itself.
    void SecureAndSave(const SecurityRecord& record, const std::string& out,
                       std::uint16_t flags = kSaveFull | kSaveDropUnused, bool engine_r6 = false) {
        auto doc = HostDocument::Open(input);
        ASSERT_TRUE(doc->PermissionRequestChangeSecurity());
        doc->SetEngineComputesR6Values(engine_r6);
        doc->SetSecurity(record);
        doc->SetFullSaveFlag();
        SaveParameters params;
        params.flags = flags;
        params.path = out;
        params.pdf_version = doc->PdfVersion();
        doc->Save(params);
    }

    test::TempDir dir;
    std::string input;
};

TEST_F(HostDocumentTest, SecuredCopyOpensOnlyWithItsPasswordsAndKeepsThePermissions) {
    const std::string before = ReadFileBytes(input);
    for (const CipherCase& cipher : kCiphers) {
        SCOPED_TRACE(cipher.name);
        const std::string out = dir.file(std::string("secured-") + cipher.name + ".pdf");
        // Copy and accessibility only: no printing, no changes.
        SecureAndSave(Record(cipher, "open-pw", "perm-pw", kCopy | kAccessibility), out);

        const auto as_user = PdfInfo(out, "-upw", "open-pw");
        ASSERT_EQ(as_user.status, 0) << as_user.err;
        EXPECT_NE(
            as_user.out.find("Encrypted:       yes (print:no copy:yes change:no addNotes:no " +
                             std::string(cipher.poppler_algorithm)),
            std::string::npos)
            << as_user.out;
        EXPECT_EQ(PdfInfo(out, "-opw", "perm-pw").status, 0);
        for (const char* wrong : {"", "wrong", "open-pw "}) {
            EXPECT_NE(PdfInfo(out, "-upw", wrong).status, 0) << wrong;
            EXPECT_NE(PdfInfo(out, "-opw", wrong).status, 0) << wrong;
            EXPECT_FALSE(MuPdfText(out, wrong)) << wrong;
        }
        for (const char* right : {"open-pw", "perm-pw"}) {
            const auto text = MuPdfText(out, right);
            ASSERT_TRUE(text) << right;
            EXPECT_NE(text->find("Quarterly report"), std::string::npos);
            EXPECT_NE(text->find("Page two"), std::string::npos);
        }
    }
    EXPECT_EQ(ReadFileBytes(input), before);
}

TEST_F(HostDocumentTest, PermissionBitsMapOntoTheStandardFlags) {
    struct Case {
        std::uint32_t mask;
        const char* expected;
    };
    const Case cases[] = {
        {kPrint | kFullPrint | kModify | kCopy | kAnnotate,
         "print:yes copy:yes change:yes addNotes:yes"},
        {kPrint, "print:yes copy:no change:no addNotes:no"},
        {kAnnotate | kFillForms | kAssemble, "print:no copy:no change:no addNotes:yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string out = dir.file("mask.pdf");
        SecureAndSave(Record(kCiphers[2], "", "perm-pw", c.mask), out);
        // Only a permissions password: the empty password opens it, with the restrictions.
        const auto info = PdfInfo(out, "-upw", "");
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(c.expected), std::string::npos) << info.out;
    }
    // Low-resolution printing: qpdf tells full and low apart.
    const std::string out = dir.file("low.pdf");
    SecureAndSave(Record(kCiphers[2], "", "perm-pw", kPrint), out);
    const auto check = RunProcess({"qpdf", "--show-encryption", out});
    EXPECT_NE(check.out.find("print low resolution: allowed"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("print high resolution: not allowed"), std::string::npos);
}

// The 256-bit AES values computed by the host and those qpdf computes itself give files that qpdf
// reads alike: the same P for every permission row, a Perms field that checks out, and the file
// key recovered from both passwords.
TEST_F(HostDocumentTest, HostAndEngineAes256ValuesAgreeOnEveryPermissionRow) {
    const std::uint32_t masks[] = {
        kPrint | kFullPrint | kModify | kCopy | kAnnotate,
        kPrint,
        kAnnotate | kFillForms | kAssemble,
        kCopy | kAccessibility,
        0,
        0xFFFFFFFF,
    };
    for (const std::uint32_t mask : masks) {
        SCOPED_TRACE(mask);
        const std::string ours = dir.file("ours.pdf");
        const std::string engine = dir.file("engine.pdf");
        SecureAndSave(Record(kCiphers[2], "open-pw", "perm-pw", mask), ours);
        SecureAndSave(Record(kCiphers[2], "open-pw", "perm-pw", mask), engine,
                      kSaveFull | kSaveDropUnused, true);
        const QpdfView reference = OpenWithQpdf(engine, "perm-pw");
        ASSERT_TRUE(reference.opened);
        for (const char* password : {"open-pw", "perm-pw"}) {
            const QpdfView view = OpenWithQpdf(ours, password);
            ASSERT_TRUE(view.opened) << password;
            EXPECT_EQ(view.r, 6);
            EXPECT_EQ(view.p, reference.p);
            EXPECT_TRUE(view.warnings.empty()) << view.warnings.front();
        }
        // Both files say the same to an independent reader.
        const auto ours_info = PdfInfo(ours, "-upw", "open-pw");
        const auto engine_info = PdfInfo(engine, "-upw", "open-pw");
        ASSERT_EQ(ours_info.status, 0) << ours_info.err;
        const auto flags = [](const std::string& info) {
            const std::size_t at = info.find("Encrypted:");
            return info.substr(at, info.find('\n', at) - at);
        };
        EXPECT_EQ(flags(ours_info.out), flags(engine_info.out));
    }
}

// Every kind of password pair through the host's 256-bit AES values: qpdf's own check recovers
// one file key from each password and refuses a wrong one, the Perms field checks out, and MuPDF
// and poppler open the file with each password.
TEST_F(HostDocumentTest, Aes256PasswordsOpenInQpdfMuPdfAndPoppler) {
    struct Case {
        const char* name;
        bool has_open;
        std::string open;
        bool has_perm;
        std::string perm;
        // The passwords as the readers are given them: prepared (SASLprep, 127 bytes), which
        // is what a reader that prepares the typed password itself hashes too.
        std::string open_typed;
        std::string perm_typed;
    };
    const std::string long127(127, 'k');
    const std::string long200 = std::string(127, 'l') + std::string(73, 'm');
    const Case cases[] = {
        {"open only", true, "open-pw", false, "", "open-pw", "open-pw"},
        {"permissions only", false, "", true, "perm-pw", "", "perm-pw"},
        {"both", true, "open-pw", true, "perm-pw", "open-pw", "perm-pw"},
        {"equal", true, "same-pw", true, "same-pw", "same-pw", "same-pw"},
        {"empty open with permissions", true, "", true, "perm-pw", "", "perm-pw"},
        // Full-width letters and a Roman numeral become ASCII; a soft hyphen goes away.
        {"unicode that normalisation changes", true, "\uFF50\uFF41\uFF53\uFF53-\u216B", true,
         "per\u00ADm-\u00C5", "pass-XII", "perm-\u00C5"},
        {"127 bytes", true, long127, true, "perm-" + long127.substr(5), long127,
         "perm-" + long127.substr(5)},
        {"200 bytes", true, long200, true, "perm-pw", long200.substr(0, 127), "perm-pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecurityRecord record = Record(kCiphers[2], "", "", kPrint | kCopy);
        record.has_open_password = c.has_open;
        record.open_password = c.open;
        record.has_permission_password = c.has_perm;
        record.permission_password = c.perm;
        const std::string out = dir.file("pw.pdf");
        SecureAndSave(record, out);

        const QpdfView as_user = OpenWithQpdf(out, c.open_typed);
        const QpdfView as_owner = OpenWithQpdf(out, c.perm_typed);
        ASSERT_TRUE(as_user.opened);
        ASSERT_TRUE(as_owner.opened);
        EXPECT_EQ(as_user.file_key.size(), 32u);
        EXPECT_EQ(as_user.file_key, as_owner.file_key);
        EXPECT_TRUE(as_user.user_matched || as_user.owner_matched);
        EXPECT_TRUE(as_owner.owner_matched);
        EXPECT_EQ(as_user.owner_matched, c.open_typed == c.perm_typed);
        EXPECT_EQ(as_owner.r, 6);
        EXPECT_TRUE(as_user.warnings.empty()) << as_user.warnings.front();
        EXPECT_TRUE(as_owner.warnings.empty()) << as_owner.warnings.front();
        // The copy keeps the first word of the input's /ID, as qpdf's own security does.
        EXPECT_EQ(as_owner.id1, OpenWithQpdf(input, "").id1);
        // Readers cut a password at 127 bytes, so the 200-byte one opens with all of it too.
        if (c.open.size() > 127) {
            EXPECT_TRUE(OpenWithQpdf(out, c.open).opened);
        }
        for (const std::string& wrong : {std::string("wrong"), "x" + c.perm_typed}) {
            if (wrong != c.open_typed) {
                EXPECT_FALSE(OpenWithQpdf(out, wrong).opened) << wrong;
                // A file with an empty open password opens in MuPDF whatever is typed.
                if (!c.open_typed.empty()) {
                    EXPECT_FALSE(MuPdfText(out, wrong)) << wrong;
                }
            }
        }

        // poppler 22.12 takes at most 32 bytes of an AES-256 password (qpdf's own files with a
        // longer one do not open in it either), so it checks the shorter ones.
        if (c.open_typed.size() <= 32) {
            const auto user_info = PdfInfo(out, "-upw", c.open_typed);
            ASSERT_EQ(user_info.status, 0) << user_info.err;
            EXPECT_NE(
                user_info.out.find("print:yes copy:yes change:no addNotes:no algorithm:AES-256"),
                std::string::npos)
                << user_info.out;
        }
        if (c.perm_typed.size() <= 32) {
            EXPECT_EQ(PdfInfo(out, "-opw", c.perm_typed).status, 0);
        }
        for (const std::string& password : {c.open_typed, c.perm_typed}) {
            const auto text = MuPdfText(out, password);
            ASSERT_TRUE(text) << password;
            EXPECT_NE(text->find("Quarterly report"), std::string::npos);
        }
    }
}

TEST_F(HostDocumentTest, NonAsciiPasswordOpensInBothReaders) {
    const std::string password = "Zoë-Ørsted-42";
    for (const CipherCase& cipher : {kCiphers[1], kCiphers[2]}) {
        SCOPED_TRACE(cipher.name);
        const std::string out = dir.file("intl.pdf");
        SecureAndSave(Record(cipher, password, "", kPrint), out);
        // poppler hands the older handlers the password's bytes as typed (UTF-8 here), while
        // the file holds the PDFDocEncoding form; so it is given that form, Latin-1 for these.
        const std::string for_poppler =
            cipher.revision == 5 ? password : std::string("Zo\xEB-\xD8rsted-42");
        EXPECT_EQ(PdfInfo(out, "-upw", for_poppler).status, 0);
        EXPECT_TRUE(MuPdfText(out, password));
        EXPECT_FALSE(MuPdfText(out, "Zoe-Orsted-42"));
    }
}

TEST_F(HostDocumentTest, OpenPasswordAloneAlsoGuardsOwnerAccess) {
    for (const CipherCase& cipher : kCiphers) {
        SCOPED_TRACE(cipher.name);
        const std::string out = dir.file("open-only.pdf");
        SecureAndSave(Record(cipher, "only-open", "", 0), out);
        EXPECT_NE(PdfInfo(out, "-opw", "").status, 0);
        EXPECT_NE(PdfInfo(out, "-upw", "").status, 0);
        EXPECT_FALSE(MuPdfText(out, ""));
        EXPECT_TRUE(MuPdfText(out, "only-open"));
        // Reopened by the host: the open password is the owner password too.
        auto doc = HostDocument::Open(out, "only-open");
        EXPECT_TRUE(doc->PermissionRequestChangeSecurity());
    }
}

TEST_F(HostDocumentTest, PasswordsTheCipherCannotEncodeAreRefusedAndLeaveNothing) {
    const std::string out_folder = dir.file("out");
    std::filesystem::create_directory(out_folder);
    struct Case {
        CipherCase cipher;
        const char* password;
        const char* refusal; // nullptr: saves
    };
    const char* const kNotEncoded = "A password holds characters that 128-bit security cannot "
                                    "encode";
    const char* const kNotAllowed = "A password holds characters that 256-bit AES security does "
                                    "not allow";
    const Case cases[] = {
        {kCiphers[0], "密码", kNotEncoded},   // not in PDFDocEncoding
        {kCiphers[1], "Zoë\u2013x", nullptr}, // en dash is in PDFDocEncoding
        {kCiphers[2], "密码", nullptr},
        {kCiphers[2], "a\u0007b", kNotAllowed}, // control characters are prohibited by SASLprep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        auto doc = HostDocument::Open(input);
        SaveParameters params;
        params.path = out_folder + "/out.pdf";
        if (c.refusal == nullptr) {
            doc->SetSecurity(Record(c.cipher, c.password, "", 0));
            doc->Save(params);
            EXPECT_TRUE(MuPdfText(params.path, c.password));
            std::filesystem::remove(params.path);
        } else {
            // Refused when set, so the document is never locked with a password nobody can type.
            EXPECT_HOST_ERROR(doc->SetSecurity(Record(c.cipher, c.password, "", 0)),
                              HostError::Code::Unsupported, c.refusal);
            doc->Save(params); // without security set, the document's own is kept
            std::filesystem::remove(params.path);
        }
        EXPECT_TRUE(test::ListFolder(out_folder).empty());
    }
}

TEST_F(HostDocumentTest, LinearizedFlagWritesALinearizedFile) {
    for (const std::uint16_t flags : {std::uint16_t{0x21}, std::uint16_t{0x25}}) {
        const std::string out = dir.file("lin.pdf");
        SecureAndSave(Record(kCiphers[2], "u", "o", 0), out, flags);
        const auto info = PdfInfo(out, "-upw", "u");
        const bool linearized = info.out.find("Optimized:       yes") != std::string::npos;
        EXPECT_EQ(linearized, (flags & kSaveLinearized) != 0) << flags << info.out;
        const auto check = RunProcess({"qpdf", "--password=u", "--check-linearization", out});
        EXPECT_EQ(check.out.find("no linearization errors") != std::string::npos, linearized);
    }
}

TEST_F(HostDocumentTest, SaveWithoutNewSecurityCopiesStreamsAsTheyAre) {
    FixtureOptions uncompressed;
    uncompressed.compress_streams = false;
    test::WriteTextPdf(input, {"Quarterly report\nPage one", "Page two"}, uncompressed);
    ASSERT_NE(ReadFileBytes(input).find("Tj ET"), std::string::npos);
    auto doc = HostDocument::Open(input);
    EXPECT_EQ(doc->PageCount(), 2);
    EXPECT_FALSE(doc->PdfVersion().empty());
    int last_progress = -1;
    SaveParameters params;
    params.path = dir.file("copy.pdf");
    params.progress = [&](int percent) { last_progress = percent; };
    doc->Save(params);
    EXPECT_EQ(last_progress, 100);
    // The fixture's content streams are not compressed; preserve mode leaves them so.
    EXPECT_NE(ReadFileBytes(params.path).find("Tj ET"), std::string::npos);
    EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"copy.pdf", "input.pdf"}));
}

TEST_F(HostDocumentTest, ChangeSecurityIsGrantedOnlyWithoutEncryptionOrWithTheOwnerPassword) {
    struct Case {
        FixtureOptions fixture;
        const char* open_with;
        bool granted;
    };
    const Case cases[] = {
        {{}, "", true},
        {{"user", "owner", true}, "owner", true},
        {{"user", "owner", true}, "user", false},
        {{"", "owner", false}, "", false},
        {{"", "owner", false}, "owner", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open_with);
        const std::string pdf = dir.file("perm.pdf");
        test::WriteTextPdf(pdf, {"x"}, c.fixture);
        auto doc = HostDocument::Open(pdf, c.open_with);
        EXPECT_EQ(doc->PermissionRequestChangeSecurity(), c.granted);
        doc->Close();
        EXPECT_FALSE(doc->PermissionRequestChangeSecurity());
        EXPECT_EQ(doc->PageCount(), 0);
    }
}

TEST_F(HostDocumentTest, BadInputsAreErrorsWithTheirCode) {
    const std::string pdf = ReadFileBytes(input);
    std::string random(4096, '\0');
    for (size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::string locked = dir.file("locked.pdf");
    test::WriteTextPdf(locked, {"x"}, {"user", "owner", true});

    struct Case {
        const char* name;
        std::optional<std::string> bytes;    // nullopt: the file is not created
        std::optional<HostError::Code> code; // nullopt: opens (repaired)
        std::string message;                 // a part of the error's message; qpdf's own words
    };
    const std::string path = dir.file("bad.pdf");
    const Case cases[] = {
        {"missing", std::nullopt, HostError::Code::System, "The file does not exist: " + path},
        {"zero bytes", std::string(), HostError::Code::Damaged, ""},
        {"random bytes", random, HostError::Code::Damaged, ""},
        {"header only", pdf.substr(0, 40), HostError::Code::Damaged, ""},
        {"cross-reference cut off", pdf.substr(0, pdf.rfind("xref")), std::nullopt, ""},
        {"needs a password", ReadFileBytes(locked), HostError::Code::Password, "invalid password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.bytes) {
            test::WriteFileBytes(path, *c.bytes);
        }
        std::unique_ptr<HostDocument> doc;
        const bool opened = CatchHostError([&] { doc = HostDocument::Open(path); });
        EXPECT_EQ(opened, !c.code);
        if (c.code) {
            EXPECT_HOST_ERROR_ABOUT(HostDocument::Open(path), *c.code, c.message, path);
        } else {
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->PageCount(), 2);
        }
    }
    EXPECT_HOST_ERROR(HostDocument::Open(dir.path()), HostError::Code::System,
                      "Not a file: " + dir.path());
    // Pipes and devices are refused before they are read (a read would block or never end).
    const std::string fifo = dir.file("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special :
         {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
        EXPECT_HOST_ERROR(HostDocument::Open(special), HostError::Code::System,
                          "Not a regular file: " + special);
    }
}

// Rewrites the PDF at `path` after `edit` has changed it.
void EditPdf(const std::string& path, const std::function<void(QPDF&)>& edit) {
    const std::string edited = path + ".edited";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        edit(pdf);
        QPDFWriter writer(pdf, edited.c_str());
        writer.write();
    }
    std::filesystem::rename(edited, path);
}

// What qpdf repaired is kept, once, and a clean file has nothing to report; a signature field
// counts as signed only with a value, and metadata as PDF/A only when it says so.
TEST_F(HostDocumentTest, KeepsRepairWarningsAndSeesSignaturesAndPdfA) {
    FixtureOptions broken, signature, pdfa, everything;
    broken.broken_xref = signature.signature = pdfa.pdfa = true;
    everything.broken_xref = everything.signature = everything.pdfa = true;
    const auto drop_signature_value = [](QPDF& pdf) {
        pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0).removeKey("/V");
    };
    const auto plain_metadata = [](QPDF& pdf) {
        pdf.getRoot()
            .getKey("/Metadata")
            .replaceStreamData(
                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/></rdf:RDF>"
                "</x:xmpmeta>",
                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    };
    struct Case {
        const char* name;
        FixtureOptions options;
        std::function<void(QPDF&)> edit; // may be empty
        bool repaired, is_signed, pdfa;
    };
    const Case cases[] = {
        {"clean", {}, {}, false, false, false},
        {"broken cross-reference", broken, {}, true, false, false},
        {"signed", signature, {}, false, true, false},
        {"signature field without a value", signature, drop_signature_value, false, false, false},
        {"PDF/A", pdfa, {}, false, false, true},
        {"metadata without PDF/A", pdfa, plain_metadata, false, false, false},
        {"signed PDF/A with a broken cross-reference", everything, {}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.pdf");
        test::WriteTextPdf(path, {"Text"}, c.options);
        if (c.edit) {
            EditPdf(path, c.edit);
        }
        auto doc = HostDocument::Open(path);
        EXPECT_EQ(doc->IsSigned(), c.is_signed);
        EXPECT_EQ(doc->ClaimsPdfA(), c.pdfa);
        const HostWarnings warnings = doc->TakeWarnings();
        EXPECT_EQ(warnings.Empty(), !c.repaired);
        EXPECT_EQ(warnings.total, warnings.texts.size());
        for (const std::string& text : warnings.texts) {
            EXPECT_EQ(text.find(path), std::string::npos) << "names no file: " << text;
        }
        if (c.repaired) {
            ASSERT_FALSE(warnings.texts.empty());
            EXPECT_EQ(warnings.texts.front(), "file is damaged");
        }
        EXPECT_TRUE(doc->TakeWarnings().Empty()) << "handed out once";

        // The copy is written from the repaired document; nothing new to report.
        SaveParameters params;
        params.path = dir.file("case-copy.pdf");
        doc->Save(params);
        EXPECT_TRUE(doc->TakeWarnings().Empty());
        doc->Close();
        EXPECT_FALSE(doc->IsSigned());
        EXPECT_FALSE(doc->ClaimsPdfA());
    }
}

// The secured copy may be read by exactly those who may read the input: it gets the input's
// permission bits, whatever the umask would give a new file.
TEST_F(HostDocumentTest, CopyGetsTheInputsPermissionBits) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0444}}) {
        ASSERT_EQ(::chmod(input.c_str(), mode), 0);
        const std::string out = dir.file("copy.pdf");
        SaveParameters params;
        params.path = out;
        HostDocument::Open(input)->Save(params);
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        std::filesystem::remove(out);
    }
}

// PublishNew never replaces a file that took the name meanwhile: it says so and keeps the
// temporary file for another name.
TEST_F(HostDocumentTest, PublishNewNeverReplaces) {
    auto doc = HostDocument::Open(input);
    SaveParameters params;
    params.path = dir.file("out.pdf");
    const std::string temporary = doc->SaveToTemporary(params);
    test::WriteFileBytes(params.path, "appeared meanwhile");
    EXPECT_FALSE(HostDocument::PublishNew(temporary, params.path));
    EXPECT_EQ(ReadFileBytes(params.path), "appeared meanwhile");
    ASSERT_TRUE(test::FileExists(temporary));
    EXPECT_TRUE(HostDocument::PublishNew(temporary, dir.file("out_1.pdf")));
    EXPECT_FALSE(test::FileExists(temporary));
    EXPECT_TRUE(MuPdfText(dir.file("out_1.pdf"), ""));
    // Any other failure removes the temporary file and says why.
    const std::string second = doc->SaveToTemporary(params);
    EXPECT_HOST_ERROR(HostDocument::PublishNew(second, dir.file("missing/out.pdf")),
                      HostError::Code::System, "No such file or directory");
    EXPECT_FALSE(test::FileExists(second));
}

TEST_F(HostDocumentTest, FailedSavesAndPublishesLeaveNoTemporaryFile) {
    auto doc = HostDocument::Open(input);
    SaveParameters params;
    // The destination folder does not exist.
    params.path = dir.file("no-such-folder/out.pdf");
    EXPECT_HOST_ERROR(doc->Save(params), HostError::Code::System,
                      "Cannot create a file in " + dir.file("no-such-folder") +
                          ": No such file or directory");
    // A folder is in the way of the final name: written, then the rename fails.
    const std::string blocked = dir.file("blocked.pdf");
    std::filesystem::create_directory(blocked);
    test::WriteFileBytes(blocked + "/keep", "x");
    params.path = blocked;
    EXPECT_HOST_ERROR(doc->Save(params), HostError::Code::System, "Is a directory");
    EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"blocked.pdf", "input.pdf"}));

    // The split form: the temporary file is hidden until published.
    params.path = dir.file("final.pdf");
    const std::string temporary = doc->SaveToTemporary(params);
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().front(), '.');
    EXPECT_FALSE(test::FileExists(params.path));
    HostDocument::Publish(temporary, params.path);
    EXPECT_FALSE(test::FileExists(temporary));
    EXPECT_TRUE(MuPdfText(params.path, ""));
    const std::string discarded = doc->SaveToTemporary(params);
    HostDocument::Discard(discarded);
    EXPECT_FALSE(test::FileExists(discarded));
}

// A copy whose sync is left to its publisher is written whole without a sync, and the lock's
// descriptor syncs it: the descriptor was opened on the copy before it was written. Save
// always syncs.
TEST_F(HostDocumentTest, ACopyLeftToItsPublisherIsSyncedThroughItsLock) {
    auto doc = HostDocument::Open(input);
    test::FaultyFileIo io;
    SaveParameters params;
    params.path = dir.file("out.pdf");
    const std::string temporary = doc->SaveToTemporary(params, io, CopySync::kByPublisher);
    EXPECT_EQ(io.Count(FileOp::Sync), 0);
    const int lock = doc->TakeTemporaryLock();
    ASSERT_GE(lock, 0);
    ASSERT_EQ(io.Sync(lock), 0);
    EXPECT_EQ(io.Trace().back().path, temporary);
    io.Close(lock);
    HostDocument::Publish(temporary, params.path, io);
    EXPECT_TRUE(MuPdfText(params.path, ""));

    test::FaultyFileIo saving;
    doc->Save(params, saving);
    EXPECT_EQ(saving.Count(FileOp::Sync), 1);
}

// qpdf's output reaches the disk through the program's file system: a write, sync, close or
// rename that fails there is a save error with the system's text, and leaves no file at all.
TEST_F(HostDocumentTest, SaveFailsWhereTheFileSystemFails) {
    auto doc = HostDocument::Open(input);
    // Large enough for qpdf's output to take several writes.
    SecurityRecord record;
    record.has_open_password = true;
    record.open_password = "pw";
    record.revision = 4, record.cipher = 6, record.handler_version = 4, record.key_length = 16;
    doc->SetSecurity(record);
    struct Case {
        FileOp op;
        int error;
    } cases[] = {{FileOp::Open, EACCES}, {FileOp::Write, ENOSPC}, {FileOp::Chmod, EPERM},
                 {FileOp::Sync, EIO},    {FileOp::Close, EIO},    {FileOp::Rename, EXDEV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(FileOpName(c.op));
        test::FaultyFileIo io;
        io.Arm(c.op, 1, c.error);
        SaveParameters params;
        params.path = dir.file("out.pdf");
        EXPECT_HOST_ERROR(doc->Save(params, io), HostError::Code::System, std::strerror(c.error));
        EXPECT_TRUE(io.Fired());
        EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"input.pdf"});
    }
    // Without a fault the same file system writes a copy that opens with its password.
    test::FaultyFileIo io;
    SaveParameters params;
    params.path = dir.file("out.pdf");
    doc->Save(params, io);
    EXPECT_GE(io.Count(FileOp::Write), 1);
    EXPECT_TRUE(MuPdfText(params.path, "pw"));
}

} // namespace
} // namespace tessaril
