// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The independent readers that check what the program wrote: MuPDF's mutool and poppler's
// pdfinfo, run as child processes.

#include "support/TestSupport.h"

#include <optional>
#include <string>

namespace tessaril::test {

// pdfinfo with one password flag ("-upw" or "-opw"); the process result. poppler hands RC4 and
// AES-128 files the password's bytes as given, so a non-ASCII password must be passed there in
// its PDFDocEncoding (Latin-1) form.
ProcessResult PdfInfo(const std::string& pdf, const std::string& flag, const std::string& password);

// MuPDF's text of every page of `pdf` opened with `password` (UTF-8), or nullopt when it does
// not open with it.
std::optional<std::string> MuPdfText(const std::string& pdf, const std::string& password);

} // namespace tessaril::test
