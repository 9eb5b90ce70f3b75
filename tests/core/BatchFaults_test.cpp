// SPDX-License-Identifier: AGPL-3.0-or-later
// A small batch run with one file-system call failing, at every point in turn and for every
// kind of call, with both password log formats; and on a real small file system that fills up
// and on a read-only one. After each run: every published output has its record and opens with
// the recorded password, no record names an output that was not published, nothing half
// written sits under an output name, every failed document is reported by name with the
// system's reason, and the next run sweeps whatever temporary file is left.

#include "core/batch/RunBatch.h"

#include "BatchFixture.h"
#include "core/logs/ProcessingLog.h"
#include "host/HeadlessApplication.h"
#include "support/FaultyFileIo.h"
#include "support/PdfReaders.h"
#include "support/SmallFileSystem.h"
#include "util/AtomicFile.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <set>
#include <sys/mount.h>
#include <unistd.h>

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileIo;
using test::TempDir;

// The command-line host with the file system of the test.
class FaultyApplication : public HeadlessApplication {
public:
    explicit FaultyApplication(FileIo& io) : HeadlessApplication(nullptr), m_io(io) {}
    FileIo& Files() const override { return m_io; }

private:
    FileIo& m_io;
};

struct Record {
    std::string path;
    std::string open_password;
};

// The records of a password log; `whole` is false when the file is not a complete log (a line
// without CR LF, XML that does not parse).
std::vector<Record> ReadRecords(const std::string& file, bool xml, bool& whole) {
    whole = true;
    std::vector<Record> records;
    if (!test::FileExists(file)) {
        return records;
    }
    const std::string text = test::ReadFileBytes(file);
    if (xml) {
        if (text.empty()) {
            return records; // an empty log counts as a new one
        }
        tinyxml2::XMLDocument doc;
        if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
            whole = false;
            return records;
        }
        for (auto* r = doc.RootElement()->FirstChildElement("record"); r;
             r = r->NextSiblingElement("record")) {
            const auto* path = r->FirstChildElement("filepath");
            const auto* open = r->FirstChildElement("password_open");
            records.push_back({path && path->GetText() ? path->GetText() : "",
                               open && open->GetText() ? open->GetText() : ""});
        }
        return records;
    }
    if (!text.empty() && !text.ends_with("\r\n")) {
        whole = false;
    }
    for (const std::string& line : test::CrLfLines(text)) {
        // time,path,"open","perms": the test's paths hold no comma or quote.
        const auto first = line.find(',');
        const auto second = line.find(",\"", first + 1);
        const auto close = line.find('"', second + 2);
        if (first == std::string::npos || second == std::string::npos ||
            close == std::string::npos) {
            whole = false;
            continue;
        }
        records.push_back({line.substr(first + 1, second - first - 1),
                           line.substr(second + 2, close - second - 2)});
    }
    return records;
}

// Paths of the secured copies in `folder`: its visible PDF files.
std::vector<std::string> Published(const std::string& folder) {
    std::vector<std::string> paths;
    for (const std::string& name : test::ListFolder(folder)) {
        if (name.ends_with(".pdf") && !name.starts_with(".")) {
            paths.push_back(folder + "/" + name);
        }
    }
    return paths;
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : test::ListFolder(folder)) {
        if (IsTemporaryFileName(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// What a killed run leaves in its output folder: a copy that was never published, and a
// temporary file of an earlier version.
void PlantLeftovers(const std::string& out) {
    fs::create_directories(out);
    test::WriteFileBytes(out + "/.a.pdf.tmp-zz00zz00", "%PDF-1.7 half");
    test::WriteFileBytes(out + "/.tessaril-4d2-0-1f.tmp", "half");
}

class BatchFaults : public ::testing::Test {
protected:
    void SetUp() override {
        m_inputs = test::MakePdfs(m_pdfs, {"a.pdf", "b.pdf", "sub/a.pdf", "c.pdf"});
        // The copies are checked with MuPDF where it is installed (always in CI).
        m_check_pdfs = test::HaveTools({"mutool"});
    }

    JobSettings Settings(const std::string& out, const std::string& log) const {
        JobSettings settings = test::BatchSettings(m_pdfs);
        settings.OutputFolder = out + "/";
        settings.PasswordFile = log;
        return settings;
    }

    using Outcome = BatchOutcome;

    // One batch through `app`, with the processing log in the output folder as a job keeps it.
    Outcome Run(const std::string& out, const std::string& log, ApplicationServices& app) const {
        JobSettings settings = Settings(out, log);
        fs::create_directories(out);
        ProcessingLog& processing = ProcessingLog::Instance();
        processing.LogOpen(out + "/TessarilProcessingLog.txt", app);
        test::ScriptedMonitor monitor;
        const Outcome outcome = RunBatch(settings, m_inputs, app, monitor);
        processing.LogClose(app);
        return outcome;
    }

    // The invariants that hold after any run, whatever failed in it. `reason` is the system's
    // text that every failed document's message must give (empty: not checked).
    void CheckRun(const Outcome& outcome, const std::string& out, const std::string& log, bool xml,
                  const std::string& reason, bool check_pdfs) const {
        bool whole = true;
        const std::vector<Record> records = ReadRecords(log, xml, whole);
        EXPECT_TRUE(whole) << "the password log is not complete:\n" << test::ReadFileBytes(log);
        std::map<std::string, std::string> by_path;
        for (const Record& r : records) {
            EXPECT_TRUE(by_path.emplace(r.path, r.open_password).second)
                << "two records for " << r.path;
        }
        const std::vector<std::string> published = Published(out);
        for (const std::string& path : published) {
            const auto it = by_path.find(path);
            if (it == by_path.end()) {
                ADD_FAILURE() << "published without its record: " << path;
                continue;
            }
            if (check_pdfs) {
                const auto text = test::MuPdfText(path, it->second);
                EXPECT_TRUE(text && text->find("Document ") != std::string::npos)
                    << path << " does not open whole with its recorded password";
            }
        }
        for (const Record& r : records) {
            EXPECT_TRUE(std::find(published.begin(), published.end(), r.path) != published.end())
                << "a record for an output that was not published: " << r.path;
        }
        if (!outcome.started) {
            EXPECT_EQ(outcome.secured, 0);
            EXPECT_EQ(outcome.errors.size(), 1u);
            return;
        }
        EXPECT_EQ(outcome.secured + static_cast<int>(outcome.errors.size()), 4)
            << "every document is secured or reported";
        for (const std::string& e : outcome.errors) {
            // By its input's name, or by its output's ("a_1.pdf" for the second "a.pdf").
            const bool named = std::any_of(m_inputs.begin(), m_inputs.end(), [&](const auto& in) {
                const fs::path input(in);
                return e.find(input.filename().string()) != std::string::npos ||
                       e.find(out + "/" + input.stem().string()) != std::string::npos;
            });
            EXPECT_TRUE(named) << "the message names no document: " << e;
            if (!reason.empty()) {
                EXPECT_NE(e.find(reason), std::string::npos)
                    << "the message does not give the reason (" << reason << "): " << e;
            }
        }
    }

    TempDir m_pdfs;
    std::vector<std::string> m_inputs;
    bool m_check_pdfs = false;
};

// Each kind of call with the error a real file system gives for it.
struct FaultKind {
    FileOp op;
    int error;
};
const FaultKind kKinds[] = {
    {FileOp::Open, EACCES},  {FileOp::Write, ENOSPC}, {FileOp::Sync, EIO},
    {FileOp::Rename, EIO},   {FileOp::Close, EIO},    {FileOp::Unlink, EBUSY},
    {FileOp::Truncate, EIO}, {FileOp::Chmod, EPERM},
};

TEST_F(BatchFaults, EveryFailingCallLeavesOutputsAndRecordsInStep) {
    for (const bool xml : {false, true}) {
        const std::string log_name = xml ? "Passwords.xml" : "Passwords.csv";
        // How many calls of each kind a clean run makes.
        std::map<FileOp, int> counts;
        {
            TempDir dir;
            FaultyFileIo io;
            FaultyApplication app(io);
            PlantLeftovers(dir.file("out"));
            const Outcome clean = Run(dir.file("out"), dir.file("out/" + log_name), app);
            EXPECT_EQ(Temporaries(dir.file("out")), std::vector<std::string>{});
            ASSERT_TRUE(clean.started);
            ASSERT_EQ(clean.secured, 4) << ::testing::PrintToString(clean.errors);
            for (const FaultKind& kind : kKinds) {
                counts[kind.op] = io.Count(kind.op);
                RecordProperty(fmt::format("{}_{}_calls", xml ? "xml" : "csv", FileOpName(kind.op)),
                               counts[kind.op]);
            }
            // The order of a commit: the copy synced, its record written and synced, then the
            // rename. Records are written in groups with one sync for the group, so the test
            // follows the bytes: at every rename to an output, the log's synced bytes name it.
            const auto trace = io.Trace();
            int renames = 0;
            std::string written_log, synced_log;
            std::set<std::string> synced_copies;
            for (const auto& e : trace) {
                if (e.op == FileOp::Write && e.path.ends_with(log_name)) {
                    written_log += e.data;
                } else if (e.op == FileOp::Sync && e.path.ends_with(log_name)) {
                    synced_log = written_log;
                } else if (e.op == FileOp::Sync) {
                    synced_copies.insert(e.path);
                } else if (e.op == FileOp::Rename && e.to.ends_with(".pdf")) {
                    ++renames;
                    EXPECT_TRUE(synced_copies.contains(e.path))
                        << e.to << " renamed before its copy was synced";
                    EXPECT_NE(synced_log.find(e.to), std::string::npos)
                        << e.to << " renamed before its record was synced";
                }
            }
            EXPECT_EQ(renames, 4);
            EXPECT_GE(counts[FileOp::Rename], 4);
        }
        for (const FaultKind& kind : kKinds) {
            // The documents run on several workers and their records are committed in groups,
            // so a run's number of calls of a kind varies a little: the faults go on past the
            // clean run's count until one is no longer reached.
            for (int n = 1;; ++n) {
                SCOPED_TRACE(fmt::format("{} log, {} #{} of {} fails ({})", xml ? "XML" : "CSV",
                                         FileOpName(kind.op), n, counts[kind.op],
                                         std::strerror(kind.error)));
                TempDir dir;
                const std::string out = dir.file("out");
                const std::string log = dir.file("out/" + log_name);
                PlantLeftovers(out);
                FaultyFileIo io;
                io.Arm(kind.op, n, kind.error);
                FaultyApplication app(io);
                const Outcome outcome = Run(out, log, app);
                if (!io.Fired()) {
                    EXPECT_GT(n, counts[kind.op] / 2) << "far fewer calls than a clean run";
                    break;
                }
                CheckRun(outcome, out, log, xml, std::strerror(kind.error), m_check_pdfs);
                // A batch that started swept the folder and cleaned up after itself (one that
                // could not open its password log leaves the folder to the next run).
                if (outcome.started && kind.op != FileOp::Unlink) {
                    EXPECT_EQ(Temporaries(out), std::vector<std::string>{})
                        << "left behind though its removal did not fail";
                }

                // The next run, on the real file system, sweeps what is left and goes on.
                HeadlessApplication real(nullptr);
                const Outcome next = Run(out, log, real);
                EXPECT_TRUE(next.started);
                EXPECT_EQ(next.secured, 4) << ::testing::PrintToString(next.errors);
                CheckRun(next, out, log, xml, "", false);
                EXPECT_EQ(Temporaries(out), std::vector<std::string>{});
            }
        }
    }
}

// A copy whose publishing fails (its name taken at the last moment, or the rename failing) has
// its record taken back; when that take-back fails too, the document fails with both reasons,
// its record stays exactly once (never written a second time under another name), and the other
// documents of its group are published under the names their records give.
TEST_F(BatchFaults, FailedPublishAndFailedTakeBack) {
    struct Case {
        int publish_error; // of the first rename of a copy
        bool take_back_fails;
    } cases[] = {{EEXIST, false}, {EIO, false}, {EEXIST, true}, {EIO, true}};
    for (const bool xml : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{} log, rename fails with {}, take-back {}",
                                     xml ? "XML" : "CSV", std::strerror(c.publish_error),
                                     c.take_back_fails ? "fails" : "works"));
            const std::string log_name = xml ? "Passwords.xml" : "Passwords.csv";
            TempDir dir;
            const std::string out = dir.file("out");
            const std::string log = dir.file("out/" + log_name);
            FaultyFileIo io;
            io.Arm(FileOp::Rename, 1, c.publish_error);
            if (c.take_back_fails) {
                // CSV takes records back by truncating, XML by writing the end tag over them.
                io.ArmFollowUp(xml ? FileOp::Write : FileOp::Truncate, log_name, EIO);
            }
            FaultyApplication app(io);
            const Outcome outcome = Run(out, log, app);
            ASSERT_TRUE(io.Fired());
            ASSERT_TRUE(outcome.started);
            if (!c.take_back_fails) {
                CheckRun(outcome, out, log, xml, "", m_check_pdfs);
                // A name taken at the last moment only moves the copy to the next name.
                EXPECT_EQ(outcome.secured, c.publish_error == EEXIST ? 4 : 3)
                    << ::testing::PrintToString(outcome.errors);
                continue;
            }
            ASSERT_EQ(outcome.errors.size(), 1u);
            EXPECT_EQ(outcome.secured, 3);
            const std::string& error = outcome.errors[0];
            EXPECT_NE(error.find("could not be taken back (Input/output error)"), std::string::npos)
                << error;
            EXPECT_NE(error.find(c.publish_error == EEXIST ? "the name was taken meanwhile"
                                                           : "Input/output error"),
                      std::string::npos)
                << error;
            bool whole = true;
            const std::vector<Record> records = ReadRecords(log, xml, whole);
            EXPECT_TRUE(whole);
            std::map<std::string, int> seen;
            for (const Record& r : records) {
                ++seen[r.path];
            }
            EXPECT_EQ(records.size(), 4u) << "one record per document, none written twice";
            const std::vector<std::string> published = Published(out);
            EXPECT_EQ(published.size(), 3u);
            for (const Record& r : records) {
                EXPECT_EQ(seen[r.path], 1) << r.path;
                const bool is_published =
                    std::find(published.begin(), published.end(), r.path) != published.end();
                if (!is_published) {
                    EXPECT_NE(error.find(r.path), std::string::npos)
                        << "the message names the record that stays: " << r.path;
                } else if (m_check_pdfs) {
                    const auto text = test::MuPdfText(r.path, r.open_password);
                    EXPECT_TRUE(text && text->find("Document ") != std::string::npos) << r.path;
                }
            }
            EXPECT_EQ(Temporaries(out), std::vector<std::string>{});
        }
    }
}

using test::SmallFileSystem;

// Skips the test when no file system can be mounted here; under CI only when mounting is
// impossible on the machine (not root), never silently.
#define REQUIRE_MOUNTED(filesystem)                                                                \
    do {                                                                                           \
        if (!(filesystem).mounted()) {                                                             \
            if (::tessaril::test::InCi() && ::geteuid() == 0) {                                    \
                FAIL() << "cannot mount a tmpfs as root: " << (filesystem).error();                \
            }                                                                                      \
            GTEST_SKIP() << "no tmpfs can be mounted here (" << (filesystem).error()               \
                         << "): the real full and read-only file systems are not tried";           \
        }                                                                                          \
    } while (0)

// A disk that fills up: the output folder on a 64 KiB tmpfs filled to a little less free space
// each time, from room for everything down to none.
TEST_F(BatchFaults, FullFileSystem) {
    for (const bool xml : {false, true}) {
        std::set<std::string> seen; // how the runs ended: all, some or none secured
        for (int free_pages = 8; free_pages >= 0; --free_pages) {
            SCOPED_TRACE(fmt::format("{} log, {} pages free", xml ? "XML" : "CSV", free_pages));
            TempDir dir;
            const std::string small = dir.file("small");
            SmallFileSystem filesystem(small, "size=64k,mode=0700");
            REQUIRE_MOUNTED(filesystem);
            const std::string out = small + "/out";
            const std::string log = out + (xml ? "/Passwords.xml" : "/Passwords.csv");
            fs::create_directories(out);
            // Fill all but `free_pages` pages.
            const long page = ::sysconf(_SC_PAGESIZE);
            const std::string filler(static_cast<std::size_t>(page), 'f');
            for (int i = 0;; ++i) {
                const fs::space_info space = fs::space(small);
                if (space.available <= static_cast<std::uintmax_t>(free_pages * page)) {
                    break;
                }
                test::WriteFileBytes(fmt::format("{}/filler{}", small, i), filler);
            }
            HeadlessApplication app(nullptr);
            const Outcome outcome = Run(out, log, app);
            CheckRun(outcome, out, log, xml, free_pages >= 8 ? "" : "No space left on device",
                     m_check_pdfs);
            EXPECT_EQ(Temporaries(out), std::vector<std::string>{});
            if (free_pages >= 8) {
                EXPECT_EQ(outcome.secured, 4) << ::testing::PrintToString(outcome.errors);
            }
            seen.insert(outcome.secured == 4 ? "all" : outcome.secured > 0 ? "some" : "none");
        }
        // The disk filled up in the middle of a batch at least once.
        EXPECT_EQ(seen, (std::set<std::string>{"all", "some", "none"}));
    }
}

// A read-only file system: under the outputs (each document fails with the system's reason and
// leaves no record), and under the password log too (the batch does not start).
TEST_F(BatchFaults, ReadOnlyFileSystem) {
    for (const bool xml : {false, true}) {
        for (const bool log_inside : {false, true}) {
            SCOPED_TRACE(fmt::format("{} log {} the read-only file system", xml ? "XML" : "CSV",
                                     log_inside ? "on" : "beside"));
            TempDir dir;
            const std::string small = dir.file("small");
            SmallFileSystem filesystem(small, "size=1m,mode=0700");
            REQUIRE_MOUNTED(filesystem);
            const std::string out = small + "/out";
            fs::create_directories(out);
            ASSERT_TRUE(filesystem.MakeReadOnly()) << std::strerror(errno);
            const std::string log =
                (log_inside ? out : dir.path()) + (xml ? "/Passwords.xml" : "/Passwords.csv");
            HeadlessApplication app(nullptr);
            JobSettings settings = Settings(out, log);
            test::ScriptedMonitor monitor;
            const Outcome outcome = RunBatch(settings, m_inputs, app, monitor);
            EXPECT_EQ(outcome.started, !log_inside);
            EXPECT_EQ(outcome.secured, 0);
            CheckRun(outcome, out, log, xml, log_inside ? "" : "Read-only file system",
                     m_check_pdfs);
            EXPECT_EQ(test::ListFolder(out), std::vector<std::string>{});
        }
    }
}

} // namespace
} // namespace tessaril
