// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The lines of a run report: what an unattended job says about its settings file, its input and
// its errors, as the run log and the terminal show them.

#include <string>
#include <string_view>

namespace tessaril {

// Labels of the run report. A report line is the label, one blank and the value (ReportLine);
// labels that end in a blank thus stand two blanks before their value.
inline constexpr std::string_view kReportLoadFailed = "Failed to load settings from: ";
inline constexpr std::string_view kReportInvalidSettings = "Incomplete or invalid settings file: ";
inline constexpr std::string_view kReportUsingSettings = "Using settings file:";
inline constexpr std::string_view kReportInputFile = "Input file: ";
inline constexpr std::string_view kReportInputFolder = "Input folder: ";
inline constexpr std::string_view kReportFileCount = "Number of PDF files: ";
inline constexpr std::string_view kReportError = "Error: ";
// A warning given during the run (settings that pass the check but do not do what they seem to,
// a password log that others can read): nobody is there to read a message box.
inline constexpr std::string_view kReportWarning = "Warning: ";

// `label` + " " + `value`.
std::string ReportLine(std::string_view label, std::string_view value);

} // namespace tessaril
