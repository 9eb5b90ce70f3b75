// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Shared by the batch, job report and unattended run tests: a scripted progress monitor, job
// settings that secure into a temporary folder, and readers for the files a batch leaves.

#include "core/batch/CProgressMonitorWrapper.h"
#include "core/settings/JobSettings.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessaril::test {

// Records every call as one line of text, and turns "cancelled" on (as a closed progress dialog
// would) while the `cancel_on_status`-th document is being secured (1 = the first).
class ScriptedMonitor : public CProgressMonitorWrapper {
public:
    explicit ScriptedMonitor(int cancel_on_status = 0) : m_cancel_on_status(cancel_on_status) {}

    void Show() override { calls.push_back("Show"); }
    void Hide() override { calls.push_back("Hide"); }
    void SetStatusLine(const std::string& text) override {
        calls.push_back("Status " + text);
        if (++m_status_lines == m_cancel_on_status) {
            m_cancelled = true;
        }
    }
    void SetHeading(const std::string& text) override { calls.push_back("Heading " + text); }
    void SetTotal(int total) override { calls.push_back(fmt::format("Total {}", total)); }
    void SetPosition(int done) override { calls.push_back(fmt::format("Position {}", done)); }
    bool IsCancelled() override {
        calls.push_back("IsCancelled");
        return m_cancelled;
    }

    std::vector<std::string> calls;

private:
    int m_cancel_on_status;
    int m_status_lines = 0;
    bool m_cancelled = false;
};

// Generated open passwords (letters and digits, AES-128: quick to write) into dir/out/, the
// password log dir/out/Passwords.csv.
inline JobSettings BatchSettings(const TempDir& dir) {
    JobSettings settings;
    settings.Method = AutoGenerate;
    settings.HasOpenPassword = true;
    settings.HasPermissionPassword = false;
    settings.Security.EncryptionMethod = AesWith128BitKey;
    settings.OutputFolder = dir.file("out/");
    settings.PasswordFile = dir.file("out/Passwords.csv");
    return settings;
}

// Writes one-page PDFs dir/<name> and returns their paths.
inline std::vector<std::string> MakePdfs(const TempDir& dir,
                                         const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const auto& name : names) {
        paths.push_back(dir.file(name));
        std::filesystem::create_directories(std::filesystem::path(paths.back()).parent_path());
        WriteTextPdf(paths.back(), {"Document " + name});
    }
    return paths;
}

// The lines of a file whose every line ends in CR LF (a line without it fails the test).
inline std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const auto end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace tessaril::test
