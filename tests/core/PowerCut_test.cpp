// SPDX-License-Identifier: AGPL-3.0-or-later
// Power cuts in the middle of a batch: the batch runs on a file system that loses, at the cut,
// whatever was not yet synced (PowerCutFileIo), at every sync and rename and at random calls;
// then the next run on the same password log, or a repair alone, starts on what the disk kept.
// Afterwards the newest record for every output name opens the file under that name, every
// file under an output name has such a record, both logs parse, and after the next run no
// temporary file of the cut run is left.

#include "core/batch/RunBatch.h"
#include "core/logs/CommitRecovery.h"

#include "BatchFixture.h"
#include "core/logs/ProcessingLog.h"
#include "host/HeadlessApplication.h"
#include "support/PowerCutFileIo.h"
#include "util/AtomicFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <qpdf/QPDF.hh>
#include <random>
#include <tinyxml2.h>

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::PowerCutFileIo;
using test::TempDir;

class CutApplication : public HeadlessApplication {
public:
    explicit CutApplication(FileIo& io) : HeadlessApplication(nullptr), m_io(io) {}
    FileIo& Files() const override { return m_io; }

private:
    FileIo& m_io;
};

struct LogRecord {
    std::string path;
    std::string open_password;
};

// The records of a CSV log as an ordinary CSV reader takes them (RFC 4180: quoted fields with
// doubled quotes, records ending in CR LF); false when the text is not whole rows of 4 fields.
bool ReadCsv(const std::string& text, std::vector<LogRecord>& records) {
    std::vector<std::string> row(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                row.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            if (row.size() != 4) {
                return false;
            }
            records.push_back({row[1], row[2]});
            row.assign(1, std::string());
            ++i;
        } else {
            row.back().push_back(c);
        }
    }
    return !quoted && row.size() == 1 && row[0].empty();
}

bool ReadXml(const std::string& text, std::vector<LogRecord>& records) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) {
        return false;
    }
    for (auto* r = doc.RootElement()->FirstChildElement("record"); r;
         r = r->NextSiblingElement("record")) {
        const auto* path = r->FirstChildElement("filepath");
        const auto* open = r->FirstChildElement("password_open");
        records.push_back({path && path->GetText() ? path->GetText() : "",
                           open && open->GetText() ? open->GetText() : ""});
    }
    return true;
}

// Whether qpdf opens `pdf` with `password` and finds its page.
bool OpensWith(const std::string& pdf, const std::string& password) {
    try {
        QPDF reader;
        reader.setSuppressWarnings(true);
        reader.processFile(pdf.c_str(), password.c_str());
        return reader.isEncrypted() && reader.getAllPages().size() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

struct Config {
    bool xml;
    int jobs;
    bool do_not_overwrite;
};

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        // 40 documents: three with the same name in other folders and one that is no PDF.
        std::vector<std::string> names;
        for (int i = 0; i < 36; ++i) {
            names.push_back(fmt::format("in/d{:02}.pdf", i));
        }
        for (const char* folder : {"x", "y", "z"}) {
            names.push_back(fmt::format("in/{}/same.pdf", folder));
        }
        m_inputs = test::MakePdfs(m_dir, names);
        m_inputs.insert(m_inputs.begin() + 17, m_dir.file("in/broken.pdf"));
        test::WriteFileBytes(m_inputs[17], "%PDF-1.4\nnot really a PDF\n");
    }

    std::string Work() const { return m_dir.file("work"); }
    std::string Out() const { return m_dir.file("work/out"); }
    std::string Log(const Config& c) const {
        return m_dir.file(c.xml ? "work/logs/Passwords.xml" : "work/logs/Passwords.csv");
    }

    int Run(const Config& c, const std::vector<std::string>& inputs, ApplicationServices& app) {
        JobSettings settings = test::BatchSettings(m_dir);
        settings.OutputFolder = Out() + "/";
        settings.PasswordFile = Log(c);
        settings.DoNotOverwrite = c.do_not_overwrite;
        fs::create_directories(Out());
        ProcessingLog log;
        test::ScriptedMonitor monitor;
        BatchOptions options;
        options.jobs = c.jobs;
        options.log = &log;
        return RunBatch(settings, inputs, app, monitor, options).secured;
    }

    // The invariants after a repair or the next run.
    void Check(const Config& c, bool after_run) const {
        const std::string text = test::ReadFileBytes(Log(c));
        std::vector<LogRecord> records;
        ASSERT_TRUE(c.xml ? ReadXml(text, records) : ReadCsv(text, records))
            << "the password log does not parse:\n"
            << text;
        std::map<std::string, std::string> newest;
        for (const LogRecord& r : records) {
            newest[r.path] = r.open_password;
        }
        for (const auto& [path, password] : newest) {
            EXPECT_TRUE(OpensWith(path, password))
                << "the newest record for " << path << " does not open a file there";
        }
        for (const std::string& name : test::ListFolder(Out())) {
            if (name.ends_with(".pdf") && !name.starts_with(".")) {
                EXPECT_TRUE(newest.contains(Out() + "/" + name))
                    << name << " has no record in the password log";
            }
        }
        if (after_run) {
            for (const std::string& folder : {Out(), FolderOf(Log(c))}) {
                for (const std::string& name : test::ListFolder(folder)) {
                    EXPECT_FALSE(IsTemporaryFileName(name)) << name << " was left behind";
                    EXPECT_FALSE(name.ends_with(".journal")) << name << " was left behind";
                }
            }
        }
    }

    void Restore() const {
        fs::remove_all(Work());
        fs::copy(m_dir.file("saved"), Work(), fs::copy_options::recursive);
    }

    TempDir m_dir;
    std::vector<std::string> m_inputs;
};

// A cut: before or after the n-th call of a kind, or before the n-th call of any kind.
struct Cut {
    std::optional<FileOp> op;
    int nth = 0;
    bool after = false;
};

TEST_F(PowerCut, TheNextRunOrARepairFinishesEveryCut) {
    const Config configs[] = {
        {false, 1, true}, {false, 1, false}, {false, 4, true}, {false, 4, false},
        {true, 1, true},  {true, 1, false},  {true, 4, true},  {true, 4, false},
    };
    // Cuts at syncs and renames, and at random calls, per configuration: about 200 cuts in all,
    // which keeps the table near a minute.
    const char* wanted = std::getenv("TESSARIL_POWER_CUTS");
    const bool all = wanted && std::string(wanted) == "all";
    const std::size_t kCutsPerConfig = wanted && !all ? std::stoul(wanted) : 21;
    constexpr int kRandomCuts = 4;
    const std::vector<std::string> next_inputs = {m_inputs[0], m_inputs[36]};
    int cuts = 0;
    for (std::size_t k = 0; k < std::size(configs); ++k) {
        const Config& c = configs[k];
        // A folder secured before: the batch numbers its copies or replaces those files.
        fs::remove_all(Work());
        PowerCutFileIo uncut(0);
        CutApplication before(uncut);
        ASSERT_EQ(Run(c, m_inputs, before), 39);
        fs::remove_all(m_dir.file("saved"));
        fs::copy(Work(), m_dir.file("saved"), fs::copy_options::recursive);
        // How many calls a whole run makes.
        Restore();
        PowerCutFileIo counter(0);
        {
            CutApplication app(counter);
            ASSERT_EQ(Run(c, m_inputs, app), 39);
        }
        std::vector<Cut> every;
        for (const FileOp op : {FileOp::Sync, FileOp::Rename}) {
            for (int n = 1; n <= counter.Count(op); ++n) {
                every.push_back({op, n, false});
                every.push_back({op, n, true});
            }
        }
        // Each configuration takes every stride-th of them, from an offset of its own, so that
        // together they reach every sync and rename; TESSARIL_POWER_CUTS=all takes all of them.
        const std::size_t stride =
            all ? 1
                : std::max<std::size_t>(1, (every.size() + kCutsPerConfig - 1) / kCutsPerConfig);
        std::vector<Cut> plan;
        for (std::size_t i = k % stride; i < every.size(); i += stride) {
            plan.push_back(every[i]);
        }
        std::mt19937 random(static_cast<unsigned>(k));
        for (int i = 0; i < kRandomCuts; ++i) {
            plan.push_back({std::nullopt,
                            1 + static_cast<int>(random() % static_cast<unsigned>(counter.Calls())),
                            false});
        }
        for (std::size_t p = 0; p < plan.size(); ++p) {
            const Cut& cut = plan[p];
            SCOPED_TRACE(fmt::format("{} log, {} jobs, DoNotOverwrite {}: cut {} {} #{}",
                                     c.xml ? "XML" : "CSV", c.jobs, c.do_not_overwrite,
                                     cut.after ? "after" : "before",
                                     cut.op ? FileOpName(*cut.op) : "call", cut.nth));
            Restore();
            PowerCutFileIo io(k * 1000 + p);
            if (!cut.op) {
                io.CutBeforeCall(cut.nth);
            } else if (cut.after) {
                io.CutAfter(*cut.op, cut.nth);
            } else {
                io.CutBefore(*cut.op, cut.nth);
            }
            {
                CutApplication app(io);
                Run(c, m_inputs, app);
            }
            if (!io.WasCut()) {
                continue; // a run with fewer calls of that kind (several jobs)
            }
            io.Materialise();
            ++cuts;
            if (p % 2 == 0) {
                PowerCutFileIo repair(0);
                const CommitRecoveryReport report = RecoverInterruptedCommits(Log(c), repair);
                EXPECT_EQ(report.errors, std::vector<std::string>{});
                Check(c, false);
            } else {
                PowerCutFileIo uncut_next(0);
                CutApplication next(uncut_next);
                EXPECT_EQ(Run(c, next_inputs, next), 2);
                Check(c, true);
            }
            if (HasFatalFailure() || HasFailure()) {
                return;
            }
        }
    }
    RecordProperty("cuts", cuts);
    std::printf("%d power cuts\n", cuts);
}

} // namespace
} // namespace tessaril
