// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril run where data used to be lost: a full disk under the output folder, the password log,
// the processing log or a settings file; two runs appending to one XML password log at once;
// a second run that starts the log afresh; recursive input folders with linked folders; `settings`
// on links and devices; inputs that are not regular files. Everything is checked from the outside:
// what the program printed, which files exist, and whether every logged password opens its document
// (MuPDF).

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "passwords/FileTable.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tinyxml2.h>
#include <unistd.h>

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;

struct Record {
    std::string path, open;
};

// The records of a password log (CSV without commas or quotes in the paths, or XML).
std::vector<Record> ReadLog(const std::string& path) {
    std::vector<Record> records;
    if (path.ends_with(".xml") || path.find(".xml.") != std::string::npos) { // a kept copy too
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
        const auto* root = doc.FirstChildElement("records");
        for (const auto* r = root ? root->FirstChildElement("record") : nullptr; r;
             r = r->NextSiblingElement("record")) {
            const auto text = [r](const char* name) {
                const auto* e = r->FirstChildElement(name);
                return std::string(e && e->GetText() ? e->GetText() : "");
            };
            records.push_back({text("filepath"), text("password_open")});
        }
        return records;
    }
    const std::string text = test::ReadFileBytes(path);
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 2;
        const size_t first = line.find(',');
        const size_t second = line.find(",\"", first + 1);
        const size_t third = line.find("\",\"", second + 2);
        records.push_back({line.substr(first + 1, second - first - 1),
                           line.substr(second + 2, third - second - 2)});
    }
    return records;
}

// Every record's file exists and opens with its logged password; the text names `inputs`.
void ExpectOpens(const std::vector<Record>& records) {
    for (const Record& r : records) {
        const auto text = test::MuPdfText(r.path, r.open);
        EXPECT_TRUE(text.has_value()) << r.path << " does not open with its logged password";
    }
}

// The file names in `folder` that end in ".pdf" or look like temporary files.
std::vector<std::string> Outputs(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) {
        return names;
    }
    for (const std::string& name : test::ListFolder(folder)) {
        if (name.ends_with(".pdf") || name.find(".tmp") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// Writes zeros into `folder` until the file system says it is full.
void FillUp(const std::string& folder) {
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, '\0');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    EXPECT_TRUE(errno == ENOSPC || errno == EFBIG) << std::strerror(errno);
    ::close(fd);
}

class RunSafety : public ::testing::Test {
protected:
    void SetUp() override { NEED_TOOLS("mutool", "pdfinfo", "qpdf"); }

    // Runs tessaril with `args`; `unattended` sets the variables of an unattended run.
    ProcessResult Tessaril(const std::vector<std::string>& args, unsigned long file_size_limit = 0,
                           const std::map<std::string, std::string>& unattended = {}) {
        std::vector<std::string> argv{test::BuiltProgram("tessaril")};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        options.env = {{"HOME", m_dir.path()}, {"XDG_CONFIG_HOME", m_dir.file(".config")}};
        options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                             "TESSARIL_LOG_FILE"};
        for (const auto& [name, value] : unattended) {
            options.env[name] = value;
            std::erase(options.unset_env, name);
        }
        options.cwd = m_dir.path();
        options.file_size_limit = file_size_limit;
        return test::RunProcess(argv, options);
    }

    // A settings file at `path`: generated open passwords, AES-128 (quick), the given places.
    std::string Settings(const std::string& path, const std::string& output_folder,
                         const std::string& password_file, bool do_not_overwrite = true,
                         bool append = true) {
        JobSettings job;
        job.AppendPasswords = append;
        job.Method = AutoGenerate;
        job.HasOpenPassword = true;
        job.HasPermissionPassword = false;
        job.Security.EncryptionMethod = AesWith128BitKey;
        job.OutputFolder = output_folder;
        job.PasswordFile = password_file;
        job.DoNotOverwrite = do_not_overwrite;
        EXPECT_TRUE(SaveSettingsFile(job, path));
        return path;
    }

    // One-page PDFs in dir/in/; returns their paths.
    std::vector<std::string> Pdfs(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const auto& name : names) {
            paths.push_back(m_dir.file("in/" + name));
            fs::create_directories(fs::path(paths.back()).parent_path());
            test::WriteTextPdf(paths.back(), {"Document " + name});
        }
        return paths;
    }

    // Runs `tessaril run` with each of the two settings files at the same time over the PDF
    // files of in/ (`more` added to both), expects both to succeed, and returns the records of
    // the password log both use, which must hold one record per document of each run.
    std::vector<Record> RunTwoAtOnce(const std::string (&settings)[2],
                                     const std::vector<std::string>& more, std::size_t documents) {
        ProcessResult results[2];
        std::thread runs[2];
        for (int run = 0; run < 2; ++run) {
            std::vector<std::string> args = {"run", "--settings", settings[run], "--input-folder",
                                             m_dir.file("in")};
            args.insert(args.end(), more.begin(), more.end());
            runs[run] = std::thread([this, args, run, &results] { results[run] = Tessaril(args); });
        }
        for (auto& run : runs) {
            run.join();
        }
        for (const ProcessResult& r : results) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        }
        JobSettings job;
        EXPECT_TRUE(LoadSettingsFile(job, settings[0]));
        const auto records = ReadLog(job.PasswordFile);
        EXPECT_EQ(records.size(), 2 * documents);
        return records;
    }

    test::TempDir m_dir;
};

// The full-disk cases run on a small file system of their own where the machine allows mounting
// one (root in CI), else under a file size limit.
using test::SmallFileSystem;

// A full disk under each of the files a run writes. A save that fails leaves no output and no
// record and is reported with the system's reason; a record that cannot be written keeps its
// document unpublished; the run ends with status 1 and never says the documents were secured.
TEST_F(RunSafety, FullDiskLosesNothingAndSaysWhy) {
    const std::string small = m_dir.file("small");
    SmallFileSystem filesystem(small, "size=256k,mode=0700");
    // Without a file system of its own the same cases run under a file size limit: the writes
    // past it fail with EFBIG where a full disk gives ENOSPC.
    const unsigned long limit = filesystem.mounted() ? 0 : 64 * 1024;
    const std::string reason = filesystem.mounted() ? "No space left on device" : "File too large";
    RecordProperty("full_disk", filesystem.mounted() ? "tmpfs of 256 KiB" : "RLIMIT_FSIZE 64 KiB");
    std::printf("full disk cases on %s\n",
                filesystem.mounted() ? "a mounted tmpfs of 256 KiB" : "a 64 KiB file size limit");

    const std::string tiny = Pdfs({"tiny.pdf"})[0];
    // Pages of uncompressed text: about 700 KiB, more than the small file system holds.
    std::vector<std::string> pages(200, std::string());
    for (auto& page : pages) {
        for (int line = 0; line < 40; ++line) {
            page += std::string(90, static_cast<char>('a' + line % 26)) + "\n";
        }
    }
    const std::string big = m_dir.file("in/big.pdf");
    test::WriteTextPdf(big, pages, {"", "", true, false});
    ASSERT_GT(fs::file_size(big), 300u * 1024);

    // 1. The output folder fills up while the big document is written.
    {
        SCOPED_TRACE("output folder");
        const std::string out = filesystem.mounted() ? small + "/out" : m_dir.file("out1");
        const std::string log = m_dir.file("log1.csv");
        const auto settings = Settings(m_dir.file("job1.tessaril"), out, log);
        const ProcessResult r =
            Tessaril({"run", "--settings", settings, "--input", big, "--input", tiny}, limit);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.err, "Error 1: Error saving output document as: " + out + "/big.pdf (" +
                             reason + ")\n");
        EXPECT_NE(r.out.find("Total number of files secured: 1\n"), std::string::npos) << r.out;
        EXPECT_EQ(Outputs(out), std::vector<std::string>{"tiny.pdf"}) << "no half-written copy";
        const auto records = ReadLog(log);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].path, out + "/tiny.pdf");
        ExpectOpens(records);
        fs::remove_all(out);
    }

    // What follows needs a full disk under the file: an existing XML log, a settings file.
    const std::string place = filesystem.mounted() ? small : m_dir.file("place");
    fs::create_directories(place);
    const std::string xml_log = place + "/Passwords.xml";
    {
        const auto settings = Settings(m_dir.file("xml.tessaril"), m_dir.file("first"), xml_log);
        ASSERT_EQ(Tessaril({"run", "--settings", settings, "--input", tiny}).status, 0);
    }
    const std::string saved_settings =
        Settings(place + "/job.tessaril", m_dir.file("x"), m_dir.file("x.csv"));
    const std::string csv_log = place + "/Passwords.csv";
    // The XML log gets a comment that pads it: to a whole page of the tmpfs (so that a record
    // needs a new one), or past the file size limit.
    const auto pad_xml = [&](std::size_t size) {
        std::string text = test::ReadFileBytes(xml_log);
        const std::string frame = "    <!---->\r\n";
        const std::size_t missing = size - text.size();
        ASSERT_GT(missing, frame.size());
        text.insert(text.find("</records>"),
                    "    <!--" + std::string(missing - frame.size(), 'x') + "-->\r\n");
        test::WriteFileBytes(xml_log, text);
        ASSERT_EQ(fs::file_size(xml_log), size);
    };
    if (filesystem.mounted()) {
        pad_xml(4096);
        FillUp(small);
    } else {
        // Past the limit already: the logs and the settings file cannot grow or be rewritten.
        pad_xml(limit + 100);
        std::string old_records;
        while (old_records.size() <= limit) {
            old_records += "01/02/03 04:05:06,/old/x.pdf,\"pw\",\"\"\r\n";
        }
        test::WriteFileBytes(csv_log, old_records);
        ::chmod(csv_log.c_str(), 0600); // as the program makes it (else it warns)
        JobSettings job;
        ASSERT_TRUE(LoadSettingsFile(job, saved_settings));
        for (int i = 0; i < 3000; ++i) {
            job.Security.FileMapping[fmt::format("document-{:05}.pdf", i)] = "some password";
        }
        ASSERT_TRUE(SaveSettingsFile(job, saved_settings));
        ASSERT_GT(fs::file_size(saved_settings), limit);
    }

    // 2. The password log cannot take the record: no document is published.
    for (const std::string& log : {csv_log, xml_log}) {
        SCOPED_TRACE(log);
        const std::string before = test::FileExists(log) ? test::ReadFileBytes(log) : "";
        const std::string out = m_dir.file("out2");
        const auto settings = Settings(m_dir.file("job2.tessaril"), out, log);
        const ProcessResult r = Tessaril({"run", "--settings", settings, "--input", tiny}, limit);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.err,
                  "Error 1: Can't write the password record for tiny.pdf (" + reason + ").\n");
        EXPECT_EQ(Outputs(out), std::vector<std::string>{});
        EXPECT_EQ(test::FileExists(log) ? test::ReadFileBytes(log) : "", before);
        if (log == xml_log) {
            const auto records = ReadLog(log);
            ASSERT_EQ(records.size(), 1u) << "the log is whole and keeps its record";
        }
        fs::remove_all(out);
    }

    // 3. The processing log in a full output folder: the run says it could not be written.
    if (filesystem.mounted()) {
        const std::string out = small + "/out3";
        const auto settings = Settings(m_dir.file("job3.tessaril"), out, m_dir.file("log3.csv"));
        const ProcessResult r =
            Tessaril({"run", "--settings", settings, "--input", tiny, "--report"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("tessaril: cannot write the processing log " + out +
                             "/TessarilProcessingLog.txt (No space left on device)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Outputs(out), std::vector<std::string>{});
    }

    // 4. A settings file that cannot be rewritten stays as it was.
    {
        const std::string before = test::ReadFileBytes(saved_settings);
        const ProcessResult r =
            Tessaril({"settings", "set", saved_settings, "OutputFolder=/elsewhere"}, limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Can't save settings to a file: " + saved_settings +
                             " (Cannot write: " + reason + ")\n");
        EXPECT_EQ(test::ReadFileBytes(saved_settings), before);
        for (const std::string& name : test::ListFolder(place)) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";
        }
    }
}

// Two runs at the same time append to one XML password log: both succeed, every record of both
// is in the log, the log is well formed, and every logged password opens its document.
TEST_F(RunSafety, TwoRunsAtOnceKeepEveryXmlRecord) {
    std::vector<std::string> names;
    for (int i = 0; i < 15; ++i) {
        names.push_back(fmt::format("doc{:02}.pdf", i));
    }
    const auto inputs = Pdfs(names);
    const std::string log = m_dir.file("shared/Passwords.xml");
    const std::string settings[2] = {
        Settings(m_dir.file("job0.tessaril"), m_dir.file("out0"), log),
        Settings(m_dir.file("job1.tessaril"), m_dir.file("out1"), log)};
    const auto records = RunTwoAtOnce(settings, {}, names.size());
    std::set<std::string> paths;
    for (const Record& r : records) {
        paths.insert(r.path);
    }
    EXPECT_EQ(paths.size(), records.size());
    for (int run = 0; run < 2; ++run) {
        for (const auto& name : names) {
            EXPECT_EQ(paths.count(m_dir.file(fmt::format("out{}/{}", run, name))), 1u) << name;
        }
    }
    ExpectOpens(records);
}

// Two runs at the same time, each on several workers, into one output folder and one password
// log (CSV and XML): no copy replaces another (the second run's copies are numbered), and every
// copy has exactly one whole record that opens it.
TEST_F(RunSafety, TwoParallelRunsIntoOneFolderLoseNothing) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(fmt::format("doc{:02}.pdf", i));
    }
    const auto inputs = Pdfs(names);
    for (const std::string log_name : {"Passwords.csv", "Passwords.xml"}) {
        SCOPED_TRACE(log_name);
        const std::string out = m_dir.file("together-" + log_name.substr(10));
        const std::string log = out + "/" + log_name;
        const std::string settings[2] = {Settings(m_dir.file("together0.tessaril"), out, log),
                                         Settings(m_dir.file("together1.tessaril"), out, log)};
        const auto records = RunTwoAtOnce(settings, {"--jobs", "3"}, names.size());
        std::set<std::string> paths;
        for (const Record& r : records) {
            paths.insert(r.path);
        }
        EXPECT_EQ(paths.size(), records.size()) << "two records name one copy";
        EXPECT_EQ(Outputs(out).size(), records.size()) << "a copy without record, or replaced";
        for (const auto& name : names) {
            EXPECT_EQ(paths.count(out + "/" + name), 1u) << name;
        }
        ExpectOpens(records);
    }
}

// Two runs on one password log, the second starting it afresh (AppendPasswords off), at the same
// time and one after the other. The second either stops before it secures anything and says which
// log is in use, or keeps the records of the log before it beside the new one and says where:
// every copy of both runs has a record that opens it, in the log or in a kept copy.
TEST_F(RunSafety, FreshLogNeverLosesTheRecordsOfAnotherRun) {
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back(fmt::format("doc{:02}.pdf", i));
    }
    Pdfs(names);
    for (const std::string log_name : {"Passwords.csv", "Passwords.xml"}) {
        for (const bool together : {true, false}) {
            SCOPED_TRACE(log_name + (together ? ", at once" : ", one after the other"));
            const std::string base =
                m_dir.file(fmt::format("{}-{}", log_name.substr(10), together));
            const std::string log = base + "/" + log_name;
            const std::string out[2] = {base + "/out0", base + "/out1"};
            const auto first = Settings(base + ".0.tessaril", out[0], log);
            const auto second = Settings(base + ".1.tessaril", out[1], log, true, false);
            const std::vector<std::string> args[2] = {
                {"run", "--settings", first, "--input-folder", m_dir.file("in"), "--jobs", "1"},
                {"run", "--settings", second, "--input-folder", m_dir.file("in"), "--report"}};
            ProcessResult results[2];
            if (together) {
                std::thread run([&] { results[0] = Tessaril(args[0]); });
                // The second starts once the first has opened the log.
                for (int wait = 0; wait < 2000 && !test::FileExists(log); ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                results[1] = Tessaril(args[1]);
                run.join();
            } else {
                results[0] = Tessaril(args[0]);
                results[1] = Tessaril(args[1]);
            }
            EXPECT_EQ(results[0].status, 0) << results[0].out << results[0].err;
            const bool stopped = results[1].status != 0;
            EXPECT_TRUE(together || !stopped) << results[1].out << results[1].err;
            if (together) {
                RecordProperty(log_name.substr(10) + "_second_run",
                               stopped ? "stopped" : "kept the log");
                std::printf("%s at once: the second run %s\n", log_name.c_str(),
                            stopped ? "stopped, the log being in use" : "kept the log");
            }
            if (stopped) {
                EXPECT_EQ(results[1].status, 1);
                EXPECT_NE(results[1].err.find("Can't create output file for storing passwords. (" +
                                              log + " is still being written by another run)"),
                          std::string::npos)
                    << results[1].err;
                EXPECT_EQ(Outputs(out[1]), std::vector<std::string>{}) << "secured nothing";
                EXPECT_FALSE(test::FileExists(log + ".1"));
            } else {
                EXPECT_EQ(results[1].status, 0) << results[1].out << results[1].err;
                EXPECT_NE(results[1].err.find("The records of the earlier password file " + log +
                                              " were kept in " + log + ".1.\n"),
                          std::string::npos)
                    << results[1].err;
                const std::string report =
                    test::ReadFileBytes(out[1] + "/TessarilProcessingLog.txt");
                EXPECT_NE(report.find("Earlier password records kept in : " + log + ".1"),
                          std::string::npos)
                    << report;
                EXPECT_EQ(Outputs(out[1]).size(), names.size());
            }
            // Every copy of both runs, and nothing else, is named by a record that opens it.
            std::vector<Record> records = ReadLog(log);
            if (test::FileExists(log + ".1")) {
                const auto kept = ReadLog(log + ".1");
                records.insert(records.end(), kept.begin(), kept.end());
            }
            EXPECT_FALSE(test::FileExists(log + ".2"));
            std::set<std::string> recorded;
            for (const Record& r : records) {
                recorded.insert(r.path);
            }
            std::set<std::string> copies;
            for (const std::string& folder : out) {
                for (const std::string& name : Outputs(folder)) {
                    copies.insert(folder + "/" + name);
                }
            }
            EXPECT_EQ(recorded, copies);
            EXPECT_EQ(records.size(), copies.size());
            ExpectOpens(records);
        }
    }
}

// With DoNotOverwrite off, a recursive run whose inputs share a name (a.pdf and sub/a.pdf) and
// whose settings file has an output's name keeps every copy and the settings file; linked
// folders (one to the parent) do not repeat any input.
TEST_F(RunSafety, RecursiveRunKeepsEveryCopyAndItsOwnFiles) {
    Pdfs({"a.pdf", "sub/a.pdf", "sub/b.pdf"});
    fs::create_directory_symlink("..", m_dir.file("in/sub/parent"));
    fs::create_directory_symlink(m_dir.file("in/sub"), m_dir.file("in/again"));
    const std::string out = m_dir.file("out");
    fs::create_directories(out);
    const std::string settings =
        Settings(out + "/b.pdf", out, m_dir.file("Passwords.csv"), /*do_not_overwrite=*/false);
    const std::string settings_bytes = test::ReadFileBytes(settings);
    const ProcessResult r = Tessaril(
        {"run", "--settings", settings, "--input-folder", m_dir.file("in"), "--recursive"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Total number of input files: 3\n"), std::string::npos) << r.out;
    EXPECT_EQ(test::ReadFileBytes(settings), settings_bytes) << "the settings file is kept";
    const auto records = ReadLog(m_dir.file("Passwords.csv"));
    ASSERT_EQ(records.size(), 3u);
    std::set<std::string> paths;
    for (const Record& record : records) {
        paths.insert(record.path);
    }
    EXPECT_EQ(paths, (std::set<std::string>{out + "/a.pdf", out + "/a_1.pdf", out + "/b_1.pdf"}));
    ExpectOpens(records);

    const ProcessResult help = Tessaril({"run", "--help"});
    EXPECT_NE(help.out.find("no folder twice"), std::string::npos) << help.out;
}

// Output folders in or under the input folder: with the output folder equal to the input
// folder (the unattended run, and `tessaril run`) each copy gets the next numbered name and
// every document is secured; run twice, a recursive collection (--recursive, or UseSubFolders in
// the settings) does not take the copies of the run before from an output folder inside the
// input folder.
TEST_F(RunSafety, OutputFolderInOrUnderTheInputFolder) {
    const std::string in = m_dir.file("in");
    struct Case {
        const char* name;
        bool unattended;
        std::string output_folder;
        bool use_sub_folders;
        std::vector<std::string> args;       // for tessaril run
        std::vector<std::string> first_run;  // output names of the first run, in the output folder
        std::vector<std::string> second_run; // of the second run (none when empty)
    };
    const Case cases[] = {
        {"unattended, the input folder is the output folder",
         true,
         in,
         false,
         {},
         {"a_1.pdf", "b_1.pdf"},
         // (A second run would take the copies for inputs, as any PDF file in the folder.)
         {}},
        {"run, the input folder is the output folder",
         false,
         in,
         false,
         {"run", "--input-folder", in},
         {"a_1.pdf", "b_1.pdf"},
         {}},
        {"run --recursive, the output folder inside",
         false,
         in + "/secured",
         false,
         {"run", "--input-folder", in, "--recursive"},
         {"a.pdf", "b.pdf", "c.pdf"},
         {"a_1.pdf", "b_1.pdf", "c_1.pdf"}},
        {"unattended with sub-folders, the output folder inside",
         true,
         in + "/secured/",
         true,
         {},
         {"a.pdf", "b.pdf", "c.pdf"},
         {"a_1.pdf", "b_1.pdf", "c_1.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(in);
        fs::remove(m_dir.file("Passwords.csv"));
        Pdfs({"a.pdf", "b.pdf", "sub/c.pdf"});
        JobSettings job;
        job.Method = AutoGenerate;
        job.HasOpenPassword = true;
        job.HasPermissionPassword = false;
        job.Security.EncryptionMethod = AesWith128BitKey;
        job.OutputFolder = c.output_folder;
        job.PasswordFile = m_dir.file("Passwords.csv");
        job.DoNotOverwrite = true;
        job.UseSubFolders = c.use_sub_folders;
        const std::string settings = m_dir.file("job.tessaril");
        ASSERT_TRUE(SaveSettingsFile(job, settings));
        std::set<std::string> expected;
        std::size_t records = 0;
        for (const auto* run : {&c.first_run, &c.second_run}) {
            if (run->empty()) {
                continue;
            }
            std::vector<std::string> args = c.args;
            std::map<std::string, std::string> unattended;
            if (c.unattended) {
                unattended = {{"TESSARIL_CONFIG_FILE", settings},
                              {"TESSARIL_INPUT_FOLDER", in},
                              {"TESSARIL_LOG_FILE", m_dir.file("run.log")}};
            } else {
                args.insert(args.begin() + 1, {"--settings", settings});
            }
            const ProcessResult r = Tessaril(args, 0, unattended);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            for (const std::string& name : *run) {
                expected.insert(fs::path(c.output_folder + "/" + name).lexically_normal());
            }
            const auto logged = ReadLog(m_dir.file("Passwords.csv"));
            EXPECT_EQ(logged.size(), records + run->size());
            records = logged.size();
            std::set<std::string> paths;
            for (const Record& record : logged) {
                paths.insert(fs::path(record.path).lexically_normal());
            }
            EXPECT_EQ(paths, expected);
            ExpectOpens(logged);
        }
        // The inputs are as they were.
        for (const char* name : {"a.pdf", "b.pdf", "sub/c.pdf"}) {
            const auto text = test::MuPdfText(in + "/" + name, "");
            ASSERT_TRUE(text.has_value()) << name;
            EXPECT_NE(text->find(std::string("Document ") + name), std::string::npos) << *text;
        }
    }
}

// Inputs that are not regular files are refused at once, by `run` and by `find`.
TEST_F(RunSafety, InputsThatAreNotRegularFilesNeverHang) {
    const std::string fifo = m_dir.file("x.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto settings =
        Settings(m_dir.file("job.tessaril"), m_dir.file("out"), m_dir.file("Passwords.csv"));
    const std::vector<std::string> inputs{fifo, "/dev/zero", "/dev/urandom"};
    std::vector<std::string> args{"run", "--settings", settings};
    std::string expected_find;
    for (size_t i = 0; i < inputs.size(); ++i) {
        args.insert(args.end(), {"--input", inputs[i]});
        expected_find += fmt::format("{{\"file\":\"{}\",\"error\":\"Can't open input document: {} "
                                     "(not a regular file).\"}}\n",
                                     inputs[i], inputs[i]);
    }
    const ProcessResult run = Tessaril(args);
    EXPECT_EQ(run.status, 1);
    // Three errors alike are one line on the terminal.
    EXPECT_EQ(run.err, "Errors 1 to 3: Can't open input document: " + fifo +
                           " (not a regular file), and the same for the next 2 documents.\n");
    std::vector<std::string> find{"find", "--settings", settings};
    find.insert(find.end(), inputs.begin(), inputs.end());
    const ProcessResult found = Tessaril(find);
    EXPECT_EQ(found.out, expected_find) << found.err;
}

// `settings set` on a link writes the file it names and keeps the link; `settings new --force`
// never replaces a device.
TEST_F(RunSafety, SettingsCommandsWriteThroughLinksAndNeverReplaceDevices) {
    const std::string real = m_dir.file("real.tessaril");
    ASSERT_EQ(Tessaril({"settings", "new", real}).status, 0);
    const std::string link = m_dir.file("link.tessaril");
    fs::create_symlink(real, link);
    const ProcessResult set = Tessaril({"settings", "set", link, "InsertBefore=Secured_"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(fs::is_symlink(link));
    JobSettings job;
    ASSERT_TRUE(LoadSettingsFile(job, real));
    EXPECT_EQ(job.InsertBefore, "Secured_");

    const ProcessResult device = Tessaril({"settings", "new", "--force", "/dev/full"});
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err,
              "Can't save settings to a file: /dev/full (Not a regular file: /dev/full)\n");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

} // namespace
} // namespace tessaril
