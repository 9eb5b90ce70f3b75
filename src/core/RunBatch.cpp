#include "core/RunBatch.h"

#include "core/PasswordLog.h"
#include "core/ProcessingLog.h"
#include "core/SecureDocument.h"
#include "core/SettingsPersistence.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "host/HostPdfEngine.h"
#include "passwords/PasswordGenerator.h"
#include "passwords/RandomSequence.h"
#include "util/AtomicFile.h"
#include "util/TextConv.h"

#include <fmt/format.h>
#include <memory>

namespace tessaril {

namespace {

// Keeps the used-password set and the password log from outliving the batch on every path.
struct BatchStateGuard {
    JobSettings& settings;
    ~BatchStateGuard() {
        ClosePasswordLog(settings);
        settings.UsedPasswords.clear();
        settings.Outputs.Clear();
        settings.PageTextFinder.KeepKeywordTree(false);
    }
};

} // namespace

bool RunBatch(JobSettings& settings, const std::vector<std::string>& inputs,
              std::vector<std::string>& errors, int& secured, ApplicationServices& app,
              CProgressMonitorWrapper& monitor, std::vector<std::string>* warnings) {
    secured = 0;
    errors.clear();
    if (inputs.empty()) {
        errors.emplace_back("No input PDF files selected.");
        return false;
    }
    if (!EnsureParentFolder(settings.PasswordFile)) {
        errors.push_back(fmt::format("Can't create output file for storing passwords: {}",
                                     settings.PasswordFile));
        return false;
    }
    FileIo& io = app.Files();
    // The password log's own temporary file (a rewritten XML log) that a killed run left.
    RemoveStaleTemporaryFiles(io, FolderOf(settings.PasswordFile),
                              HostFileSystem::FileName(settings.PasswordFile));
    std::string message;
    if (!OpenPasswordLog(settings, message, io)) {
        errors.push_back(message);
        return false;
    }
    ProcessingLog& log = ProcessingLog::Instance();
    if (const std::string exposed = PasswordLogExposure(settings.PasswordFile); !exposed.empty()) {
        app.Alert(exposed);
        log.LogValue("Warning", exposed);
    }
    // No secured copy may take the place of the run's own files.
    settings.Outputs.Clear();
    settings.Outputs.Protect(settings.PasswordFile);
    settings.Outputs.Protect(settings.SourceFile);
    settings.Outputs.Protect(ProgramSettingsPath());
    if (log.IsOpen()) {
        settings.Outputs.Protect(log.LastPath());
    }
    CPageTextFinder& keywords = settings.PageTextFinder;
    if (settings.Method == KeywordTable && settings.AlwaysLoadKeywordToPasswordTableFromCSV &&
        !keywords.LoadKeywordTableFromCsv(true, settings.KeywordToPasswordCSVFile)) {
        errors.push_back(fmt::format("Cannot load keyword-to-password table from file: {}.",
                                     Utf16ToUtf8(settings.KeywordToPasswordCSVFile)));
        ClosePasswordLog(settings);
        return false;
    }

    if (settings.SaveFile) {
        // Temporary files of saves that were killed before they were published.
        RemoveStaleTemporaryFiles(io, settings.OutputFolder);
    }

    RandomSequence& sequence = ProcessRandomSequence();
    SeedFromClock(sequence);
    (void)GenerateFromPattern("A", 5, 128, sequence);

    const size_t n = inputs.size();
    settings.UsedPasswords.clear();
    settings.UsedPasswords.rehash(n + n / 5 + 1);
    BatchStateGuard guard{settings};
    // The table stays as it is for the whole batch, so its keyword tree is built by the first
    // document that needs it and kept for the others.
    keywords.KeepKeywordTree(true);

    monitor.Show();
    monitor.SetHeading("Securing documents...");
    monitor.SetTotal(static_cast<int>(n));

    // The live settings do not change while the batch runs: one working copy serves every
    // document (it passes the whole filename table through a store).
    const SecurityWorkingCopy working_copy(settings.Security);
    // One text engine for the documents read one after another: its caches outlive a document.
    HostPdfEngine text_engine;
    for (size_t i = 0; i < n; ++i) {
        monitor.SetPosition(static_cast<int>(i));
        if (monitor.IsCancelled()) {
            break;
        }
        const std::string& entry = inputs[i];
        CAcrobatDoc doc;
        doc.UseTextEngine(&text_engine);
        std::unique_ptr<HostDocument> active;
        if (entry == kActiveDocumentMarker) {
            const auto path = app.ActiveDocumentPath();
            if (!path || !CatchHostError([&] { active = HostDocument::Open(*path); })) {
                errors.emplace_back("No active PDF document is available.");
                continue;
            }
            doc.AttachToView(active.get());
        } else if (std::string reason; !doc.Open(entry, &reason)) {
            errors.push_back(
                reason.empty() ? fmt::format("Can't open input document: {}.", entry)
                               : fmt::format("Can't open input document: {} ({}).", entry, reason));
            continue;
        }
        if (!doc.HasDocument()) {
            continue;
        }
        monitor.SetStatusLine(fmt::format("Securing and saving {}...", doc.GetFileName(true)));

        SecureDocumentResult result;
        if (SecureDocument(settings, doc, app, result, working_copy)) {
            ++secured;
            log.LogValue("Input document secured",
                         fmt::format("{} (saved as {})", entry, result.OutputPath), 1);
        } else {
            errors.push_back(result.Message);
        }
        for (const std::string& warning : result.Warnings) {
            log.LogValue("Warning", warning, 1);
            if (warnings) {
                warnings->push_back(warning);
            }
        }
    }

    monitor.Hide();
    return true;
}

} // namespace tessaril
