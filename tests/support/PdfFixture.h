// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The project's PDF fixture generator: small PDFs with text at known positions, written with
// qpdf. Tests, examples and benchmarks make every PDF they need with it.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::test {

// One run of text drawn with a standard font (Helvetica, WinAnsiEncoding) unless `embedded`.
struct FixtureText {
    double x = 72; // baseline start, in the page's unrotated user space (points)
    double y = 720;
    double size = 12;      // font size in points
    std::string text;      // UTF-8; characters outside WinAnsi need `embedded`
    bool embedded = false; // draw with an embedded TrueType font (DejaVu Sans) for non-Latin text
};

struct FixturePage {
    double width = 612; // media box is [0 0 width height]
    double height = 792;
    int rotate = 0;                                // /Rotate: 0, 90, 180 or 270
    std::optional<std::array<double, 4>> crop_box; // llx, lly, urx, ury
    std::vector<FixtureText> texts;
};

// Encryption is AES-256 (R6) with full printing and copying allowed. The passwords are written as
// given: an empty owner password stays empty (so the empty password opens the file with owner
// rights), which is how a test makes an input whose security may be changed by anyone.
struct FixtureOptions {
    std::string user_password; // when either password is set the file is encrypted (AES-256)
    std::string owner_password;
    bool allow_modify = true; // with encryption: false forbids assembling, forms, notes, changes
    bool compress_streams = true; // false leaves content streams readable in the file
    // A form with one signature field whose value is a signature dictionary (a placeholder
    // signature: nothing verifies it, but a reader sees a signed document).
    bool signature = false;
    // XMP metadata that claims PDF/A-1b (pdfaid:part 1, pdfaid:conformance B).
    bool pdfa = false;
    // The startxref offset points into the header, so that readers must rebuild the
    // cross-reference table from the objects (every object stays intact).
    bool broken_xref = false;
};

// Writes `pages` to `path`. Text outside WinAnsi without `embedded` is refused. Throws
// std::runtime_error on failure (qpdf errors included).
void WritePdf(const std::string& path, const std::vector<FixturePage>& pages,
              const FixtureOptions& options = {});

// One Letter page per entry, each entry's lines drawn top-down from (72, 720), 12 pt, 14 pt apart.
void WriteTextPdf(const std::string& path, const std::vector<std::string>& page_texts,
                  const FixtureOptions& options = {});

} // namespace tessaril::test
