// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run --report on inputs that securing changes or that the PDF engines must repair: a
// damaged file (repaired by both engines), a signed document and a PDF/A document are secured
// as asked, and each warning reaches the terminal and the processing log, right after the line
// of its document; a clean document gets none. Every secured copy opens with its logged password
// in MuPDF and poppler.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace tessaril {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(Warnings, DamagedSignedAndPdfADocumentsAreSecuredAndWarned) {
    NEED_TOOLS("mutool", "pdfinfo", "qpdf");
    test::TempDir dir;
    fs::create_directories(dir.file("in"));
    test::FixtureOptions damaged, signature, pdfa;
    damaged.broken_xref = signature.signature = pdfa.pdfa = true;
    // The password is the text "PW" and digits on the first page: MuPDF reads every document.
    const std::map<std::string, std::pair<test::FixtureOptions, std::string>> inputs{
        {"clean.pdf", {{}, "PW1001"}},
        {"damaged.pdf", {damaged, "PW1002"}},
        {"signed.pdf", {signature, "PW1003"}},
        {"pdfa.pdf", {pdfa, "PW1004"}},
    };
    for (const auto& [name, input] : inputs) {
        test::WriteTextPdf(dir.file("in/" + name), {"Document " + name + "\n" + input.second},
                           input.first);
    }

    JobSettings job;
    job.Method = TextSearch;
    job.HasOpenPassword = true;
    job.HasPermissionPassword = false;
    job.Security.EncryptionMethod = AesWith256BitKey;
    job.Security.SearchRegex = "PW\\d+";
    job.Security.FirstPageToSearch = 0;
    job.Security.LastPageToSearch = -1;
    job.OutputFolder = dir.file("out");
    job.PasswordFile = dir.file("out/Passwords.csv");
    ASSERT_TRUE(SaveSettingsFile(job, dir.file("job.tessaril")));

    test::ProcessOptions options;
    options.env = {{"HOME", dir.path()}, {"XDG_CONFIG_HOME", dir.file(".config")}};
    options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                         "TESSARIL_LOG_FILE"};
    const test::ProcessResult r =
        test::RunProcess({test::BuiltProgram("tessaril"), "run", "--settings",
                          dir.file("job.tessaril"), "--input-folder", dir.file("in"), "--report"},
                         options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The terminal: one line per warning, nothing else on standard error.
    const std::map<std::string, std::vector<std::string>> expected{
        {"damaged.pdf",
         {"damaged.pdf is damaged and was repaired while it was read; the PDF library reported: "
          "file is damaged",
          "Problems were met while reading the text of damaged.pdf (the text engine reported: "}},
        {"signed.pdf",
         {"signed.pdf is digitally signed: its signature is not valid in the secured copy, "
          "because securing saves the document anew. Sign the secured copy again if it needs a "
          "valid signature."}},
        {"pdfa.pdf",
         {"pdfa.pdf is a PDF/A document: the secured copy is encrypted and so no longer conforms "
          "to PDF/A, which does not allow encryption."}},
    };
    std::vector<std::string> printed;
    for (const std::string& line : Lines(r.err, "\n")) {
        ASSERT_TRUE(StartsWith(line, "Warning: ")) << line;
        printed.push_back(line.substr(9));
    }

    // The processing log: each document's warnings right after its "secured" line, and the same
    // texts as on the terminal, in the same order.
    const auto log = Lines(test::ReadFileBytes(dir.file("out/TessarilProcessingLog.txt")), "\r\n");
    std::vector<std::string> logged;
    std::map<std::string, std::vector<std::string>> by_document;
    std::string document;
    for (const std::string& line : log) {
        const std::string text = line.substr(line.find(": ") + 2);
        if (StartsWith(text, "\tInput document secured : ")) {
            document = fs::path(text.substr(26, text.find(" (saved as") - 26)).filename();
        } else if (StartsWith(text, "\tWarning : ")) {
            ASSERT_FALSE(document.empty()) << line;
            logged.push_back(text.substr(11));
            by_document[document].push_back(logged.back());
        } else {
            document.clear();
        }
    }
    EXPECT_EQ(logged, printed);
    EXPECT_EQ(by_document.count("clean.pdf"), 0u) << "a clean document gets no warning";
    ASSERT_EQ(by_document.size(), expected.size());
    for (const auto& [name, starts] : expected) {
        SCOPED_TRACE(name);
        const auto& warnings = by_document[name];
        ASSERT_EQ(warnings.size(), starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            if (starts[i].back() == '.') {
                EXPECT_EQ(warnings[i], starts[i]);
            } else {
                EXPECT_TRUE(StartsWith(warnings[i], starts[i])) << warnings[i];
                EXPECT_TRUE(warnings[i].back() == '.') << warnings[i];
            }
        }
    }

    // Every document was secured with the password found in its text.
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        const std::string output = dir.file("out/" + name);
        const auto text = test::MuPdfText(output, input.second);
        ASSERT_TRUE(text.has_value()) << "MuPDF opens it with its password";
        EXPECT_NE(text->find("Document " + name), std::string::npos) << *text;
        const test::ProcessResult info = test::PdfInfo(output, "-upw", input.second);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("AES-256"), std::string::npos) << info.out;
        EXPECT_NE(test::RunProcess({"pdfinfo", output}).status, 0) << "opens without a password";
    }
    const std::string records = test::ReadFileBytes(dir.file("out/Passwords.csv"));
    for (const auto& [name, input] : inputs) {
        EXPECT_NE(records.find("," + dir.file("out/" + name) + ",\"" + input.second + "\","),
                  std::string::npos)
            << records;
    }

    // Without --report the terminal says the same.
    fs::remove_all(dir.file("out"));
    const test::ProcessResult plain =
        test::RunProcess({test::BuiltProgram("tessaril"), "run", "--settings",
                          dir.file("job.tessaril"), "--input-folder", dir.file("in")},
                         options);
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.err, r.err);
    EXPECT_FALSE(fs::exists(dir.file("out/TessarilProcessingLog.txt")));
}

} // namespace
} // namespace tessaril
