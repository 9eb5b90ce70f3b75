// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/batch/RunBatch.h"

#include "BatchFixture.h"
#include "core/logs/ProcessingLog.h"
#include "host/HeadlessApplication.h"
#include "support/PdfReaders.h"
#include "util/TextConv.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <tinyxml2.h>

namespace tessaril {
namespace {

using test::BatchSettings;
using test::CrLfLines;
using test::MakePdfs;
using test::ScriptedMonitor;
using test::TempDir;

TEST(RunBatch, JobCounts) {
    // A worker securing documents waits on the disk now and then: by default the batch runs one
    // more than there are cores, and checking copies (which waits for nothing) one per core. A
    // number asked for is taken as it is, within 1..64.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const struct {
        int requested;
        bool one_more_for_the_disk;
        int expected;
    } cases[] = {
        {0, true, std::clamp(cores + 1, 1, 64)},
        {0, false, std::clamp(cores, 1, 64)},
        {-3, true, std::clamp(cores + 1, 1, 64)},
        {1, true, 1},
        {5, false, 5},
        {64, true, 64},
        {65, true, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchJobCount(c.requested, c.one_more_for_the_disk), c.expected)
            << c.requested << " " << c.one_more_for_the_disk;
    }
}

// A batch that cannot start adds one message, leaves the monitor untouched and writes no
// password log.
TEST(RunBatch, BatchThatCannotStart) {
    TempDir dir;
    test::WriteFileBytes(dir.file("plain"), "not a folder");
    const auto pdfs = MakePdfs(dir, {"a.pdf"});
    struct Case {
        std::vector<std::string> inputs;
        std::string password_file;
        std::string message;
    } cases[] = {
        {{}, dir.file("out/Passwords.csv"), "No input PDF files selected."},
        {pdfs, dir.file("plain/Passwords.csv"),
         "Can't create output file for storing passwords: " + dir.file("plain/Passwords.csv")},
    };
    for (const auto& c : cases) {
        JobSettings settings = BatchSettings(dir);
        settings.PasswordFile = c.password_file;
        HeadlessApplication app(nullptr);
        ScriptedMonitor monitor;
        BatchOutcome outcome = RunBatch(settings, c.inputs, app, monitor);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(outcome.secured, 0);
        EXPECT_TRUE(monitor.calls.empty());
        EXPECT_FALSE(test::FileExists(c.password_file));
    }
}

// A missing file and the active-document marker without a document fail on their own; the
// documents around them are secured, and the monitor sees the calls in the documented order.
TEST(RunBatch, FailedDocumentsLetTheBatchContinue) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf", "c.pdf"});
    const std::string missing = dir.file("missing.pdf");
    JobSettings settings = BatchSettings(dir);
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor;
    BatchOutcome outcome =
        RunBatch(settings, {pdfs[0], missing, kActiveDocumentMarker, pdfs[1]}, app, monitor);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.secured, 2);
    EXPECT_EQ(outcome.errors, (std::vector<std::string>{"Can't open input document: " + missing +
                                                            " (No such file or directory).",
                                                        "No active PDF document is available."}));
    // The monitor is driven from the batch's own thread: shown, headed and counted up to the
    // end, never backwards, then hidden.
    ASSERT_GE(monitor.calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(monitor.calls.begin(), monitor.calls.begin() + 4),
              (std::vector<std::string>{"Show", "Heading Securing documents...", "Total 4",
                                        "Position 0"}));
    EXPECT_EQ(monitor.calls.back(), "Hide");
    int last = -1;
    for (const std::string& call : monitor.calls) {
        if (call.rfind("Position ", 0) == 0) {
            const int position = std::stoi(call.substr(9));
            EXPECT_GE(position, last) << "progress only goes up";
            last = position;
        }
    }
    EXPECT_EQ(last, 4);
    EXPECT_EQ(test::ListFolder(dir.file("out")),
              (std::vector<std::string>{"Passwords.csv", "a.pdf", "c.pdf"}));
    EXPECT_EQ(CrLfLines(test::ReadFileBytes(settings.PasswordFile)).size(), 2u);
}

// A cancel stops the batch from starting further documents; those already started are
// finished: each published copy has its record, and nothing else is left in the folder.
TEST(RunBatch, CancelStartsNoFurtherDocuments) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(fmt::format("d{:02}.pdf", i));
    }
    const auto pdfs = MakePdfs(dir, names);
    for (const int jobs : {1, 3}) {
        JobSettings settings = BatchSettings(dir);
        settings.OutputFolder = dir.file(fmt::format("out{}", jobs));
        settings.PasswordFile = dir.file(fmt::format("out{}/Passwords.csv", jobs));
        HeadlessApplication app(nullptr);
        ScriptedMonitor monitor(1);
        BatchOptions options;
        options.jobs = jobs;
        BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor, options);
        EXPECT_TRUE(outcome.started);
        EXPECT_GE(outcome.secured, 1);
        EXPECT_LT(outcome.secured, 40) << "jobs " << jobs;
        EXPECT_TRUE(outcome.errors.empty());
        EXPECT_EQ(monitor.calls.back(), "Hide");
        std::vector<std::string> files;
        for (const std::string& name : test::ListFolder(settings.OutputFolder)) {
            if (name.ends_with(".pdf")) {
                files.push_back(name);
            }
        }
        const auto records = CrLfLines(test::ReadFileBytes(settings.PasswordFile));
        ASSERT_EQ(files.size(), static_cast<std::size_t>(outcome.secured)) << "jobs " << jobs;
        ASSERT_EQ(records.size(), static_cast<std::size_t>(outcome.secured));
        // The documents secured are the first ones, in order.
        for (int i = 0; i < outcome.secured; ++i) {
            EXPECT_EQ(files[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(i)]);
            EXPECT_NE(records[static_cast<std::size_t>(i)].find(names[static_cast<std::size_t>(i)]),
                      std::string::npos);
        }
    }
}

// The system's file system, but the `nth` file created by a thread other than the one that made
// it (a worker of the batch, creating a secured copy) throws a std::logic_error, as a fault of the
// program would.
class FaultOnWorkerFileIo final : public FileIo {
public:
    explicit FaultOnWorkerFileIo(int nth) : m_nth(nth) {}

    int Open(const std::string& path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0 && std::this_thread::get_id() != m_owner &&
            ++m_worker_creates == m_nth) {
            throw std::logic_error("a fault of the program");
        }
        return m_io.Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        return m_io.Write(fd, data, size);
    }
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        return m_io.WriteAt(fd, data, size, offset);
    }
    int Truncate(int fd, off_t size) override { return m_io.Truncate(fd, size); }
    int ChangeMode(int fd, mode_t mode) override { return m_io.ChangeMode(fd, mode); }
    int Sync(int fd) override { return m_io.Sync(fd); }
    int SyncFolder(const std::string& folder) override { return m_io.SyncFolder(folder); }
    int Rename(const std::string& from, const std::string& to) override {
        return m_io.Rename(from, to);
    }
    int RenameNoReplace(const std::string& from, const std::string& to) override {
        return m_io.RenameNoReplace(from, to);
    }
    int Close(int fd) override { return m_io.Close(fd); }
    int Unlink(const std::string& path) override { return m_io.Unlink(path); }

private:
    FileIo& m_io = SystemFileIo();
    const std::thread::id m_owner = std::this_thread::get_id();
    const int m_nth;
    std::atomic<int> m_worker_creates{0};
};

class FaultOnWorkerApplication : public HeadlessApplication {
public:
    explicit FaultOnWorkerApplication(FileIo& io) : HeadlessApplication(nullptr), m_io(io) {}
    FileIo& Files() const override { return m_io; }

private:
    FileIo& m_io;
};

// A fault of the program on a worker is no document's failure: the batch stops, hides its
// monitor and throws it again on the thread that runs it. What was committed before is whole:
// every copy has its record, and no temporary file is left.
TEST(RunBatch, FaultOfTheProgramOnAWorkerEndsTheBatch) {
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(fmt::format("d{:02}.pdf", i));
    }
    const auto pdfs = MakePdfs(dir, names);
    const struct {
        int jobs;
        int nth; // the file a worker creates that fails
    } cases[] = {{1, 1}, {1, 4}, {3, 1}, {3, 5}};
    for (const auto& c : cases) {
        const std::string label = fmt::format("jobs {} creation {}", c.jobs, c.nth);
        JobSettings settings = BatchSettings(dir);
        settings.OutputFolder = dir.file(fmt::format("out{}-{}/", c.jobs, c.nth));
        settings.PasswordFile = settings.OutputFolder + "Passwords.csv";
        FaultOnWorkerFileIo io(c.nth);
        FaultOnWorkerApplication app(io);
        ScriptedMonitor monitor;
        BatchOptions options;
        options.jobs = c.jobs;
        try {
            RunBatch(settings, pdfs, app, monitor, options);
            ADD_FAILURE() << label << ": no fault came through";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "a fault of the program") << label;
        }
        EXPECT_EQ(monitor.calls.back(), "Hide") << label;
        std::vector<std::string> copies;
        for (const std::string& name : test::ListFolder(settings.OutputFolder)) {
            if (name != "Passwords.csv") {
                EXPECT_TRUE(name.ends_with(".pdf")) << label << ": " << name << " was left";
                copies.push_back(name);
            }
        }
        const std::string log = test::ReadFileBytes(settings.PasswordFile);
        EXPECT_EQ(CrLfLines(log).size(), copies.size()) << label;
        for (const std::string& copy : copies) {
            EXPECT_NE(log.find(copy), std::string::npos) << label << ": " << copy;
        }
    }
}

struct Record {
    std::string path;
    std::string open;
};

// The records of a CSV password log whose paths hold no comma or quote.
std::vector<Record> CsvRecords(const std::string& file) {
    std::vector<Record> records;
    for (const std::string& line : CrLfLines(test::ReadFileBytes(file))) {
        const auto first = line.find(',');
        const auto second = line.find(',', first + 1);
        const auto third = line.find("\",\"", second + 1);
        records.push_back({line.substr(first + 1, second - first - 1),
                           line.substr(second + 2, third - second - 2)});
    }
    return records;
}

// Explicit inputs that are not regular files would block the read (a pipe with no writer) or
// never end it (/dev/zero, /dev/urandom): each is refused before it is opened.
TEST(RunBatch, InputsThatAreNotRegularFilesAreRefusedBeforeOpening) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf"});
    const std::string fifo = dir.file("x.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.pdf");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    JobSettings settings = BatchSettings(dir);
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor;
    BatchOutcome outcome =
        RunBatch(settings, {fifo, "/dev/zero", "/dev/urandom", folder, pdfs[0]}, app, monitor);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.secured, 1);
    std::vector<std::string> expected;
    for (const std::string& path :
         {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), folder}) {
        expected.push_back("Can't open input document: " + path + " (not a regular file).");
    }
    EXPECT_EQ(outcome.errors, expected);
}

// With DoNotOverwrite off a batch replaces files of earlier runs, but never one of the run's own
// files (password log, settings file) nor a copy it made itself: three inputs with one output
// name get three files, and every logged password opens its own document.
TEST(RunBatch, NeverReplacesItsOwnFilesOrCopies) {
    NEED_TOOLS("mutool", "pdfinfo", "qpdf");
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf", "sub/a.pdf", "sub2/a.pdf"});
    JobSettings settings = BatchSettings(dir);
    settings.DoNotOverwrite = false;
    std::filesystem::create_directories(dir.file("out"));
    test::WriteFileBytes(dir.file("out/a.pdf"), "from an earlier run");
    settings.PasswordFile = dir.file("out/a_1.pdf"); // a log named like an output
    settings.SourceFile = dir.file("out/a_2.pdf");   // the settings file, likewise
    test::WriteFileBytes(settings.SourceFile, "{\"settings\": true}");
    HeadlessApplication app(nullptr);
    ScriptedMonitor monitor;
    BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.secured, 3);
    EXPECT_TRUE(outcome.errors.empty()) << outcome.errors.front();

    EXPECT_EQ(test::ReadFileBytes(settings.SourceFile), "{\"settings\": true}");
    const auto records = CsvRecords(settings.PasswordFile);
    ASSERT_EQ(records.size(), 3u);
    const std::string expected_paths[] = {dir.file("out/a.pdf"), dir.file("out/a_3.pdf"),
                                          dir.file("out/a_4.pdf")};
    const char* inputs[] = {"a.pdf", "sub/a.pdf", "sub2/a.pdf"};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].path, expected_paths[i]);
        const auto text = test::MuPdfText(records[i].path, records[i].open);
        ASSERT_TRUE(text.has_value()) << records[i].path;
        EXPECT_NE(text->find(std::string("Document ") + inputs[i]), std::string::npos) << *text;
    }

    // A second batch replaces what the first one made, as the setting says, and still keeps
    // its own three copies apart.
    outcome = RunBatch(settings, pdfs, app, monitor);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.secured, 3);
    const auto again = CsvRecords(settings.PasswordFile);
    ASSERT_EQ(again.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again[3 + i].path, expected_paths[i]);
        EXPECT_TRUE(test::MuPdfText(again[3 + i].path, again[3 + i].open).has_value());
    }
}

// Outputs that go where the inputs are never replace an input of the batch: with the output
// folder equal to the input folder a copy gets the next numbered name, with DoNotOverwrite on or
// off; and with it off, the copy of r.pdf (suffix _s) does not replace the input r_s.pdf that
// is still to be read. Every input is read as it was and every logged password opens its copy.
TEST(RunBatch, OutputsNeverReplaceAnInput) {
    NEED_TOOLS("mutool", "pdfinfo", "qpdf");
    std::vector<std::string> many{"r.pdf"};
    std::vector<std::pair<std::string, std::string>> many_outputs{{"r.pdf", "r_s_1.pdf"}};
    for (int i = 0; i < 20; ++i) {
        many.push_back(fmt::format("x{:02}.pdf", i));
        many_outputs.emplace_back(many.back(), fmt::format("x{:02}_s.pdf", i));
    }
    many.push_back("r_s.pdf");
    many_outputs.emplace_back("r_s.pdf", "r_s_s.pdf");
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string append_after;
        bool do_not_overwrite;
        std::vector<std::pair<std::string, std::string>> outputs; // input -> output name
    };
    const Case cases[] = {
        {"output folder is the input folder, DoNotOverwrite",
         {"a.pdf", "b.pdf"},
         "",
         true,
         {{"a.pdf", "a_1.pdf"}, {"b.pdf", "b_1.pdf"}}},
        {"output folder is the input folder, replacing allowed",
         {"a.pdf", "b.pdf"},
         "",
         false,
         {{"a.pdf", "a_1.pdf"}, {"b.pdf", "b_1.pdf"}}},
        {"another input has the output's name", many, "_s", false, many_outputs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto pdfs = MakePdfs(dir, c.inputs);
        std::vector<std::string> before;
        for (const std::string& pdf : pdfs) {
            before.push_back(test::ReadFileBytes(pdf));
        }
        JobSettings settings = BatchSettings(dir);
        settings.OutputFolder = dir.path();
        settings.PasswordFile = dir.file("Passwords.csv");
        settings.AppendAfter = c.append_after;
        settings.DoNotOverwrite = c.do_not_overwrite;
        HeadlessApplication app(nullptr);
        ScriptedMonitor monitor;
        BatchOptions options;
        options.jobs = 2;
        BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor, options);
        ASSERT_TRUE(outcome.started);
        EXPECT_EQ(outcome.errors, std::vector<std::string>{});
        EXPECT_EQ(outcome.secured, static_cast<int>(pdfs.size()));
        for (std::size_t i = 0; i < pdfs.size(); ++i) {
            EXPECT_EQ(test::ReadFileBytes(pdfs[i]), before[i]) << pdfs[i];
        }
        const auto records = CsvRecords(settings.PasswordFile);
        ASSERT_EQ(records.size(), c.outputs.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].path, dir.file(c.outputs[i].second));
            if (c.outputs[i].first.starts_with("x")) {
                continue; // the twenty others only stand between r.pdf and r_s.pdf
            }
            const auto text = test::MuPdfText(records[i].path, records[i].open);
            ASSERT_TRUE(text.has_value()) << records[i].path;
            EXPECT_NE(text->find("Document " + c.outputs[i].first), std::string::npos) << *text;
        }
        // The inputs, their copies and the password log: no other file.
        EXPECT_EQ(test::ListFolder(dir.path()).size(), 2 * pdfs.size() + 1);
    }
}

// A file system that holds the first document's copy at its last step on the worker (its
// permissions, set once it is written) until it is let go, so that a test can cancel while that
// document is in hand and the later ones are done.
class HeldFileIo final : public FileIo {
public:
    explicit HeldFileIo(std::string held_prefix) : m_prefix(std::move(held_prefix)) {}

    // Whether the held copy is waiting.
    bool Holding() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_holding;
    }
    // How many copies (other than the held one) were written.
    int OtherCopies() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_other_copies;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    int Open(const std::string& path, int flags, mode_t mode) override {
        const int fd = SystemFileIo().Open(path, flags, mode);
        if (fd >= 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_paths[fd] = path;
        }
        return fd;
    }
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        return SystemFileIo().Write(fd, data, size);
    }
    ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
        return SystemFileIo().WriteAt(fd, data, size, offset);
    }
    int Truncate(int fd, off_t size) override { return SystemFileIo().Truncate(fd, size); }
    int ChangeMode(int fd, mode_t mode) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::string path = m_paths[fd];
        if (path.rfind(m_prefix, 0) == 0) {
            m_holding = true;
            m_changed.wait(lock, [&] { return m_released; });
        } else if (path.find("/.") != std::string::npos) {
            ++m_other_copies;
        }
        lock.unlock();
        return SystemFileIo().ChangeMode(fd, mode);
    }
    int Sync(int fd) override { return SystemFileIo().Sync(fd); }
    int SyncFolder(const std::string& folder) override { return SystemFileIo().SyncFolder(folder); }
    int Rename(const std::string& from, const std::string& to) override {
        return SystemFileIo().Rename(from, to);
    }
    int RenameNoReplace(const std::string& from, const std::string& to) override {
        return SystemFileIo().RenameNoReplace(from, to);
    }
    int Close(int fd) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.erase(fd);
        }
        return SystemFileIo().Close(fd);
    }
    int Unlink(const std::string& path) override { return SystemFileIo().Unlink(path); }

private:
    const std::string m_prefix;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, std::string> m_paths;
    bool m_holding = false;
    bool m_released = false;
    int m_other_copies = 0;
};

class HeldApplication : public HeadlessApplication {
public:
    explicit HeldApplication(FileIo& io) : HeadlessApplication(nullptr), m_io(io) {}
    FileIo& Files() const override { return m_io; }

private:
    FileIo& m_io;
};

// Cancelled while it is securing the first of three documents, a batch ends as a batch of one
// document at a time would, whatever the number of jobs: the first document is finished and
// secured, the copies already made of the later ones are thrown away, and those two count as
// not tried.
TEST(RunBatch, CancelCommitsWhatOneDocumentAtATimeWouldHave) {
    for (const int jobs : {1, 2, 3}) {
        SCOPED_TRACE(fmt::format("jobs {}", jobs));
        TempDir dir;
        const auto pdfs = MakePdfs(dir, {"a.pdf", "b.pdf", "c.pdf"});
        JobSettings settings = BatchSettings(dir);
        std::filesystem::create_directories(dir.file("out"));
        HeldFileIo io(dir.file("out/.a.pdf"));
        HeldApplication app(io);
        // Cancels once the first copy is held and every other job has made its copy.
        struct CancellingMonitor : ScriptedMonitor {
            HeldFileIo& io;
            int others;
            CancellingMonitor(HeldFileIo& held, int other_jobs) : io(held), others(other_jobs) {}
            bool IsCancelled() override {
                cancelled = cancelled || (io.Holding() && io.OtherCopies() >= others);
                return cancelled;
            }
            // Reported on the batch's next round, once the cancel has stopped it: only then
            // may the held copy go on (before, its worker could take another document).
            void SetPosition(int done) override {
                ScriptedMonitor::SetPosition(done);
                if (cancelled) {
                    io.Release();
                }
            }
            bool cancelled = false;
        } monitor(io, jobs - 1);
        BatchOptions options;
        options.jobs = jobs;
        BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor, options);
        ASSERT_TRUE(outcome.started);
        EXPECT_EQ(outcome.secured, 1);
        EXPECT_EQ(outcome.errors, std::vector<std::string>{});
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(outcome.not_tried, 2);
        const auto records = CsvRecords(settings.PasswordFile);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].path, dir.file("out/a.pdf"));
        EXPECT_EQ(test::ListFolder(dir.file("out")),
                  (std::vector<std::string>{"Passwords.csv", "a.pdf"}));
    }
}

// A cancel reaches a document's text search between its pages: the long search of the second
// document ends at once, and that document counts as not tried (no error of its own), whatever
// the number of jobs.
TEST(RunBatch, CancelStopsALongTextSearchWithinTheDocument) {
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(fmt::format("jobs {}", jobs));
        TempDir dir;
        const auto pdfs = MakePdfs(dir, {"a.pdf", "b.pdf"});
        // Each page of b.pdf costs the pattern a few million steps and holds no match.
        test::WriteTextPdf(pdfs[0], {"Payslip ab1"});
        test::WriteTextPdf(pdfs[1], std::vector<std::string>(60, std::string(20, 'a') + "c ab"));
        JobSettings settings = BatchSettings(dir);
        settings.Method = TextSearch;
        settings.Security.SearchRegex = "(a+)+b\\d";
        settings.Security.FirstPageToSearch = 0;
        settings.Security.LastPageToSearch = -1;
        HeadlessApplication app(nullptr);
        // Cancels once a.pdf is committed, while b.pdf is being searched.
        struct CancellingMonitor : ScriptedMonitor {
            void SetPosition(int done) override {
                ScriptedMonitor::SetPosition(done);
                cancelled = cancelled || done >= 1;
            }
            bool IsCancelled() override { return cancelled; }
            bool cancelled = false;
        } monitor;
        BatchOptions options;
        options.jobs = jobs;
        const BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor, options);
        ASSERT_TRUE(outcome.started);
        EXPECT_EQ(outcome.secured, 1);
        EXPECT_EQ(outcome.errors, std::vector<std::string>{});
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(outcome.not_tried, 1);
        EXPECT_EQ(test::ListFolder(dir.file("out")),
                  (std::vector<std::string>{"Passwords.csv", "a.pdf"}));
    }
}

// A copy that gets no password because the settings ask for none that it could get and allow
// everything is saved and counted secured, as the settings say, but the processing log and the
// warnings say that it has no password security.
TEST(RunBatch, SaysWhenACopyHasNoPasswordSecurity) {
    struct Case {
        const char* name;
        bool file_table; // the filename table in place of an open password that is not applied
    } cases[] = {{"no password", false}, {"filename table in place of the open password", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto pdfs = MakePdfs(dir, {"a.pdf"});
        JobSettings settings = BatchSettings(dir);
        settings.Method = KeywordTable;
        settings.HasOpenPassword = false;
        settings.HasPermissionPassword = true;
        settings.Security.PermPassword.clear();
        settings.Security.AllowAll = true;
        settings.Security.UseFileMapping = c.file_table;
        settings.Security.FileMapping = {{"a.pdf", "table-password"}};
        HeadlessApplication app(nullptr);
        ProcessingLog& log = ProcessingLog::Instance();
        ASSERT_TRUE(log.LogOpen(dir.file("processing.txt"), app));
        ScriptedMonitor monitor;
        const BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor);
        ASSERT_TRUE(outcome.started);
        log.LogClose(app);
        EXPECT_EQ(outcome.secured, 1);
        const std::string warning =
            "a.pdf was saved without password security: it got no password and every permission "
            "is allowed, so anyone can open and change the copy.";
        EXPECT_EQ(outcome.warnings, std::vector<std::string>{warning});
        const std::string processing = test::ReadFileBytes(dir.file("processing.txt"));
        const auto secured_line = processing.find("\tInput document secured : " + pdfs[0]);
        const auto warning_line = processing.find(": \tWarning : " + warning + "\r\n");
        EXPECT_NE(secured_line, std::string::npos) << processing;
        EXPECT_NE(warning_line, std::string::npos) << processing;
        EXPECT_LT(secured_line, warning_line);
        // The record says what the copy got: no password at all.
        const std::string records = test::ReadFileBytes(settings.PasswordFile);
        EXPECT_TRUE(records.ends_with("," + dir.file("out/a.pdf") + ",\"\",\"\"\r\n")) << records;
        if (test::HaveTools({"mutool", "pdfinfo", "qpdf"})) {
            EXPECT_TRUE(test::MuPdfText(dir.file("out/a.pdf"), "").has_value());
        }
    }
}

// A password log that other users can read is used, with a warning on the terminal (the
// application's alert) and in the processing log.
TEST(RunBatch, WarnsWhenOthersCanReadThePasswordLog) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf"});
    JobSettings settings = BatchSettings(dir);
    std::filesystem::create_directories(dir.file("out"));
    test::WriteFileBytes(settings.PasswordFile, "");
    ASSERT_EQ(::chmod(settings.PasswordFile.c_str(), 0644), 0);
    std::FILE* alerts = std::tmpfile();
    ASSERT_NE(alerts, nullptr);
    HeadlessApplication app(alerts);
    ProcessingLog& log = ProcessingLog::Instance();
    ASSERT_TRUE(log.LogOpen(dir.file("processing.txt"), app));
    ScriptedMonitor monitor;
    BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor);
    ASSERT_TRUE(outcome.started);
    log.LogClose(app);
    EXPECT_EQ(outcome.secured, 1);

    const std::string warning = "The password file " + settings.PasswordFile +
                                " can be read by other users of this computer (mode 0644); "
                                "'chmod 600' keeps its passwords to you.";
    std::rewind(alerts);
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, alerts);
    std::fclose(alerts);
    EXPECT_EQ(std::string(buffer, n), warning + "\n");
    EXPECT_NE(
        test::ReadFileBytes(dir.file("processing.txt")).find(": Warning : " + warning + "\r\n"),
        std::string::npos);
}

// A password log whose last record a power cut tore off: the terminal and the processing log
// say so, and the batch's record starts on a line of its own after the kept fragment.
TEST(RunBatch, SaysWhenThePasswordLogEndedWithAnIncompleteRecord) {
    TempDir dir;
    const auto pdfs = MakePdfs(dir, {"a.pdf"});
    JobSettings settings = BatchSettings(dir);
    std::filesystem::create_directories(dir.file("out"));
    const std::string fragment = "01/02/03 04:05:06,/elsewhere/x.pdf,\"secr";
    test::WriteFileBytes(settings.PasswordFile, fragment);
    ASSERT_EQ(::chmod(settings.PasswordFile.c_str(), 0600), 0);
    std::FILE* alerts = std::tmpfile();
    ASSERT_NE(alerts, nullptr);
    HeadlessApplication app(alerts);
    ProcessingLog& log = ProcessingLog::Instance();
    ASSERT_TRUE(log.LogOpen(dir.file("processing.txt"), app));
    ScriptedMonitor monitor;
    BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor);
    ASSERT_TRUE(outcome.started);
    log.LogClose(app);
    EXPECT_EQ(outcome.secured, 1);

    const std::string note = "The password file " + settings.PasswordFile +
                             " ended with an incomplete record; it was kept, and the next "
                             "records start on a new line.";
    std::rewind(alerts);
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, alerts);
    std::fclose(alerts);
    EXPECT_EQ(std::string(buffer, n), note + "\n");
    EXPECT_NE(test::ReadFileBytes(dir.file("processing.txt")).find(": Warning : " + note + "\r\n"),
              std::string::npos);
    const std::string text = test::ReadFileBytes(settings.PasswordFile);
    ASSERT_TRUE(text.starts_with(fragment + "\r\n")) << text;
    EXPECT_EQ(CrLfLines(text).size(), 2u);
}

// An input name that is not UTF-8: the output name has U+FFFD in its place, the XML log (which
// no reader would accept with the raw bytes) stays readable and names the real file, and the
// processing log is UTF-8 too.
TEST(RunBatch, InputNameThatIsNotUtf8) {
    TempDir dir;
    const auto made = MakePdfs(dir, {"cafe.pdf"});
    const std::vector<std::string> pdfs{dir.file("caf\xE9.pdf")};
    std::filesystem::rename(made[0], pdfs[0]);
    JobSettings settings = BatchSettings(dir);
    settings.PasswordFile = dir.file("out/Passwords.xml");
    HeadlessApplication app(nullptr);
    ProcessingLog& log = ProcessingLog::Instance();
    ASSERT_TRUE(log.LogOpen(dir.file("processing.txt"), app));
    ScriptedMonitor monitor;
    BatchOutcome outcome = RunBatch(settings, pdfs, app, monitor);
    ASSERT_TRUE(outcome.started);
    log.LogClose(app);
    ASSERT_EQ(outcome.secured, 1);

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(settings.PasswordFile.c_str()), tinyxml2::XML_SUCCESS);
    const auto* record = doc.RootElement()->FirstChildElement("record");
    ASSERT_NE(record, nullptr);
    const std::string logged = record->FirstChildElement("filepath")->GetText();
    EXPECT_EQ(logged, dir.file("out/caf\xEF\xBF\xBD.pdf"));
    EXPECT_TRUE(test::FileExists(logged));
    const std::string processing = test::ReadFileBytes(dir.file("processing.txt"));
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(processing)), processing) << "valid UTF-8";
}

} // namespace
} // namespace tessaril
