// SPDX-License-Identifier: AGPL-3.0-or-later
#include "search/TextPatternLibrary.h"

namespace tessaril {

namespace {

// Each row pairs the text shown to the user with its pattern. The last-4-digit patterns keep what
// precedes the digits out of the match, by a look-behind or by \K after the masked part, so the
// match is only the four digits. \p{Pd} accepts any dash character, and the look-arounds of the
// date patterns keep a longer run of digits or separators from matching in part.
constexpr TextPattern kLibrary[] = {
    {"Last 4 digits of the Social Security Number (SSN): 123-45-6789",
     "(?<=\\b\\d{3}\\p{Pd}\\d{2}\\p{Pd})\\d{4}\\b"},
    {"Last 4 digits of the SSN without numbers: ***-**-6789",
     "(?<=^|\\s)[*]{3}\\p{Pd}[*]{2}\\p{Pd}\\K\\d{4}\\b"},
    {"Last 4 digits of the SSN without numbers: *****6789", "(?<=^|\\s)[*]{5}\\K\\d{4}\\b"},
    {"Last 4 digits of the SSN without numbers: XXX-XX-6789",
     "(?<=\\b[X]{3}\\p{Pd}[X]{2}\\p{Pd})\\d{4}\\b"},
    {"Last 4 digits of the SSN without numbers: XXXXX6789", "(?<=\\b[X]{5})\\d{4}\\b"},
    {"Last 4 digits of the Employer Identification Number (EIN): 12-3456789",
     "(?<=\\b\\d{2}\\p{Pd}\\d{3})\\d{4}\\b"},
    {"Last 4 digits of Visa/MC credit card number: 1234-5678-9123-4567",
     "(?<=\\b(\\d{4}\\p{Pd}){3})\\d{4}\\b"},
    {"Last 4 digits of Visa/MC credit card number: XXXX-XXXX-XXXX-4567",
     "(?<=\\b([X]{4}\\p{Pd}){3})\\d{4}\\b"},
    {"Last 4 digits of Visa/MC credit card number: XXXXXXXXXXXX4567", "(?<=\\b[X]{12})\\d{4}\\b"},
    {"Last 4 digits of Visa/MC credit card number: ************4567",
     "(?<=^|\\s)[*]{12}\\K\\d{4}\\b"},
    {"Last 4 digits of 16 digit number: 1234567891234567", "(?<=\\b\\d{12})\\d{4}\\b"},
    // Whole values: a date of birth or an account number as it is printed on the document.
    {"Date of birth (day.month.year): 17.03.1985",
     "(?<![\\d.])(?:0?[1-9]|[12]\\d|3[01])[.](?:0?[1-9]|1[0-2])[.](?:19|20)\\d{2}(?![.]?\\d)"},
    {"Date of birth (day/month/year): 17/03/1985",
     "(?<![\\d/])(?:0?[1-9]|[12]\\d|3[01])/(?:0?[1-9]|1[0-2])/(?:19|20)\\d{2}(?!/?\\d)"},
    {"Date (year-month-day): 1985-03-17",
     "(?<![\\d\\p{Pd}])(?:19|20)\\d{2}\\p{Pd}(?:0[1-9]|1[0-2])\\p{Pd}(?:0[1-9]|[12]\\d|3[01])"
     "(?!\\p{Pd}?\\d)"},
    {"International Bank Account Number (IBAN): DE89 3704 0044 0532 0130 00",
     "\\b[A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4}){2,7}(?: ?[A-Z0-9]{1,3})?\\b"},
};

} // namespace

// A view over the static table, valid for the whole run of the program.
std::span<const TextPattern> TextPatternLibrary() {
    return kLibrary;
}

// The description must equal a row's exactly, case included. The first such row wins, and its
// pattern is returned as an owned string.
std::optional<std::string> FindLibraryPattern(std::string_view description) {
    for (const TextPattern& row : kLibrary) {
        if (row.description == description) {
            return std::string(row.pattern);
        }
    }
    return std::nullopt;
}

} // namespace tessaril
