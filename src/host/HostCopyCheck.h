// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Checks of a secured copy, to prove that the passwords logged for it open it: what each password
// gives in the reading engine (MuPDF, on the calling thread's engine), and the security that the
// file carries, read by qpdf with every object and stream of the file decoded.

#include "host/HostPdfEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaril {

// What one password gives on a document.
struct HostPasswordAccess {
    bool opens = false; // the document opens with it (as its open or permissions password)
    bool owner = false; // it is the permissions (owner) password: every right is granted
};

// What TryPasswords found.
struct HostPasswordTrial {
    std::vector<HostPasswordAccess> access; // one per password tried, in order
    bool encrypted = false;                 // the document has Standard security
    int page_count = 0;                     // pages read with the last password that opened it
};

// Opens the PDF at `path` on `engine` (borrowed; the calling thread's) and tries each of
// `passwords` in turn; the empty password opens a document without an open password. Then, with
// the last password that opened it, loads every page. A document without security opens with
// anything, as owner. Throws HostError: System when the file is missing, unreadable or not a
// regular file; Damaged when it is not a PDF or a page cannot be read; Password when none of the
// passwords opens it.
HostPasswordTrial TryPasswords(const std::string& path, const std::vector<std::string>& passwords,
                               HostPdfEngine& engine);

// The cipher of a document's Standard security.
enum class HostCipher { None, Rc4_40, Rc4_128, Aes128, Aes256, Other };

// The name of a cipher as the settings' encryption methods and messages say it ("RC4 128-bit").
// Does not throw.
const char* HostCipherName(HostCipher cipher) noexcept;

// The security a file carries.
struct HostCopySecurity {
    HostCipher cipher = HostCipher::None;
    // What the file grants without its permissions password, as SecurityRecord::permissions
    // bits (0x04 print, 0x800 full-quality print, 0x08 modify, 0x10 copy, 0x20 annotate, 0x100
    // fill forms, 0x200 accessibility, 0x400 assemble). All of them for a file without security.
    std::uint32_t permissions = 0;
};

// The permission bits that HostCopySecurity reports.
inline constexpr std::uint32_t kHostPermissionBits =
    0x04 | 0x08 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x800;

// What the logged passwords of a copy give, found by CheckCopyPasswords.
struct HostCopyCheck {
    HostCopySecurity security;  // the cipher and the permissions without the owner password
    bool open_opens = false;    // the open password (the empty one when there is none) opens it
    bool empty_refused = true;  // the empty password does not open it (with an open password)
    bool owner_granted = false; // the permissions password grants every right
    bool wrong_refused = true;  // a wrong password gives nothing
    // A password opens it only in the form that a converting reader (Acrobat, MuPDF) makes of
    // it (PDFDocEncoding, SASLprep), not as typed (its UTF-8 bytes), which is what poppler-based
    // viewers and qpdf's library try.
    bool converted_only = false;
};

// Checks the passwords logged for the PDF at `path` with engines other than the code that
// secured it: qpdf's library authenticates them and reads the file whole (every object and
// stream decoded, no repair needed), and for the older ciphers MuPDF (on `engine`, the calling
// thread's) tries a wrong, the empty and both logged passwords and loads every page. With
// 256-bit AES a password opens the file only when the hash of that very password is stored in
// it, so once qpdf has matched both logged passwords (the open one through the file key that it
// unwraps), the empty and a wrong password cannot open it; they are not tried there, as each try
// costs a deliberately slow hash. Each password is tried as typed first, then in the forms a
// converting reader gives it. Throws HostError: System when the file cannot be read, Damaged
// when any of it cannot be, Password when neither logged password opens it.
HostCopyCheck CheckCopyPasswords(const std::string& path, const std::string& open,
                                 const std::string& perms, HostPdfEngine& engine);

// Reads the PDF at `path` whole with `password` (qpdf): its cross-reference table must need no
// repair, and every object and every stream must decode. Throws HostError: Password when the
// password does not open it, Damaged when any of it cannot be read, System when the file cannot be
// read.
HostCopySecurity ReadCopySecurity(const std::string& path, const std::string& password);

} // namespace tessaril
