// SPDX-License-Identifier: AGPL-3.0-or-later
// Securing one document, checked from the outside: the output names, the passwords that reach the
// document and the log, each cipher opened with MuPDF and poppler using only the logged
// passwords, and every failure leaving no output, no record and an untouched input.

#include "core/batch/SecureDocument.h"

#include "PasswordLog.h"
#include "core/batch/BatchContext.h"
#include "core/logs/ProcessingLog.h"
#include "host/HeadlessApplication.h"
#include "passwords/FileTable.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::MuPdfText;
using test::PdfInfo;
using test::ReadFileBytes;
using test::RunProcess;

struct LogRecord {
    std::string path;
    std::string open;
    std::string perm;
};

// The records of a CSV password log: time stamp, path, open and permissions password, quoted
// fields with doubled quotes, lines ended by CR LF.
std::vector<LogRecord> ReadCsvLog(const std::string& file) {
    std::vector<LogRecord> records;
    const std::string text = ReadFileBytes(file);
    // `at` is shared by both loops: the inner loop leaves it just past a record's CR LF, so the
    // outer loop starts the next record there. A last record without CR LF ends at the end of the
    // text.
    size_t at = 0;
    while (at < text.size()) {
        // Each record starts with one empty field, so text before the first comma has a place.
        // Every unquoted comma opens the next field.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (quoted) {
                // Inside quotes, a doubled quote stands for one quote character, so `"a""b"` gives
                // a"b. The `at + 1` bound keeps a quote at the very end of the file from reading
                // past it.
                if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                    fields.back() += '"';
                    ++at;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    fields.back() += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields.emplace_back();
            } else if (c == '\r' && text.compare(at, 2, "\r\n") == 0) {
                // Both bytes are skipped here, because `break` bypasses the loop's own `++at`.
                at += 2;
                break;
            } else {
                fields.back() += c;
            }
        }
        // Four fields are expected: time stamp, path, open password and permissions password. The
        // resize keeps the indexing below valid after a failed expectation. A three-field line
        // gets an empty fourth, and a five-field line loses its last.
        EXPECT_EQ(fields.size(), 4u) << text;
        fields.resize(4);
        // Field 0, the time stamp, is dropped; the tests compare only path and passwords.
        records.push_back({fields[1], fields[2], fields[3]});
    }
    return records;
}

// What `qpdf --show-encryption` says about a file opened with `password`.
std::string QpdfEncryption(const std::string& pdf, const std::string& password) {
    // Standard output and standard error are joined, because the callers only search the text for
    // a phrase such as "R = 6" or the owner-password notice.
    const auto r = RunProcess({"qpdf", "--password=" + password, "--show-encryption", pdf});
    return r.out + r.err;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets a fresh temporary folder holding a two-page Report.pdf. The settings name
// Report.pdf in the file-name table with the password open-pw, ask only for an open password, and
// send copies to a not-yet-created subfolder "out".
class SecureDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every check below runs mutool, pdfinfo or qpdf as outside processes.
        NEED_TOOLS("mutool", "pdfinfo", "qpdf");
        input = dir.file("Report.pdf");
        test::WriteTextPdf(input, {"Quarterly report\nPage one", "Page two"});
        // The text MuPDF reads from the unencrypted input with an empty password. Each secured
        // copy must yield the same text once opened with its logged password, which shows the
        // content survived securing.
        input_text = *MuPdfText(input, "");
        out = dir.file("out");
        // The folder is left uncreated here, so tests can check that a failure or SaveFile false
        // never creates it.
        settings.OutputFolder = out;
        settings.PasswordFile = dir.file("passwords.csv");
        settings.Method = FilenameTable;
        settings.HasOpenPassword = true;
        settings.HasPermissionPassword = false;
        settings.DoNotOverwrite = false;
        settings.AppendPasswords = false;
        settings.ResetGenerator();
        settings.Security.FileMapping = ParseFileTable("Report.pdf, open-pw");
    }

    // Opens the password log, secures the file at `path` with `settings`, closes the log: a
    // batch of one document (the names taken by earlier calls are forgotten).
    bool Secure(const std::string& path, SecureDocumentResult& result) {
        // The log object and batch context are made anew on each call, so each call is a batch of
        // one. The order is: open the password log, open the document, secure it, close the log.
        // The CSV is read by the tests only after the close.
        ProcessingLog log;
        BatchContext batch(settings, log);
        std::string message;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void. A failure is recorded and the call goes on.
        EXPECT_TRUE(OpenPasswordLog(batch, message)) << message;
        CAcrobatDoc doc;
        EXPECT_TRUE(doc.Open(path)) << path;
        // `result` is filled by SecureDocument whatever the outcome. Tests read its Message,
        // OutputPath, passwords and Warnings.
        const bool ok = SecureDocument(batch, doc, app, result);
        ClosePasswordLog(batch);
        return ok;
    }

    // An output folder that was never created counts as holding no files.
    std::vector<std::string> OutputFiles() const {
        return fs::exists(out) ? test::ListFolder(out) : std::vector<std::string>{};
    }

    test::TempDir dir;
    // Handed to SecureDocument on each call; the cipher test sets its version to choose the host's
    // major version.
    HeadlessApplication app;
    // Table-driven tests change these per case and either restore a saved copy or start from a
    // stored default.
    JobSettings settings;
    std::string input;
    std::string input_text;
    std::string out;
};

TEST_F(SecureDocumentTest, OutputNamesFollowTheNamingRules) {
    // 250 bytes of prefix plus "Report" and ".pdf" make a 260-byte name, well past the 240-byte
    // limit the cases expect.
    const std::string long_prefix(250, 'x');
    const std::string cut_prefix(232, 'x'); // + "Report" is 238 bytes: the stem loses "rt"
    struct Case {
        const char* name;
        std::string insert_before;
        std::string append_after;
        std::string input_name;
        std::vector<std::string> existing;
        bool do_not_overwrite;
        std::string expected;
    };
    // Worked lengths: the long prefix gives a stem cut to 236 x's plus ".pdf" = 240 bytes. With
    // that name taken, "_1" takes two more bytes from the stem: 234 + "_1.pdf" = 240. The 232-byte
    // prefix plus "Report.pdf" is 242 bytes, cut to "Repo", then to "Re" once "_1" is added.
    const Case cases[] = {
        {"only the last extension goes",
         "Secured_",
         "_v2",
         "Report.final.pdf",
         {},
         false,
         "Secured_Report.final_v2.pdf"},
        {"slash in the prefix", "x/y", "", "Report.pdf", {}, false, "x_yReport.pdf"},
        {"numbered past taken names",
         "",
         "",
         "Report.pdf",
         {"Report.pdf", "Report_1.pdf"},
         true,
         "Report_2.pdf"},
        {"replaced without DoNotOverwrite",
         "",
         "",
         "Report.pdf",
         {"Report.pdf"},
         false,
         "Report.pdf"},
        {"cut to 240 bytes, keeping .pdf",
         long_prefix,
         "",
         "Report.pdf",
         {},
         false,
         std::string(236, 'x') + ".pdf"},
        {"cut name keeps its number",
         long_prefix,
         "",
         "Report.pdf",
         {std::string(236, 'x') + ".pdf"},
         true,
         std::string(234, 'x') + "_1.pdf"},
        {"the stem is cut, never the extension",
         cut_prefix,
         "",
         "Report.pdf",
         {cut_prefix + "Repo.pdf"},
         true,
         cut_prefix + "Re_1.pdf"},
        {"invalid UTF-8 becomes U+FFFD",
         "",
         "",
         "caf\xE9 \xFF.pdf",
         {},
         true,
         "caf\xEF\xBF\xBD \xEF\xBF\xBD.pdf"},
    };
    // Generated passwords need no table entry, so inputs of any name can be secured.
    settings.Method = AutoGenerate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an output folder holding only its listed existing files, each with
        // the content "old".
        fs::remove_all(out);
        fs::create_directories(out);
        for (const std::string& name : c.existing) {
            test::WriteFileBytes(out + "/" + name, "old");
        }
        const std::string path = dir.file(c.input_name);
        // Report.pdf is already the fixture's input. Any other name gets a copy of it, overwriting
        // a copy left by an earlier case.
        if (path != input) {
            fs::copy_file(input, path, fs::copy_options::overwrite_existing);
        }
        settings.InsertBefore = c.insert_before;
        settings.AppendAfter = c.append_after;
        settings.DoNotOverwrite = c.do_not_overwrite;

        SecureDocumentResult result;
        ASSERT_TRUE(Secure(path, result)) << result.Message;
        EXPECT_EQ(result.OutputPath, out + "/" + c.expected);
        // With AppendPasswords false, each call's log is expected to hold only that call's record.
        const auto log = ReadCsvLog(settings.PasswordFile);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].path, result.OutputPath);
        // MuPdfText yields a value only when the document opens. The logged open password must
        // open the copy.
        EXPECT_TRUE(MuPdfText(result.OutputPath, log[0].open));
        // Existing files under other names must keep their "old" bytes; only the chosen name may
        // be written.
        for (const std::string& name : c.existing) {
            if (out + "/" + name != result.OutputPath) {
                EXPECT_EQ(ReadFileBytes(out + "/" + name), "old") << name;
            }
        }
        // A replaced file leaves the count unchanged; otherwise one file is added. For example,
        // "replaced without DoNotOverwrite" starts with 1 file and expects 1.
        const bool replaced = std::count(c.existing.begin(), c.existing.end(), c.expected) > 0;
        EXPECT_EQ(OutputFiles().size(), c.existing.size() + (replaced ? 0 : 1));
    }
}

TEST_F(SecureDocumentTest, DocumentAndLogGetThePasswordsAsTheyReachTheDocument) {
    // A 128-character password cycling a to z, exactly the length the failure test names as the
    // most readers take.
    const std::string long_password = [] {
        std::string p;
        for (int i = 0; i < 128; ++i) {
            p += static_cast<char>('a' + i % 26);
        }
        return p;
    }();
    struct Case {
        const char* name;
        std::function<void(JobSettings&)> setup;
        std::string open; // as logged and as the document takes it
        std::string perm;
        bool encrypted;
    };
    const Case cases[] = {
        {"permissions password trimmed",
         [](JobSettings& s) {
             // The surrounding spaces must be trimmed before the password reaches the document and
             // the log. CanPrint false gives the permissions password a restriction to guard.
             s.HasOpenPassword = false;
             s.HasPermissionPassword = true;
             s.Security.PermPassword = "  perm pw  ";
             s.Security.CanPrint = false;
         },
         "", "perm pw", true},
        {"AllowAll without passwords is saved unchanged",
         [](JobSettings& s) {
             // AllowAll with no passwords at all: the case expects a copy saved without encryption
             // and a record with both passwords empty.
             s.HasOpenPassword = false;
             s.HasPermissionPassword = true;
             s.Security.PermPassword = "";
             s.Security.AllowAll = true;
         },
         "", "", false},
        {"filename table replaces a generated open password",
         [](JobSettings& s) {
             // The filename table is used in place of the generator's open password. The
             // lower-case key still matches Report.pdf, as the expected "from-table" shows.
             s.Method = AutoGenerate;
             s.Security.UseFileMapping = true;
             s.Security.FileMapping = {{"report.pdf", "from-table"}};
         },
         "from-table", "", true},
        {"table password trimmed, 128 characters are taken",
         [&](JobSettings& s) {
             // 256-bit AES; the failure test shows a 129-character password refused, so this is
             // the longest accepted, kept after trimming its two spaces.
             s.Security.EncryptionMethod = AesWith256BitKey;
             s.Security.FileMapping = {{"report.pdf", " " + long_password + " "}};
         },
         long_password, "", true},
        // Nothing is applied, so the table's password is not the copy's: the record says so.
        {"AllowAll without passwords, filename table in place of the open password",
         [](JobSettings& s) {
             // With UseFileMapping also on, the matching entry's open-pw is expected to appear
             // neither in the copy nor in the record.
             s.HasOpenPassword = false;
             s.HasPermissionPassword = true;
             s.Security.PermPassword = "";
             s.Security.AllowAll = true;
             s.Security.UseFileMapping = true;
         },
         "", "", false},
    };
    // Taken once before all cases; the last check shows no case changed the input's bytes.
    const std::string before = ReadFileBytes(input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        // Each case's setup changes the settings, and the saved copy undoes it before the next
        // case.
        JobSettings saved = settings;
        c.setup(settings);
        SecureDocumentResult result;
        const bool ok = Secure(input, result);
        settings = saved;
        ASSERT_TRUE(ok) << result.Message;

        EXPECT_EQ(result.OutputPath, out + "/Report.pdf");
        EXPECT_EQ(result.OpenPassword, c.open);
        EXPECT_EQ(result.PermPassword, c.perm);
        // Reading PasswordFile after the restore is sound here, because no setup changes it.
        const auto log = ReadCsvLog(settings.PasswordFile);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].open, c.open);
        EXPECT_EQ(log[0].perm, c.perm);

        // pdfinfo takes passwords of at most 32 bytes; qpdf checks the longer one.
        if (c.open.size() <= 32) {
            // `-upw` gives pdfinfo the user password. Its "Encrypted:" line, padded as shown, says
            // whether the copy was saved encrypted.
            const auto info = PdfInfo(result.OutputPath, "-upw", c.open);
            ASSERT_EQ(info.status, 0) << info.err;
            EXPECT_TRUE(
                Contains(info.out, c.encrypted ? "Encrypted:       yes" : "Encrypted:       no"))
                << info.out;
        } else {
            // `qpdf --check` exits with status 0 only if the long password opens the copy and its
            // structure checks out.
            EXPECT_EQ(
                RunProcess({"qpdf", "--password=" + c.open, "--check", result.OutputPath}).status,
                0);
        }
        EXPECT_EQ(MuPdfText(result.OutputPath, c.open), input_text);
        // A copy with an open password must refuse the empty password.
        if (!c.open.empty()) {
            EXPECT_FALSE(MuPdfText(result.OutputPath, ""));
        }
        if (!c.perm.empty()) {
            // The trimmed password is the owner password; the untrimmed one with spaces is not.
            // This shows the trimmed form is the one the document holds.
            EXPECT_TRUE(Contains(QpdfEncryption(result.OutputPath, c.perm),
                                 "Supplied password is owner password"));
            EXPECT_FALSE(Contains(QpdfEncryption(result.OutputPath, "  " + c.perm + "  "),
                                  "Supplied password is owner password"));
        }
    }
    EXPECT_EQ(ReadFileBytes(input), before);
}

TEST_F(SecureDocumentTest, EachCipherOpensOnlyWithTheLoggedPasswords) {
    struct Case {
        int host_major;
        int method;
        const char* poppler_algorithm;
        const char* qpdf_revision;
    };
    // `poppler_algorithm` is a fragment of pdfinfo's Encrypted line. "AES)" keeps its closing
    // parenthesis so it cannot also match AES-256. `qpdf_revision` is the "R = n" line of qpdf's
    // report.
    const Case cases[] = {
        {10, Rc4With128BitKey, "algorithm:RC4", "R = 3"},
        {10, AesWith128BitKey, "algorithm:AES)", "R = 4"},
        {10, AesWith256BitKey, "algorithm:AES-256", "R = 6"},
        // The host's own choice is 256-bit AES, also on the legacy path of an old host.
        {10, DefaultEncryption, "algorithm:AES-256", "R = 6"},
        {8, AesWith256BitKey, "algorithm:AES-256", "R = 6"},
        {8, Rc4With128BitKey, "algorithm:AES-256", "R = 6"},
    };
    // These four permissions give the fixed "print:no copy:yes change:no addNotes:no" that every
    // cipher's pdfinfo line must show.
    settings.Method = AutoGenerate;
    settings.Security.CanPrint = false;
    settings.Security.CanEdit = false;
    settings.Security.CanEditNotes = false;
    settings.Security.CanCopy = true;
    const std::string before = ReadFileBytes(input);
    for (const Case& c : cases) {
        // Six ciphers times two permissions choices give twelve runs, each with a fresh output
        // folder.
        for (const bool with_perm : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "host " << c.host_major << " method " << c.method
                         << (with_perm ? " with" : " without") << " permissions password");
            fs::remove_all(out);
            // Only the major version is varied; 8 takes the legacy path where any requested cipher
            // is expected to come out as 256-bit AES.
            app.SetVersion({c.host_major, 0});
            settings.Security.EncryptionMethod = c.method;
            settings.HasPermissionPassword = with_perm;
            SecureDocumentResult result;
            ASSERT_TRUE(Secure(input, result)) << result.Message;
            const auto log = ReadCsvLog(settings.PasswordFile);
            ASSERT_EQ(log.size(), 1u);
            const std::string pdf = log[0].path;
            // AutoGenerate is expected to always yield an open password here. A permissions
            // password is logged only when one was asked for.
            ASSERT_FALSE(log[0].open.empty());
            EXPECT_EQ(log[0].perm.empty(), !with_perm);

            const auto info = PdfInfo(pdf, "-upw", log[0].open);
            ASSERT_EQ(info.status, 0) << info.err;
            EXPECT_TRUE(Contains(info.out, std::string("Encrypted:       yes (print:no copy:yes "
                                                       "change:no addNotes:no ") +
                                               c.poppler_algorithm))
                << info.out;
            EXPECT_TRUE(Contains(QpdfEncryption(pdf, log[0].open), c.qpdf_revision));
            EXPECT_EQ(MuPdfText(pdf, log[0].open), input_text);
            if (with_perm) {
                // `-opw` gives pdfinfo the owner password. MuPDF must also open the copy with the
                // permissions password alone.
                EXPECT_EQ(PdfInfo(pdf, "-opw", log[0].perm).status, 0);
                EXPECT_EQ(MuPdfText(pdf, log[0].perm), input_text);
            }
            // Neither the empty user nor the empty owner password opens it.
            EXPECT_NE(PdfInfo(pdf, "-upw", "").status, 0);
            EXPECT_NE(PdfInfo(pdf, "-opw", "").status, 0);
            EXPECT_FALSE(MuPdfText(pdf, ""));
        }
    }
    // None of the twelve runs may change the input's bytes.
    EXPECT_EQ(ReadFileBytes(input), before);
}

// A password outside ASCII is written as the cipher needs it, and where readers built on poppler
// will refuse it (the 128-bit ciphers store PDFDocEncoding), the document's warning says so.
TEST_F(SecureDocumentTest, NonAsciiPasswordOpensInBothReaders) {
    // A table password with letters outside ASCII, set as Report.pdf's entry for each case.
    const std::string password = "Zoë-Ørsted-42";
    const std::string warning_end =
        " in Acrobat and MuPDF but not in viewers built on poppler such as Evince and Okular; "
        "choose 256-bit AES.";
    // `with_perm` adds a non-ASCII permissions password. That is why the RC4 warning names both
    // passwords with "they open", while the AES-128 one names only the open password.
    struct Case {
        int method;
        bool with_perm;
        std::string warning; // empty: none
    } cases[] = {
        {AesWith128BitKey, false,
         "The open password of Report.pdf holds characters outside ASCII: with 128-bit AES it "
         "opens" +
             warning_end},
        {Rc4With128BitKey, true,
         "The open and permissions passwords of Report.pdf hold characters outside ASCII: with "
         "128-bit RC4 they open" +
             warning_end},
        {AesWith256BitKey, true, ""},
        {DefaultEncryption, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        fs::remove_all(out);
        settings.Security.FileMapping = ParseFileTable("Report.pdf, " + password);
        settings.Security.EncryptionMethod = c.method;
        settings.HasPermissionPassword = c.with_perm;
        // Both 256-bit cases also carry a non-ASCII permissions password and still expect no
        // warning.
        settings.Security.PermPassword = c.with_perm ? "Ñandú-perm" : "";
        SecureDocumentResult result;
        ASSERT_TRUE(Secure(input, result)) << result.Message;
        const auto log = ReadCsvLog(settings.PasswordFile);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].open, password);
        // Warnings are compared whole: either none or exactly the one expected text.
        EXPECT_EQ(result.Warnings, c.warning.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.warning});
        // poppler passes the 128-bit ciphers' passwords as raw bytes: the Latin-1 form there.
        const bool legacy = !c.warning.empty();
        const std::string for_poppler = legacy ? std::string("Zo\xEB-\xD8rsted-42") : password;
        EXPECT_EQ(PdfInfo(result.OutputPath, "-upw", for_poppler).status, 0);
        // The UTF-8 form must open the 256-bit copies in poppler and must fail for the 128-bit
        // ones. This shows those store a different byte form.
        EXPECT_EQ(PdfInfo(result.OutputPath, "-upw", password).status == 0, !legacy);
        // MuPDF takes the UTF-8 form for every cipher.
        EXPECT_EQ(MuPdfText(result.OutputPath, password), input_text);
    }
}

TEST_F(SecureDocumentTest, WithoutSaveFileTheLogRecordsTheBareFileName) {
    // No copy is saved. The record then names the bare file name, and the output folder stays
    // uncreated.
    settings.SaveFile = false;
    const std::string before = ReadFileBytes(input);
    SecureDocumentResult result;
    ASSERT_TRUE(Secure(input, result)) << result.Message;
    EXPECT_EQ(result.OutputPath, "Report.pdf");
    const auto log = ReadCsvLog(settings.PasswordFile);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "Report.pdf");
    EXPECT_EQ(log[0].open, "open-pw");
    EXPECT_FALSE(fs::exists(out));
    // The temporary folder must hold only the input and the log, so nothing is written beside the
    // input either.
    EXPECT_EQ(test::ListFolder(dir.path()),
              (std::vector<std::string>{"Report.pdf", "passwords.csv"}));
    EXPECT_EQ(ReadFileBytes(input), before);
}

TEST_F(SecureDocumentTest, NothingToSecureWritesNothing) {
    // With neither password asked for, securing still reports success. It gives no output path,
    // writes no bytes to the opened log and creates no output folder.
    settings.HasOpenPassword = false;
    settings.HasPermissionPassword = false;
    SecureDocumentResult result;
    ASSERT_TRUE(Secure(input, result));
    EXPECT_EQ(result.OutputPath, "");
    EXPECT_EQ(ReadFileBytes(settings.PasswordFile), "");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(SecureDocumentTest, FailuresLeaveNoOutputNoRecordAndTheInputAsItWas) {
    struct Case {
        const char* name;
        std::function<void(JobSettings&)> setup;
        std::string message;
        // Only the "security may not be changed" case gives its own fixture options; the others
        // write the default fixture.
        test::FixtureOptions fixture = {};
    };
    // The path the copy would have had, quoted in the output-folder failure message.
    const std::string out_path = out + "/Report.pdf";
    const Case cases[] = {
        {"file not in the table",
         [](JobSettings& s) { s.Security.FileMapping = ParseFileTable("Other.pdf, pw"); },
         "Error getting open password for Report.pdf (the file-name table has no entry for this "
         "name)."},
        {"generator cannot make a password",
         [](JobSettings& s) {
             s.Method = AutoGenerate;
             // Equal minimum and maximum of 3 make the generator fail, as the expected message
             // shows.
             s.Generator.MinLength = s.Generator.MaxLength = 3;
         },
         "Error getting open password for Report.pdf (no unique password of the set length is "
         "left)."},
        {"empty keyword table", [](JobSettings& s) { s.Method = KeywordTable; },
         "Error getting open password for Report.pdf (the keyword table is empty)."},
        {"keywords of different passwords",
         [](JobSettings& s) {
             s.Method = KeywordTable;
             // Both keywords occur on page 1 but map to different passwords; the message lists
             // them as Quarterly, then report.
             s.KeywordToPassword.AddKeyword(u"report", u"pw-1");
             s.KeywordToPassword.AddKeyword(u"Quarterly", u"pw-2");
         },
         "Error getting open password for Report.pdf (page 1 holds the keywords Quarterly and "
         "report of different passwords)."},
        {"no match in the text",
         [](JobSettings& s) {
             s.Method = TextSearch;
             s.Security.SearchRegex = "NoSuchText(\\d+)";
         },
         "Error getting open password for Report.pdf (no match on page 1)."},
        {"RC4 cannot encode the password",
         [](JobSettings& s) {
             s.Security.EncryptionMethod = Rc4With128BitKey;
             // Characters RC4's byte form cannot hold. Securing must stop before anything is saved
             // or recorded.
             s.Security.FileMapping = {{"report.pdf", "密码"}};
         },
         "Error applying security settings for Report.pdf (its open password holds characters "
         "that 128-bit RC4 security cannot encode; choose 256-bit AES)."},
        {"AES-128 cannot encode the permissions password",
         [](JobSettings& s) {
             s.Security.EncryptionMethod = AesWith128BitKey;
             s.HasPermissionPassword = true;
             s.Security.PermPassword = "許可";
         },
         "Error applying security settings for Report.pdf (its permissions password holds "
         "characters that 128-bit AES security cannot encode; choose 256-bit AES)."},
        {"a table password longer than readers take",
         [](JobSettings& s) {
             s.Security.EncryptionMethod = AesWith256BitKey;
             // One character over the 128 that readers take.
             s.Security.FileMapping = {{"report.pdf", std::string(129, 'p')}};
         },
         "Error applying security settings for Report.pdf (its open password has 129 characters; "
         "PDF readers take at most 128)."},
        {"a permissions password longer than readers take",
         [](JobSettings& s) {
             s.HasPermissionPassword = true;
             // 100 + 30 = 130 characters, the count the message must report.
             s.Security.PermPassword = std::string(100, 'p') + std::string(30, 'q');
         },
         "Error applying security settings for Report.pdf (its permissions password has 130 "
         "characters; PDF readers take at most 128)."},
        {"AES-256 refuses a control character",
         [](JobSettings& s) {
             s.Security.EncryptionMethod = AesWith256BitKey;
             // The literal is split so that "b" is not read as part of the hex escape: "\x07b"
             // would be a single escape.
             s.Security.FileMapping = {{"report.pdf", "a\x07"
                                                      "b"}};
         },
         "Error applying security settings for Report.pdf (A password holds characters that "
         "256-bit AES security does not allow)."},
        {"restrictions but no password",
         [](JobSettings& s) {
             s.HasOpenPassword = false;
             s.HasPermissionPassword = true;
             // Only spaces, which trim to an empty password, while CanPrint false still asks for a
             // restriction.
             s.Security.PermPassword = "   ";
             s.Security.CanPrint = false;
         },
         "Error applying security settings for Report.pdf."},
        {"security may not be changed",
         [](JobSettings&) {},
         "The security settings do not allow password protecting Report.pdf.",
         {"", "owner", false}},
        {"output folder is a file",
         [&](JobSettings& s) { test::WriteFileBytes(s.OutputFolder, "a file"); },
         "Error saving output document as: " + out_path + " (Cannot create the folder " + out +
             ": Not a directory)"},
        {"record cannot be written, permissions password missing",
         [](JobSettings& s) {
             // /dev/full is a Linux device where writes fail with "No space left on device". With
             // the permissions password also missing, the expected message is the password error,
             // so that check comes before the record is written.
             s.PasswordFile = "/dev/full";
             s.HasPermissionPassword = true;
             s.Security.PermPassword = "";
         },
         "Error getting a permission access password for Report.pdf."},
        {"record cannot be written", [](JobSettings& s) { s.PasswordFile = "/dev/full"; },
         "Can't write the password record for Report.pdf (No space left on device)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        // The input is rewritten with one page and the case's fixture options. The next case then
        // starts from its own input, and `before` holds exactly these bytes.
        test::WriteTextPdf(input, {"Quarterly report"}, c.fixture);
        const std::string before = ReadFileBytes(input);
        JobSettings saved = settings;
        c.setup(settings);
        SecureDocumentResult result;
        const bool ok = Secure(input, result);
        // Kept before the restore, because the /dev/full cases change PasswordFile.
        const std::string log_file = settings.PasswordFile;
        settings = saved;

        EXPECT_FALSE(ok);
        EXPECT_EQ(result.Message, c.message);
        // The output folder may exist after a failure, but anything in it other than a folder
        // named Report.pdf fails the case. No file may be left.
        if (fs::is_directory(out)) {
            for (const std::string& name : test::ListFolder(out)) {
                EXPECT_TRUE(name == "Report.pdf" && fs::is_directory(out + "/" + name)) << name;
            }
        }
        // /dev/full cannot be read back as an empty log, so the record check is skipped there.
        if (log_file != "/dev/full") {
            EXPECT_EQ(ReadFileBytes(log_file), "");
        }
        EXPECT_EQ(ReadFileBytes(input), before);
    }
}

// The filename table as documents arrive: a decomposed name finds its composed entry, and a name
// whose key entries of different passwords share gets none of them, whether the table is the
// method or replaces another method's password.
TEST_F(SecureDocumentTest, FileTableNamesAsDocumentsArrive) {
    // The colon and underscore entries for q1 give different passwords, while the two r1 entries
    // give the same one. The last entry is written in composed form.
    const FileMappingTable table = ParseFileTable("q1:a.pdf, colon-pw\nq1_a.pdf, underscore-pw\n"
                                                  "r1:a.pdf, same-pw\nr1_a.pdf, same-pw\n"
                                                  "Payslip_J\u00FCrgen.pdf, nfc-pw\n");
    // Both q1 entries are named in the message expected for every name that matches them.
    const std::string shared_key = "the file-name table's entries \"q1:a.pdf\" and \"q1_a.pdf\" "
                                   "all match this name but give different passwords";
    struct Case {
        const char* name;
        std::string file;
        int method;
        std::string message; // empty when secured
        std::string logged_open;
    } cases[] = {
        {"decomposed name", "Payslip_Ju\u0308rgen.pdf", FilenameTable, "", "nfc-pw"},
        {"decomposed name, table replaces", "Payslip_Ju\u0308rgen.pdf", AutoGenerate, "", "nfc-pw"},
        {"key of one password", "r1|a.pdf", FilenameTable, "", "same-pw"},
        {"key of one password, table replaces", "r1:a.pdf", AutoGenerate, "", "same-pw"},
        {"key of different passwords", "q1|a.pdf", FilenameTable,
         "Error getting open password for q1|a.pdf (" + shared_key + ").", ""},
        {"the entry's own name", "q1:a.pdf", FilenameTable,
         "Error getting open password for q1:a.pdf (" + shared_key + ").", ""},
        {"key of different passwords, table replaces", "q1_a.pdf", AutoGenerate,
         "Error getting open password for q1_a.pdf (" + shared_key + ").", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        const std::string path = dir.file(c.file);
        test::WriteTextPdf(path, {"Payslip"});
        settings.Method = c.method;
        // UseFileMapping is on only when another method is chosen, so the table then replaces that
        // method's password.
        settings.Security.UseFileMapping = c.method != FilenameTable;
        settings.Security.FileMapping = table;
        SecureDocumentResult result;
        const bool ok = Secure(path, result);
        EXPECT_EQ(result.Message, c.message);
        const auto log = ReadCsvLog(settings.PasswordFile);
        // On success, the logged password must open the copy and the empty password must not.
        if (c.message.empty()) {
            EXPECT_TRUE(ok);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].open, c.logged_open);
            EXPECT_EQ(PdfInfo(result.OutputPath, "-upw", c.logged_open).status, 0);
            EXPECT_NE(PdfInfo(result.OutputPath, "-upw", "").status, 0);
        } else {
            // On failure there must be no record, and the output folder must be missing or empty.
            EXPECT_FALSE(ok);
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(!fs::exists(out) || test::ListFolder(out).empty());
        }
    }
}

// Neither the input (the output folder is the input folder, maybe through a link) nor a folder
// that has the output's name is ever in the way: the copy gets the next numbered name, with or
// without DoNotOverwrite.
TEST_F(SecureDocumentTest, InputOrFolderInTheWayGivesTheNextName) {
    const std::string linked = dir.file("linked");
    // A link to the temporary folder itself, so output through it lands in the input's folder
    // under another path.
    fs::create_directory_symlink(dir.path(), linked);
    struct Case {
        const char* name;
        std::string output_folder;
        bool folder_in_the_way;
    };
    const Case cases[] = {
        {"output folder is the input folder", dir.path(), false},
        {"the input folder through a link", linked, false},
        {"a folder has the output's name", out, true},
    };
    const std::string before = ReadFileBytes(input);
    for (const Case& c : cases) {
        for (const bool do_not_overwrite : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, DoNotOverwrite {}", c.name, do_not_overwrite));
            // Each run removes the output folder, any Report_1.pdf left in the input folder, and
            // the log. Runs then share no state.
            fs::remove_all(out);
            fs::remove(dir.file("Report_1.pdf"));
            fs::remove(settings.PasswordFile); // each case starts a log of its own
            if (c.folder_in_the_way) {
                // A non-empty folder named Report.pdf stands where the copy would go.
                fs::create_directories(out + "/Report.pdf/x");
            }
            settings.OutputFolder = c.output_folder;
            settings.DoNotOverwrite = do_not_overwrite;
            SecureDocumentResult result;
            ASSERT_TRUE(Secure(input, result)) << result.Message;
            // Every case, with or without DoNotOverwrite, expects the first numbered name,
            // Report_1.pdf.
            EXPECT_EQ(result.OutputPath, c.output_folder + "/Report_1.pdf");
            EXPECT_EQ(ReadFileBytes(input), before);
            const auto log = ReadCsvLog(settings.PasswordFile);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].path, result.OutputPath);
            EXPECT_EQ(log[0].open, "open-pw");
            EXPECT_EQ(MuPdfText(result.OutputPath, "open-pw"), input_text);
            EXPECT_FALSE(MuPdfText(result.OutputPath, ""));
            // Nothing else is left (no temporary copy either).
            EXPECT_EQ(test::ListFolder(c.output_folder),
                      c.folder_in_the_way ? (std::vector<std::string>{"Report.pdf", "Report_1.pdf"})
                                          : (std::vector<std::string>{"Report.pdf", "Report_1.pdf",
                                                                      "linked", "passwords.csv"}));
        }
    }
}

// The warnings that go with a document: what the engines repaired, whatever the outcome, and
// what securing changed, only for a copy that was saved (encrypted, for PDF/A).
TEST_F(SecureDocumentTest, WarningsSayWhatWasRepairedAndWhatSecuringChanged) {
    const std::string repaired =
        "Report.pdf is damaged and was repaired while it was read; the PDF library reported: "
        "file is damaged";
    const std::string text_problems =
        "Problems were met while reading the text of Report.pdf (the text engine reported: ";
    const std::string signed_warning =
        "Report.pdf is digitally signed: its signature is not valid in the secured copy, because "
        "securing saves the document anew. Sign the secured copy again if it needs a valid "
        "signature.";
    const std::string pdfa_warning =
        "Report.pdf is a PDF/A document: the secured copy is encrypted and so no longer conforms "
        "to PDF/A, which does not allow encryption.";
    test::FixtureOptions broken, signature, pdfa, both;
    // The chained assignment sets one option in each of three fixtures: a broken cross-reference,
    // a signature and PDF/A. `both` combines signature and PDF/A.
    broken.broken_xref = signature.signature = pdfa.pdfa = true;
    both.signature = both.pdfa = true;
    // A regex matching the text on page one makes the password come from the text, so the text
    // engine reads the document.
    const auto text_search = [](JobSettings& s) {
        s.Method = TextSearch;
        s.Security.SearchRegex = "Quarterly";
    };
    struct Case {
        const char* name;
        test::FixtureOptions fixture;
        std::function<void(JobSettings&)> setup; // may be empty
        bool secured;
        std::vector<std::string> warnings; // a text without a final "." is the start of one
    };
    const Case cases[] = {
        {"clean", {}, {}, true, {}},
        {"signed", signature, {}, true, {signed_warning}},
        {"PDF/A", pdfa, {}, true, {pdfa_warning}},
        {"signed PDF/A", both, {}, true, {signed_warning, pdfa_warning}},
        {"signed PDF/A, nothing saved", both, [](JobSettings& s) { s.SaveFile = false; }, true, {}},
        {"PDF/A saved without encryption",
         pdfa,
         [](JobSettings& s) {
             s.HasOpenPassword = false;
             s.HasPermissionPassword = true;
             s.Security.AllowAll = true;
         },
         true,
         {}},
        {"damaged", broken, {}, true, {repaired}},
        {"damaged, its text read", broken, text_search, true, {repaired, text_problems}},
        {"damaged, no password in its text",
         broken,
         [](JobSettings& s) {
             s.Method = TextSearch;
             s.Security.SearchRegex = "NoSuchText";
         },
         false,
         {repaired, text_problems}},
        {"clean, its text read", {}, text_search, true, {}},
    };
    // Each case starts from this copy instead of restoring, because setups are optional and the
    // settings must not carry over.
    const JobSettings defaults = settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = defaults;
        if (c.setup) {
            c.setup(settings);
        }
        fs::remove_all(out);
        // The input is rewritten per case with that case's fixture, giving the damage, signature
        // or PDF/A the warnings must report.
        test::WriteTextPdf(input, {"Quarterly report\nPage one", "Page two"}, c.fixture);
        SecureDocumentResult result;
        // EXPECT, not ASSERT, so the warnings are still checked when securing fails. An example is
        // the damaged file with no password in its text.
        EXPECT_EQ(Secure(input, result), c.secured) << result.Message;
        // On a count mismatch, the first warning received is printed to show what came instead.
        ASSERT_EQ(result.Warnings.size(), c.warnings.size())
            << (result.Warnings.empty() ? "" : result.Warnings.front());
        for (size_t i = 0; i < c.warnings.size(); ++i) {
            // A full text ends with "."; anything else is a prefix. `rfind(..., 0) == 0` matches
            // only at the start, and the whole warning must still end with ".".
            if (c.warnings[i].back() == '.') {
                EXPECT_EQ(result.Warnings[i], c.warnings[i]);
            } else {
                EXPECT_EQ(result.Warnings[i].rfind(c.warnings[i], 0), 0u) << result.Warnings[i];
                EXPECT_EQ(result.Warnings[i].back(), '.') << result.Warnings[i];
            }
        }
    }
}

} // namespace
} // namespace tessaril
