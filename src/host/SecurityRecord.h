// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The "Standard" security record that securing a document fills and hands to its HostDocument.

#include <cstdint>
#include <string>

namespace tessaril {

// Plain data; the host reads it when the document is saved.
//
// Cipher chosen from `revision` (with `key_length` 16 or 32):
//   3 -> RC4 128-bit (R3), 4 -> AES 128-bit (R4), 5 -> AES 256-bit (written as R6);
//   0 (not filled: the host chooses) or anything else -> AES 256-bit (R6), the one form whose
//   passwords every reader takes as typed.
// `cipher` and `handler_version` are kept for the record (2/3, 6/4, 7/5); the host does not need
// them beyond `revision`.
struct SecurityRecord {
    bool has_open_password = false;       // the document gets an open (user) password
    std::string open_password;            // UTF-8, at most 255 characters
    bool has_permission_password = false; // the document gets a permissions (owner) password
    std::string permission_password;      // UTF-8, at most 255 characters
    // Permission mask as computed from the security settings: 0x04 print (0x800 with it: full
    // quality, else low resolution), 0x08 modify, 0x10 copy, 0x20 annotate, 0x100 fill forms,
    // 0x200 accessibility, 0x400 assemble. Other bits have no standard meaning and are ignored.
    std::uint32_t permissions = 0;
    int key_length = 16; // bytes
    int revision = 0;    // 0 when not filled (the host chooses the cipher)
    int cipher = 0;      // 0 when not filled
    int handler_version = 0;
};

// How a password fares with the 128-bit ciphers (RC4 and AES), which store it in PDFDocEncoding
// as the PDF standard says. Readers built on poppler, and qpdf's library, take the typed UTF-8
// bytes instead, so only a password in ASCII opens the same way in every reader.
enum class LegacyPasswordForm {
    Ascii,          // opens in every reader
    PdfDocEncoding, // opens in Acrobat and MuPDF, not in readers that take the UTF-8 bytes
    NotEncodable,   // PDFDocEncoding has no form of it: 128-bit security cannot use it
};

// The form `utf8` takes with the 128-bit ciphers. Does not throw (but bad_alloc).
LegacyPasswordForm ClassifyLegacyPassword(const std::string& utf8);

} // namespace tessaril
