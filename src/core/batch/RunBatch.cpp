// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/batch/RunBatch.h"

#include "BatchCommitter.h"
#include "BatchOutputs.h"
#include "CommitMessages.h"
#include "DocumentWarnings.h"
#include "PasswordLog.h"
#include "core/batch/BatchContext.h"
#include "core/batch/SecureDocument.h"
#include "core/logs/CommitRecovery.h"
#include "core/logs/ProcessingLog.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostError.h"
#include "host/HostFileSystem.h"
#include "host/HostFolders.h"
#include "host/HostPdfEngine.h"
#include "passwords/PasswordGenerator.h"
#include "passwords/RandomSequence.h"
#include "search/BatchFinder.h"
#include "util/AtomicFile.h"
#include "util/CTextFileRead.h"
#include "util/TextConv.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace tessaril {

int BatchJobCount(int requested, bool one_more_for_the_disk) noexcept {
    if (requested <= 0) {
        requested = static_cast<int>(std::thread::hardware_concurrency());
        if (one_more_for_the_disk) {
            ++requested;
        }
    }
    return std::clamp(requested, 1, 64);
}

bool ParseJobCount(const std::string& text, int& jobs, std::string& error) {
    int value = -1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > 64) {
        error = fmt::format("'{}' is not a number of jobs from 0 (the default) to 64", text);
        return false;
    }
    jobs = value;
    return true;
}

namespace {

// What the first step gave for one input.
struct DocumentOutcome {
    bool prepared = false;
    bool skipped = false;  // nothing to secure and nothing to say (no document)
    std::string message;   // why it failed
    std::string entry;     // the input-list entry
    std::string file_name; // for the status line
    // A cancel of the batch stopped its search part way: it was not tried to the end.
    bool cancelled = false;
    PreparedDocument document;
    std::vector<std::string> warnings;
};

// Everything the worker threads share with the thread that runs the batch.
class DocumentQueue {
public:
    // At most `window` inputs are handed out ahead of the last committed one; a commit waits
    // for `group` outcomes in a row, or for the first of them to have waited `hold`.
    DocumentQueue(std::size_t count, std::size_t window, std::size_t group,
                  std::chrono::milliseconds hold)
        : m_count(count), m_window(window), m_group(group), m_hold(hold) {}

    // The next input to work on, or nothing when there is none or the batch was cancelled.
    // Waits while the inputs in hand run too far ahead of the commit.
    std::optional<std::size_t> Take() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock,
                    [&] { return m_stop || m_next >= m_count || m_next < m_committed + m_window; });
        if (m_stop || m_next >= m_count) {
            return std::nullopt;
        }
        return m_next++;
    }

    void Done(std::size_t index, DocumentOutcome outcome) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop && index >= m_last) {
                // Cancelled before its turn: its copy is thrown away (outside the lock).
                return;
            }
            if (m_stop && outcome.cancelled && index + 1 == m_last) {
                // The document in hand when the batch was cancelled, left part way: it counts
                // as not tried, as the documents after it do.
                m_last = index;
                m_ready.notify_one();
                return;
            }
            m_done.emplace(index, Finished{std::move(outcome), std::chrono::steady_clock::now()});
        }
        m_ready.notify_one();
    }

    // The outcomes that follow the last committed one without a gap, in order, once they are
    // worth a commit: `group` of them, every one still to come, as many as the window lets the
    // workers run ahead, or those there are once the first has waited `hold`. Each commit costs
    // a few syncs whatever its size, so a batch of small documents commits them in groups.
    // Waits up to `wait`; `finished` is set when no further outcome will come.
    std::vector<DocumentOutcome> Collect(std::chrono::milliseconds wait, bool& finished) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait_for(lock, wait, [&] { return WorthCommitting(); });
        std::vector<DocumentOutcome> group;
        if (WorthCommitting()) {
            for (auto it = m_done.find(m_committed); it != m_done.end() && it->first == m_committed;
                 it = m_done.find(m_committed)) {
                group.push_back(std::move(it->second.outcome));
                m_done.erase(it);
                ++m_committed;
            }
        }
        // After a stop, Take hands out no more, and what is committed ends at Last().
        finished = m_committed >= Last();
        if (!group.empty()) {
            m_room.notify_all();
        }
        return group;
    }

    // Hands out no more inputs, and commits only what a batch of one document at a time would
    // have finished by now: the documents done before the first that is not, and that one when
    // it is being worked on. The outcomes of later documents, done or to come, are thrown away.
    void Stop() {
        std::vector<DocumentOutcome> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_stop) {
                m_stop = true;
                std::size_t first_open = m_committed;
                while (m_done.count(first_open) != 0) {
                    ++first_open;
                }
                m_last = std::min(first_open + 1, m_next);
                for (auto it = m_done.lower_bound(m_last); it != m_done.end();
                     it = m_done.erase(it)) {
                    dropped.push_back(std::move(it->second.outcome));
                }
            }
        }
        m_room.notify_all();
        m_ready.notify_one();
    }

    // Ends the batch for a fault of the program on a worker: no further input is handed out,
    // nothing beyond what was collected is committed, and the first such fault is kept for the
    // thread that runs the batch (Failure).
    void Fail(std::exception_ptr fault) {
        std::vector<DocumentOutcome> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_fault) {
                m_fault = std::move(fault);
            }
            m_last = m_stop ? std::min(m_last, m_committed) : m_committed;
            m_stop = true;
            for (auto it = m_done.lower_bound(m_last); it != m_done.end(); it = m_done.erase(it)) {
                dropped.push_back(std::move(it->second.outcome));
            }
        }
        m_room.notify_all();
        m_ready.notify_one();
    }

    // The fault a worker gave (see Fail), or null.
    std::exception_ptr Failure() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fault;
    }

    // How many inputs the batch has.
    std::size_t Count() const { return m_count; }

    // Whether the batch was stopped (a cancel or a fault): a document's long search may end
    // part way. Safe from any thread.
    bool Stopped() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }

    std::size_t Committed() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_committed;
    }

    // How many inputs a stop left untried (0 when the batch was not stopped).
    std::size_t Untried() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count - Last();
    }

private:
    struct Finished {
        DocumentOutcome outcome;
        std::chrono::steady_clock::time_point at;
    };

    // One past the last input that will be committed.
    std::size_t Last() const { return m_stop ? m_last : m_count; }

    bool WorthCommitting() const {
        const auto first = m_done.find(m_committed);
        if (first == m_done.end()) {
            return false;
        }
        std::size_t ready = 0;
        for (auto it = first; it != m_done.end() && it->first == m_committed + ready; ++it) {
            ++ready;
        }
        return ready >= m_group || m_committed + ready >= Last() ||
               m_next >= m_committed + m_window ||
               std::chrono::steady_clock::now() - first->second.at >= m_hold;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    const std::size_t m_count;
    const std::size_t m_window;
    const std::size_t m_group;
    const std::chrono::milliseconds m_hold;
    std::size_t m_next = 0;
    std::size_t m_committed = 0;
    bool m_stop = false;
    std::size_t m_last = 0; // after a stop, one past the last input to commit
    std::map<std::size_t, Finished> m_done;
    std::exception_ptr m_fault; // a worker's fault of the program
};

// What every worker reads and never changes.
struct WorkerShared {
    BatchContext& batch;
    const std::vector<std::string>& inputs;
    const SecurityWorkingCopy& working_copy;
    const CPageTextFinder& keywords; // with the batch's keyword tree
    const std::optional<std::string>& active_path;
    bool choose_cipher;
};

DocumentOutcome SecureOne(const WorkerShared& shared, const std::string& entry,
                          HostPdfEngine& engine, CPageTextFinder& keywords,
                          RandomSequence& sequence, const DocumentQueue& queue) {
    DocumentOutcome outcome;
    outcome.entry = entry;
    CAcrobatDoc doc;
    doc.UseTextEngine(&engine);
    // A cancel of the batch reaches a long text search between its pages, not only between
    // documents.
    bool search_cancelled = false;
    DocumentProgressMonitor progress;
    progress.is_cancelled = [&] { return search_cancelled = queue.Stopped(); };
    doc.SetProgressMonitor(&progress);
    std::unique_ptr<HostDocument> active;
    if (entry == kActiveDocumentMarker) {
        if (!shared.active_path ||
            !CatchHostError([&] { active = HostDocument::Open(*shared.active_path); })) {
            outcome.message = "No active PDF document is available.";
            return outcome;
        }
        doc.AttachToView(active.get());
    } else if (std::string reason; !doc.Open(entry, &reason)) {
        outcome.message = reason.empty()
                              ? fmt::format("Can't open input document: {}.", entry)
                              : fmt::format("Can't open input document: {} ({}).", entry, reason);
        return outcome;
    }
    if (!doc.HasDocument()) {
        outcome.skipped = true;
        return outcome;
    }
    outcome.file_name = doc.GetFileName(true);
    outcome.prepared = PrepareDocument(shared.batch, doc, shared.working_copy, shared.choose_cipher,
                                       keywords, sequence, outcome.document, outcome.message);
    outcome.cancelled = !outcome.prepared && search_cancelled;
    // What securing changes is said of a copy that was written; the engines' warnings always.
    outcome.warnings =
        TakeDocumentWarnings(doc, outcome.prepared && !outcome.document.temporary.empty());
    outcome.warnings.insert(outcome.warnings.end(), outcome.document.warnings.begin(),
                            outcome.document.warnings.end());
    return outcome;
}

// Said of a copy that was saved and counted secured although it got no password: the settings
// asked for none that the document could get, and allow everything.
std::string UnprotectedCopyWarning(const std::string& file_name) {
    return fmt::format("{} was saved without password security: it got no password and every "
                       "permission is allowed, so anyone can open and change the copy.",
                       file_name);
}

void WorkerLoop(const WorkerShared& shared, DocumentQueue& queue) {
    // One text engine for the documents this thread reads one after another: its caches
    // outlive a document.
    std::optional<HostPdfEngine> engine;
    std::optional<CPageTextFinder> keywords;
    // The passwords of this thread's documents come from this thread's sequence, started for
    // the batch before the first of them.
    RandomSequence& sequence = ThreadRandomSequence();
    while (const auto index = queue.Take()) {
        const std::string& entry = shared.inputs[*index];
        DocumentOutcome outcome;
        try {
            if (!engine) {
                StartBatchSequence(sequence);
                engine.emplace();
                keywords.emplace(shared.keywords); // sharing its keyword tree
            }
            outcome = SecureOne(shared, entry, *engine, *keywords, sequence, queue);
        } catch (const std::logic_error&) {
            // A fault of the program, not of the document: it ends the batch (see RunBatch).
            queue.Fail(std::current_exception());
            return;
        } catch (const std::exception& e) {
            outcome = DocumentOutcome{};
            outcome.entry = entry;
            outcome.message = fmt::format("Can't secure {} ({}).", entry, e.what());
        }
        queue.Done(*index, std::move(outcome));
    }
}

// Starts `count` workers with every signal blocked in them, so that Ctrl+C and the like reach
// the thread that runs the batch (which holds them back while it commits).
std::vector<std::thread> StartWorkers(int count, const WorkerShared& shared, DocumentQueue& queue) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < count; ++i) {
            workers.emplace_back(WorkerLoop, std::cref(shared), std::ref(queue));
        }
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (workers.empty()) {
            throw;
        }
        return workers; // fewer threads than asked: the batch still runs
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return workers;
}

// The checks before a batch touches anything. False, with the reason in `errors`, when it
// cannot start; `replaced_lines` counts the lines of a reloaded keyword table that were replaced.
bool CheckBatchCanStart(JobSettings& settings, const std::vector<std::string>& inputs,
                        std::size_t& replaced_lines, std::vector<std::string>& errors) {
    if (inputs.empty()) {
        errors.emplace_back("No input PDF files selected.");
        return false;
    }
    if (!EnsureParentFolder(settings.PasswordFile)) {
        errors.push_back(fmt::format("Can't create output file for storing passwords: {}",
                                     settings.PasswordFile));
        return false;
    }
    if (settings.Method == KeywordTable && settings.AlwaysLoadKeywordToPasswordTableFromCSV &&
        !settings.KeywordToPassword.LoadKeywordTableFromCsv(true, settings.KeywordToPasswordCSVFile,
                                                            &replaced_lines)) {
        errors.push_back(fmt::format("Cannot load keyword-to-password table from file: {}.",
                                     Utf16ToUtf8(settings.KeywordToPasswordCSVFile)));
        return false;
    }
    return true;
}

// Gives the copies of an interrupted run whose records are in the password log their names (or
// takes the records back). False, with the reason in `errors`, when that cannot be finished.
bool FinishInterruptedRun(BatchContext& batch, ApplicationServices& app,
                          std::vector<std::string>& errors) {
    const JobSettings& settings = batch.Settings();
    FileIo& io = batch.Files();
    // The password log's own temporary file (a rewritten XML log) that a killed run left.
    RemoveStaleTemporaryFiles(io, FolderOf(settings.PasswordFile),
                              HostFileSystem::FileName(settings.PasswordFile));
    const CommitRecoveryReport recovered = RecoverInterruptedCommits(settings.PasswordFile, io);
    for (const std::string& note : recovered.notes) {
        batch.Log().LogValue("Warning", note);
    }
    if (recovered.completed + recovered.taken_back > 0) {
        app.Alert(fmt::format("An interrupted run was finished: {} secured copies were given "
                              "their names and {} records were taken back.",
                              recovered.completed, recovered.taken_back));
    }
    if (!recovered.errors.empty()) {
        errors.push_back(fmt::format("Can't finish the commits of an interrupted run: {}",
                                     recovered.errors.front()));
        return false;
    }
    return true;
}

// Opens the password log and says what the user must know about it (and about the reloaded
// keyword table). False, with the reason in `errors`, when the log cannot be used.
bool OpenBatchPasswordLog(BatchContext& batch, ApplicationServices& app, std::size_t replaced_lines,
                          std::vector<std::string>& errors) {
    const JobSettings& settings = batch.Settings();
    ProcessingLog& log = batch.Log();
    std::string message;
    if (!OpenPasswordLog(batch, message, batch.Files())) {
        errors.push_back(message);
        return false;
    }
    for (const std::string& note : batch.PasswordLogStream->TakeNotes()) {
        app.Alert(note);
        log.LogValue("Warning", note);
    }
    if (!batch.KeptPasswordLog.empty()) {
        app.Alert(fmt::format("The records of the earlier password file {} were kept in {}.",
                              settings.PasswordFile, batch.KeptPasswordLog));
        log.LogValue("Earlier password records kept in", batch.KeptPasswordLog);
    }
    if (const std::string exposed = PasswordLogExposure(settings.PasswordFile); !exposed.empty()) {
        app.Warn(exposed);
        log.LogValue("Warning", exposed);
    }
    if (replaced_lines > 0) {
        const std::string replaced =
            ReplacedLinesWarning(Utf16ToUtf8(settings.KeywordToPasswordCSVFile), replaced_lines);
        app.Alert(replaced);
        log.LogValue("Warning", replaced);
    }
    return true;
}

// No secured copy may take the place of the run's own files, nor of an input that is still to
// be read. Also sweeps the temporary files of saves that were killed before they were published.
void ProtectRunFiles(BatchContext& batch, const std::vector<std::string>& inputs) {
    const JobSettings& settings = batch.Settings();
    batch.Outputs->Protect(settings.PasswordFile);
    batch.Outputs->Protect(settings.SourceFile);
    batch.Outputs->Protect(ProgramSettingsPath());
    if (batch.Log().IsOpen()) {
        batch.Outputs->Protect(batch.Log().LastPath());
    }
    for (const std::string& input : inputs) {
        if (input != kActiveDocumentMarker) {
            batch.Outputs->Protect(input);
        }
    }
    if (settings.SaveFile) {
        RemoveStaleTemporaryFiles(batch.Files(), settings.OutputFolder);
    }
}

// Says how one committed document went: its line and warnings in the processing log, and its
// count or error in `outcome`. `result` is its commit's result when it was prepared.
void ReportDocument(BatchContext& batch, DocumentOutcome& document,
                    const SecureDocumentResult* result, bool ok, BatchOutcome& outcome) {
    ProcessingLog& log = batch.Log();
    if (!document.prepared) {
        outcome.errors.push_back(DocumentFailure(document.entry, document.message));
    } else if (ok) {
        ++outcome.secured;
        log.LogValue("Input document secured",
                     fmt::format("{} (saved as {})", document.entry, result->OutputPath), 1);
        if (batch.Settings().SaveFile && !result->OutputPath.empty() &&
            result->OpenPassword.empty() && result->PermPassword.empty()) {
            document.warnings.insert(document.warnings.begin(),
                                     UnprotectedCopyWarning(document.file_name));
        }
    } else {
        outcome.errors.push_back(DocumentFailure(document.entry, result->Message));
    }
    for (const std::string& warning : document.warnings) {
        log.LogValue("Warning", warning, 1);
        outcome.warnings.push_back(warning);
    }
}

// Commits a group of documents that follow each other in input order, together, and reports
// each of them.
void CommitGroup(BatchCommitter& committer, BatchContext& batch,
                 std::vector<DocumentOutcome>& documents, CProgressMonitorWrapper& monitor,
                 BatchOutcome& outcome) {
    std::vector<PreparedDocument> group;
    for (DocumentOutcome& document : documents) {
        if (document.prepared) {
            group.push_back(std::move(document.document));
        }
    }
    std::vector<SecureDocumentResult> results;
    std::vector<bool> ok;
    if (!group.empty()) {
        monitor.SetStatusLine(fmt::format("Securing and saving {}...", documents.back().file_name));
        committer.Commit(group, results, ok);
    }
    std::size_t g = 0; // the document's place in `group`
    for (DocumentOutcome& document : documents) {
        if (document.skipped) {
            continue;
        }
        const bool prepared = document.prepared;
        ReportDocument(batch, document, prepared ? &results[g] : nullptr, prepared && ok[g],
                       outcome);
        if (prepared) {
            ++g;
        }
    }
}

// Commits the documents in input order as the workers finish them, until every input is done or
// a cancel ends the batch (`cancelled` says whether one came before). Returns whether the batch
// was cancelled.
bool CommitAsDone(DocumentQueue& queue, BatchContext& batch, CProgressMonitorWrapper& monitor,
                  bool cancelled, BatchOutcome& outcome) {
    BatchCommitter committer(batch);
    bool finished = false;
    while (!finished) {
        std::vector<DocumentOutcome> documents =
            queue.Collect(std::chrono::milliseconds(20), finished);
        if (!documents.empty()) {
            CommitGroup(committer, batch, documents, monitor, outcome);
        }
        monitor.SetPosition(static_cast<int>(queue.Committed()));
        if (!cancelled && !finished && monitor.IsCancelled()) {
            cancelled = true;
            queue.Stop();
            finished = queue.Committed() >= queue.Count() - queue.Untried();
        }
    }
    return cancelled;
}

// Runs the documents of a started batch on the worker threads and commits them in input order
// until all are done or a cancel ends the batch. Returns a fault of the program that a worker
// gave (the batch then ended at once), or null.
std::exception_ptr SecureDocuments(BatchContext& batch, const std::vector<std::string>& inputs,
                                   ApplicationServices& app, CProgressMonitorWrapper& monitor,
                                   int requested_jobs, BatchOutcome& outcome) {
    const JobSettings& settings = batch.Settings();
    const std::size_t n = inputs.size();
    batch.ReservePasswords(n);
    // The table stays as it is for the whole batch: its keyword tree is built once, here, and
    // read by every worker.
    const CPageTextFinder keywords =
        MakeBatchFinder(settings.KeywordToPassword, settings.Method == KeywordTable);
    // The host is asked on this thread only; the workers get the answers.
    const bool choose_cipher = app.Version().major >= 9;
    std::optional<std::string> active_path;
    if (std::find(inputs.begin(), inputs.end(), kActiveDocumentMarker) != inputs.end()) {
        active_path = app.ActiveDocumentPath();
        if (active_path) {
            batch.Outputs->Protect(*active_path);
        }
    }

    monitor.Show();
    monitor.SetHeading("Securing documents...");
    monitor.SetTotal(static_cast<int>(n));
    monitor.SetPosition(0);

    // The live settings do not change while the batch runs: one working copy serves every
    // document (it passes the whole filename table through a store).
    const SecurityWorkingCopy working_copy(settings.Security);
    const int jobs = std::min<int>(BatchJobCount(requested_jobs, /*one_more_for_the_disk=*/true),
                                   static_cast<int>(n));
    // Documents done but not yet committed are closed; only their temporary copies wait.
    // A commit waits for half the window at most, so that the workers never run out of room.
    const std::size_t window = static_cast<std::size_t>(jobs) * 4 + 4;
    DocumentQueue queue(n, window, window / 2, std::chrono::milliseconds(50));
    const WorkerShared shared{batch, inputs, working_copy, keywords, active_path, choose_cipher};
    bool cancelled = monitor.IsCancelled();
    if (cancelled) {
        queue.Stop();
    }
    std::vector<std::thread> workers = StartWorkers(jobs, shared, queue);
    // The workers end before what they borrow, on every path.
    struct Joiner {
        DocumentQueue& queue;
        std::vector<std::thread>& workers;
        ~Joiner() {
            queue.Stop();
            for (std::thread& worker : workers) {
                if (worker.joinable()) {
                    worker.join();
                }
            }
        }
    } joiner{queue, workers};

    cancelled = CommitAsDone(queue, batch, monitor, cancelled, outcome);
    for (std::thread& worker : workers) {
        worker.join();
    }
    // A cancel that came when every input was already done or in hand left nothing out.
    outcome.not_tried = static_cast<int>(queue.Untried());
    outcome.cancelled = cancelled && outcome.not_tried > 0;
    return queue.Failure();
}

} // namespace

BatchOutcome RunBatch(JobSettings& settings, const std::vector<std::string>& inputs,
                      ApplicationServices& app, CProgressMonitorWrapper& monitor,
                      const BatchOptions& options) {
    BatchOutcome outcome;
    std::size_t replaced_lines = 0; // of the reloaded keyword table
    if (!CheckBatchCanStart(settings, inputs, replaced_lines, outcome.errors)) {
        return outcome;
    }
    // From here on the settings are only read.
    ProcessingLog& log = options.log ? *options.log : ProcessingLog::Instance();
    BatchContext batch(settings, log, app.Files());
    if (!FinishInterruptedRun(batch, app, outcome.errors) ||
        !OpenBatchPasswordLog(batch, app, replaced_lines, outcome.errors)) {
        return outcome;
    }
    ProtectRunFiles(batch, inputs);
    outcome.started = true;

    const std::exception_ptr fault =
        SecureDocuments(batch, inputs, app, monitor, options.jobs, outcome);
    ClosePasswordLog(batch);
    monitor.Hide();
    if (fault) {
        std::rethrow_exception(fault);
    }
    return outcome;
}

} // namespace tessaril
