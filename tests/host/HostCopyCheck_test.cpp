// SPDX-License-Identifier: AGPL-3.0-or-later
// The checks of secured copies: what each password gives in the reading engine, and the cipher and
// permissions qpdf reads, for copies secured by HostDocument with every cipher; damaged and
// unreadable files are errors with their code.

#include "host/HostCopyCheck.h"

#include "SmallFile.h"
#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostPdfEngine.h"
#include "support/ExpectHostError.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace tessaril {
namespace {

class HostCopyCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = dir.file("input.pdf");
        test::WriteTextPdf(input, {"Page one", "Page two", "Page three"});
    }

    // `input` secured into `out` with `revision` (3, 4, 5), the passwords and `permissions`.
    void Secure(const std::string& out, int revision, const std::string& open,
                const std::string& perms, std::uint32_t permissions) {
        SecurityRecord record;
        record.has_open_password = !open.empty();
        record.open_password = open;
        record.has_permission_password = !perms.empty();
        record.permission_password = perms;
        record.permissions = permissions;
        record.revision = revision;
        record.key_length = revision == 5 ? 32 : 16;
        auto doc = HostDocument::Open(input);
        doc->SetSecurity(record);
        SaveParameters params;
        params.path = out;
        doc->Save(params);
    }

    test::TempDir dir;
    std::string input;
    HostPdfEngine engine;
};

// Each cipher: the wrong and the empty password give nothing, the open password opens without
// owner rights, the permissions password grants them; every page is read; qpdf names the cipher
// and the permissions that were set. A non-ASCII password works in both readers.
TEST_F(HostCopyCheckTest, PasswordsGiveWhatTheyShouldForEveryCipher) {
    struct Case {
        int revision;
        HostCipher cipher;
    } cases[] = {{3, HostCipher::Rc4_128}, {4, HostCipher::Aes128}, {5, HostCipher::Aes256}};
    const std::uint32_t permissions = 0x04 | 0x10 | 0x200; // print (low), copy, accessibility
    for (const Case& c : cases) {
        SCOPED_TRACE(HostCipherName(c.cipher));
        const std::string out = dir.file("out.pdf");
        Secure(out, c.revision, "open-pässword", "perms", permissions);
        const HostPasswordTrial trial =
            TryPasswords(out, {"wrong", "", "perms", "open-pässword"}, engine);
        EXPECT_TRUE(trial.encrypted);
        ASSERT_EQ(trial.access.size(), 4u);
        EXPECT_FALSE(trial.access[0].opens || trial.access[0].owner);
        EXPECT_FALSE(trial.access[1].opens || trial.access[1].owner);
        EXPECT_TRUE(trial.access[2].opens && trial.access[2].owner);
        EXPECT_TRUE(trial.access[3].opens);
        EXPECT_FALSE(trial.access[3].owner);
        EXPECT_EQ(trial.page_count, 3);
        for (const char* password : {"perms", "open-pässword"}) {
            const HostCopySecurity security = ReadCopySecurity(out, password);
            EXPECT_EQ(security.cipher, c.cipher);
            EXPECT_EQ(security.permissions, permissions);
        }
        EXPECT_HOST_ERROR(ReadCopySecurity(out, "wrong"), HostError::Code::Password,
                          "invalid password");
        EXPECT_HOST_ERROR(TryPasswords(out, {"wrong", ""}, engine), HostError::Code::Password,
                          "None of the passwords opens the document");
    }
}

// CheckCopyPasswords for every cipher: the logged passwords as they should be, a non-ASCII
// password (which the older ciphers store converted, so it opens only where the reader converts
// it), passwords logged the wrong way round, a copy without an open password, and an open
// password logged for a copy that has none. A password that opens nothing is an error.
TEST_F(HostCopyCheckTest, CheckCopyPasswordsTellsWhatEachLoggedPasswordGives) {
    struct Case {
        std::string label;
        std::string file_open, file_perms; // what the copy was secured with
        std::string open, perms;           // what the record says
        bool open_opens, owner_granted, converted_when_older;
        // The older ciphers also try the empty password (256-bit AES takes it as refused).
        bool empty_opens_when_older = false;
    } cases[] = {
        {"as secured", "Open-1", "Perms-1", "Open-1", "Perms-1", true, true, false},
        {"non-ASCII open", "open-p\xc3\xa4ssword", "Perms-1", "open-p\xc3\xa4ssword", "Perms-1",
         true, true, true},
        {"non-ASCII perms", "Open-1", "perms-\xc3\x9f", "Open-1", "perms-\xc3\x9f", true, true,
         true},
        {"swapped", "Open-1", "Perms-1", "Perms-1", "Open-1", true, false, false},
        {"no open password", "", "Perms-1", "", "Perms-1", true, true, false},
        {"open password not set", "", "Perms-1", "Open-1", "Perms-1", false, true, false, true},
    };
    struct Cipher {
        int revision;
        HostCipher cipher;
    } ciphers[] = {{3, HostCipher::Rc4_128}, {4, HostCipher::Aes128}, {5, HostCipher::Aes256}};
    for (const Cipher& k : ciphers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(HostCipherName(k.cipher)) + ", " + c.label);
            const std::string out = dir.file("checked.pdf");
            Secure(out, k.revision, c.file_open, c.file_perms, 0x04 | 0x200);
            const HostCopyCheck check = CheckCopyPasswords(out, c.open, c.perms, engine);
            EXPECT_EQ(check.security.cipher, k.cipher);
            EXPECT_EQ(check.security.permissions, 0x04u | 0x200u);
            EXPECT_EQ(check.open_opens, c.open_opens);
            EXPECT_EQ(check.owner_granted, c.owner_granted);
            EXPECT_EQ(check.converted_only, c.converted_when_older && k.revision < 5);
            EXPECT_EQ(check.empty_refused, !(c.empty_opens_when_older && k.revision < 5));
            EXPECT_TRUE(check.wrong_refused);
        }
        const std::string out = dir.file("checked.pdf");
        Secure(out, k.revision, "Open-1", "Perms-1", 0x04);
        EXPECT_HOST_ERROR(CheckCopyPasswords(out, "Open-2", "Perms-2", engine),
                          HostError::Code::Password, "None of the passwords opens the document");
    }
    const HostCopyCheck plain = CheckCopyPasswords(input, "Open-1", "Perms-1", engine);
    EXPECT_EQ(plain.security.cipher, HostCipher::None);
}

// A copy too large to be read whole is checked from the file on disk, with the same findings.
TEST_F(HostCopyCheckTest, CheckCopyPasswordsReadsALargeCopyFromDisk) {
    // Letters that do not repeat, so that the content streams stay large when compressed.
    std::minstd_rand random(7);
    std::vector<std::string> pages;
    for (int page = 0; page < 4; ++page) {
        std::string text;
        while (text.size() < kInMemoryLimit / 2) {
            text += static_cast<char>('a' + random() % 26);
            text += text.size() % 64 == 63 ? "\n" : "";
        }
        pages.push_back(std::move(text));
    }
    input = dir.file("large.pdf");
    test::WriteTextPdf(input, pages);
    const int revisions[] = {3, 5};
    for (const int revision : revisions) {
        SCOPED_TRACE(revision);
        const std::string out = dir.file("large-copy.pdf");
        Secure(out, revision, "open-p\xc3\xa4ssword", "Perms-1", 0x04 | 0x200);
        ASSERT_GT(test::ReadFileBytes(out).size(), kInMemoryLimit);
        const HostCopyCheck check =
            CheckCopyPasswords(out, "open-p\xc3\xa4ssword", "Perms-1", engine);
        EXPECT_EQ(check.security.permissions, 0x04u | 0x200u);
        EXPECT_TRUE(check.open_opens && check.owner_granted && check.empty_refused &&
                    check.wrong_refused);
        EXPECT_EQ(check.converted_only, revision < 5);
        EXPECT_HOST_ERROR(CheckCopyPasswords(out, "Open-2", "Perms-2", engine),
                          HostError::Code::Password, "None of the passwords opens the document");
    }
}

// A file without security opens with anything, as owner, and grants everything; damaged,
// missing and non-PDF files are errors with their code.
TEST_F(HostCopyCheckTest, PlainDamagedAndMissingFiles) {
    const HostPasswordTrial plain = TryPasswords(input, {"anything"}, engine);
    EXPECT_FALSE(plain.encrypted);
    EXPECT_TRUE(plain.access.at(0).opens && plain.access.at(0).owner);
    EXPECT_EQ(ReadCopySecurity(input, "").cipher, HostCipher::None);
    EXPECT_EQ(ReadCopySecurity(input, "").permissions, kHostPermissionBits);

    const std::string out = dir.file("damaged.pdf");
    Secure(out, 4, "open", "perms", 0);
    std::string bytes = test::ReadFileBytes(out);
    bytes.replace(bytes.size() / 3, bytes.size() / 3, bytes.size() / 3, '\0');
    test::WriteFileBytes(out, bytes);
    EXPECT_HOST_ERROR(ReadCopySecurity(out, "perms"), HostError::Code::Damaged, "damaged");

    test::WriteFileBytes(dir.file("text.pdf"), "not a PDF at all");
    EXPECT_HOST_ERROR(TryPasswords(dir.file("text.pdf"), {""}, engine), HostError::Code::Damaged,
                      "The file is not a PDF document or is damaged");
    EXPECT_HOST_ERROR(TryPasswords(dir.file("missing.pdf"), {""}, engine), HostError::Code::System,
                      "The file does not exist: " + dir.file("missing.pdf"));
    EXPECT_HOST_ERROR(ReadCopySecurity(dir.path(), ""), HostError::Code::System,
                      "Not a regular file: " + dir.path());
}

} // namespace
} // namespace tessaril
