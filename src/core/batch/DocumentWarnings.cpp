// SPDX-License-Identifier: AGPL-3.0-or-later
#include "DocumentWarnings.h"

#include "host/HostDocument.h"
#include "util/StringUtil.h"
#include "util/TextConv.h"

#include <fmt/format.h>

namespace tessaril {

namespace {

// The messages, each with the document's name first and the engine's texts second.
constexpr const char* kRepairedMessage =
    "{} is damaged and was repaired while it was read; the PDF library reported: {}.";
constexpr const char* kTextMessage =
    "Problems were met while reading the text of {} (the text engine reported: {}); a password "
    "or keyword in the affected part may have been missed.";
constexpr const char* kSignedMessage =
    "{} is digitally signed: its signature is not valid in the secured copy, because securing "
    "saves the document anew. Sign the secured copy again if it needs a valid signature.";
constexpr const char* kPdfAMessage =
    "{} is a PDF/A document: the secured copy is encrypted and so no longer conforms to PDF/A, "
    "which does not allow encryption.";

// Engine texts shown per message; the rest are counted.
constexpr std::size_t kShownTexts = 3;
// The length an engine text is cut to.
constexpr std::size_t kTextLimit = 200;

// One engine text made fit for a log line (see SummarizeEngineWarnings).
std::string CleanEngineText(std::string_view text) {
    // The text is made valid UTF-8 first, so the cut below only has to avoid splitting a
    // character. Control bytes and DEL become spaces, which keeps a multi-line engine text on one
    // log line.
    std::string line = ValidUtf8(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    std::string_view trimmed = Trim(line);
    // Trailing dots and spaces are dropped because the message templates put their own full stop
    // or closing parenthesis after the text.
    while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) {
        trimmed.remove_suffix(1);
    }
    std::string out(trimmed);
    // Over 200 bytes, the cut steps back past UTF-8 continuation bytes. If byte 200 is the second
    // byte of a two-byte character, the cut lands on its first byte at 199, the whole character is
    // dropped, and "..." is appended.
    if (out.size() > kTextLimit) {
        std::size_t cut = kTextLimit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.resize(cut);
        out += "...";
    }
    return out;
}

} // namespace

std::string SummarizeEngineWarnings(const HostWarnings& warnings) {
    std::string joined;
    std::size_t shown = 0;
    // At most three texts are shown, joined with "; ". Texts that clean down to nothing are
    // skipped and do not use up one of the three places.
    for (const std::string& text : warnings.texts) {
        if (shown == kShownTexts) {
            break;
        }
        const std::string clean = CleanEngineText(text);
        if (clean.empty()) {
            continue;
        }
        joined += (shown == 0 ? "" : "; ") + clean;
        ++shown;
    }
    // With no usable text the message still reads sensibly, for example "...reported: no
    // details.".
    if (shown == 0) {
        joined = "no details";
    }
    // `total` counts every warning the engine gave, so 5 warnings with 3 shown add " ... and 2
    // more".
    if (warnings.total > shown) {
        joined += fmt::format(" ... and {} more", warnings.total - shown);
    }
    return joined;
}

std::vector<std::string> TakeDocumentWarnings(CAcrobatDoc& doc, bool saved) {
    std::vector<std::string> warnings;
    HostDocument* document = doc.Document();
    // Without an open host document there is nothing to ask, so no warnings come back.
    if (!document) {
        return warnings;
    }
    const std::string name = doc.GetFileName(true);
    // Asked first: reading the form and the metadata may meet damage of its own.
    const bool is_signed = saved && document->IsSigned();
    const bool is_pdfa = saved && document->HasNewSecurity() && document->ClaimsPdfA();

    // The warnings are listed in a fixed order: repair, then text, then signature, then PDF/A. The
    // repair and text warnings are reported whether or not the copy was saved.
    if (const HostWarnings repaired = doc.TakeRepairWarnings(); !repaired.Empty()) {
        warnings.push_back(
            fmt::format(fmt::runtime(kRepairedMessage), name, SummarizeEngineWarnings(repaired)));
    }
    if (const HostWarnings text = doc.TakeTextWarnings(); !text.Empty()) {
        warnings.push_back(
            fmt::format(fmt::runtime(kTextMessage), name, SummarizeEngineWarnings(text)));
    }
    if (is_signed) {
        warnings.push_back(fmt::format(fmt::runtime(kSignedMessage), name));
    }
    if (is_pdfa) {
        warnings.push_back(fmt::format(fmt::runtime(kPdfAMessage), name));
    }
    return warnings;
}

} // namespace tessaril
