// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/PdfReaders.h"

namespace tessaril::test {

ProcessResult PdfInfo(const std::string& pdf, const std::string& flag,
                      const std::string& password) {
    // The password follows its flag as a separate argument, so an empty password is still passed
    // as an empty argument.
    return RunProcess({"pdfinfo", flag, password, pdf});
}

std::optional<std::string> MuPdfText(const std::string& pdf, const std::string& password) {
    const auto r = RunProcess({"mutool", "draw", "-p", password, "-F", "txt", "-o", "-", pdf});
    // Any nonzero exit counts as not opening.
    if (r.status != 0) {
        return std::nullopt;
    }
    return r.out;
}

} // namespace tessaril::test
