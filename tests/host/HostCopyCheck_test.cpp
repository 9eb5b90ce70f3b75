// SPDX-License-Identifier: AGPL-3.0-or-later
// The checks of secured copies: what each password gives in the reading engine, and the cipher and
// permissions qpdf reads, for copies secured by HostDocument with every cipher; damaged and
// unreadable files are errors with their code.

#include "host/HostCopyCheck.h"

#include "host/HostDocument.h"
#include "host/HostError.h"
#include "host/HostPdfEngine.h"
#include "support/ExpectHostError.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
