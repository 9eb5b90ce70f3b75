// SPDX-License-Identifier: AGPL-3.0-or-later
// tessaril verify over batches that tessaril run secured: every record verifies; a copy whose
// bytes changed, a deleted copy and a stray PDF are each reported with exit status 1; CSV and XML
// logs, shard logs read together, superseded records, and copies that differ from the settings.
// No password ever appears in what the command prints.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "support/PdfFixture.h"
#include "support/PdfReaders.h"
#include "support/TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sys/file.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace tessaril {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;

class Verify : public ::testing::Test {
protected:
    void SetUp() override {
        NEED_TOOLS("mutool", "pdfinfo", "qpdf");
        for (int i = 0; i < 6; ++i) {
            const std::string name = fmt::format("doc{:02}.pdf", i);
            fs::create_directories(m_dir.file("in"));
            test::WriteTextPdf(m_dir.file("in/" + name), {"Document " + name});
            m_names.push_back(name);
        }
    }

    ProcessResult Tessaril(const std::vector<std::string>& args) {
        std::vector<std::string> argv{test::BuiltProgram("tessaril")};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    }

    // Runs `argv` as Tessaril() runs the program: its own home and configuration folder.
    ProcessResult Run(const std::vector<std::string>& argv) {
        test::ProcessOptions options;
        options.env = {{"HOME", m_dir.path()}, {"XDG_CONFIG_HOME", m_dir.file(".config")}};
        options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                             "TESSARIL_LOG_FILE", "TESSARIL_JOBS"};
        options.cwd = m_dir.path();
        return test::RunProcess(argv, options);
    }

    // Settings with generated open and permissions passwords; copying, changing and
    // high-quality printing forbidden.
    std::string Settings(const std::string& name, const std::string& out, const std::string& log,
                         int cipher = AesWith128BitKey, bool do_not_overwrite = true) {
        JobSettings job;
        job.Method = AutoGenerate;
        job.HasOpenPassword = true;
        job.HasPermissionPassword = true;
        job.Security.EncryptionMethod = cipher;
        job.Security.CanCopy = false;
        job.Security.CanEdit = false;
        job.Security.HiResPrinting = false;
        job.OutputFolder = out;
        job.PasswordFile = log;
        job.DoNotOverwrite = do_not_overwrite;
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(SaveSettingsFile(job, path));
        return path;
    }

    // Secures in/ with `settings` (more arguments in `more`); expects success.
    void Secure(const std::string& settings, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"run", "--settings", settings, "--input-folder",
                                      m_dir.file("in")};
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult r = Tessaril(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    // Every password of the logs, none of which may be printed.
    static std::vector<std::string> Passwords(const std::string& log) {
        std::vector<std::string> passwords;
        const std::string text = test::ReadFileBytes(log);
        const std::regex quoted(log.ends_with(".xml") ? "<password_\\w+>([^<]+)<" : "\"([^\"]+)\"");
        for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
            passwords.push_back((*it)[1]);
        }
        return passwords;
    }

    // The record numbers (1-based) of `path` in `log`.
    static std::vector<std::size_t> RecordNumbers(const std::string& log, const std::string& path) {
        const std::string text = test::ReadFileBytes(log);
        std::vector<std::size_t> numbers;
        std::size_t number = 0;
        const bool xml = log.ends_with(".xml");
        const std::string separator = xml ? "<record>" : "\r\n";
        std::size_t at = xml ? text.find(separator) : 0;
        while (at != std::string::npos && at < text.size()) {
            at += xml ? separator.size() : 0;
            const std::size_t next = text.find(separator, at);
            const std::size_t end = next == std::string::npos ? text.size() : next;
            ++number;
            if (text.substr(at, end - at).find(path) != std::string::npos) {
                numbers.push_back(number);
            }
            at = next == std::string::npos || xml ? next : next + separator.size();
        }
        return numbers;
    }

    static std::size_t RecordNumber(const std::string& log, const std::string& path) {
        const auto numbers = RecordNumbers(log, path);
        EXPECT_EQ(numbers.size(), 1u) << path << " in " << log;
        return numbers.empty() ? 0 : numbers.front();
    }

    static void ExpectNoPassword(const ProcessResult& r,
                                 const std::vector<std::string>& passwords) {
        for (const std::string& password : passwords) {
            EXPECT_EQ(r.out.find(password), std::string::npos) << "a password was printed";
            EXPECT_EQ(r.err.find(password), std::string::npos) << "a password was printed";
        }
    }

    test::TempDir m_dir;
    std::vector<std::string> m_names;
};

// A run killed between the sync of its records and the renames of its copies leaves records
// whose copies have no names yet: verify reports them, and verify --repair finishes the renames,
// after which every record opens its file. The kill comes at the run's first no-replace rename,
// the first publication of a copy.
TEST_F(Verify, RepairFinishesTheCommitOfAKilledRun) {
    NEED_TOOLS("strace");
    for (const std::string log_name : {"Passwords.csv", "Passwords.xml"}) {
        SCOPED_TRACE(log_name);
        const std::string out = m_dir.file("killed-" + log_name.substr(10));
        const std::string log = out + "/" + log_name;
        const std::string settings = Settings("killed.tessaril", out, log);
        const ProcessResult killed =
            Run({"strace", "-f", "-o", "/dev/null", "-e", "inject=renameat2:signal=SIGKILL:when=1",
                 test::BuiltProgram("tessaril"), "run", "--settings", settings, "--input-folder",
                 m_dir.file("in"), "--jobs", "1"});
        ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.out << killed.err;
        const auto passwords = Passwords(log);
        ASSERT_FALSE(passwords.empty()) << "the records were synced before the renames";

        const ProcessResult before = Tessaril({"verify", "--log", log});
        EXPECT_EQ(before.status, 1) << before.out << before.err;
        // The copy whose rename was cut off is still under its temporary name, which the
        // journal names.
        EXPECT_TRUE(std::regex_search(
            before.out, std::regex("(^|\\n)Temporary file: " + out +
                                   "/\\.doc\\d+\\.pdf\\.tmp-\\w{8}: an unfinished commit "
                                   "needs it\\n")))
            << before.out;
        ExpectNoPassword(before, passwords);

        const ProcessResult repaired = Tessaril({"verify", "--log", log, "--repair"});
        EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
        EXPECT_NE(repaired.out.find("not verified: 0"), std::string::npos) << repaired.out;
        ExpectNoPassword(repaired, passwords);
        const ProcessResult again = Tessaril({"verify", "--log", log});
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        for (const auto& entry : fs::directory_iterator(out)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << entry.path() << " stayed after verify --repair";
        }
    }
}

// A secured batch verifies with either log and with 128-bit and 256-bit AES (whose check is
// qpdf's alone); then one copy gets another copy's bytes, one gets its middle overwritten, one is
// deleted and a stray PDF appears: each is reported, the others still verify, and the exit status
// is 1.
TEST_F(Verify, SecuredBatchVerifiesAndEveryDamageIsReported) {
    struct Case {
        std::string log_name;
        int cipher;
    } cases[] = {{"Passwords.csv", AesWith128BitKey},
                 {"Passwords.xml", AesWith128BitKey},
                 {"Passwords.csv", AesWith256BitKey}};
    for (const Case& c : cases) {
        const std::string& log_name = c.log_name;
        SCOPED_TRACE(log_name + fmt::format(", cipher {}", c.cipher));
        const std::string out = m_dir.file(fmt::format("out-{}-{}", c.cipher, log_name.substr(10)));
        const std::string log = out + "/" + log_name;
        Secure(Settings("job.tessaril", out, log, c.cipher), {"--jobs", "2"});
        const auto passwords = Passwords(log);
        ASSERT_EQ(passwords.size(), 2 * m_names.size());

        for (const std::vector<std::string>& more :
             {std::vector<std::string>{}, {"--jobs", "1"}, {"--repair"}}) {
            std::vector<std::string> args{"verify", "--log", log, "--folder", out};
            args.insert(args.end(), more.begin(), more.end());
            const ProcessResult r = Tessaril(args);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out, "Records: 6; verified: 6; superseded: 0; not verified: 0; PDF files "
                             "without a record: 0\n");
            EXPECT_EQ(r.err, "");
        }

        const std::string swapped = out + "/doc01.pdf";
        const std::string damaged = out + "/doc02.pdf";
        const std::string deleted = out + "/doc03.pdf";
        const std::string stray = out + "/stray.pdf";
        test::WriteFileBytes(swapped, test::ReadFileBytes(out + "/doc00.pdf"));
        std::string bytes = test::ReadFileBytes(damaged);
        bytes.replace(bytes.size() / 3, bytes.size() / 3, bytes.size() / 3, '\0');
        test::WriteFileBytes(damaged, bytes);
        fs::remove(deleted);
        test::WriteTextPdf(stray, {"Not secured by this batch"});

        const ProcessResult r = Tessaril({"verify", "--log", log, "--folder", out});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const auto where = [&](const std::string& path) {
            return fmt::format("{} ({}, record {})", path, log, RecordNumber(log, path));
        };
        EXPECT_NE(r.out.find("Not verified: " + where(swapped) +
                             ": it does not open with its open password\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Not verified: " + where(damaged) + ": "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Missing: " + where(deleted) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("No record: " + stray + "\n"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("Records: 6; verified: 3; superseded: 0; not verified: 3; "
                                    "PDF files without a record: 1\n"))
            << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
        ExpectNoPassword(r, passwords);

        // Without --folder the stray file is none of its business.
        const ProcessResult plain = Tessaril({"verify", "--log", log});
        EXPECT_EQ(plain.status, 1);
        EXPECT_EQ(plain.out.find("No record:"), std::string::npos) << plain.out;
        EXPECT_TRUE(
            plain.out.ends_with("Records: 6; verified: 3; superseded: 0; not verified: 3\n"))
            << plain.out;
    }
}

// The shard logs of one batch, one CSV and one XML, verify together over their common folder; each
// alone leaves the other's copies without a record.
TEST_F(Verify, ShardLogsVerifyTogether) {
    const std::string out = m_dir.file("out");
    const std::string logs[2] = {m_dir.file("shard1.csv"), m_dir.file("shard2.xml")};
    for (int k = 0; k < 2; ++k) {
        Secure(Settings(fmt::format("shard{}.tessaril", k + 1), out, logs[k]),
               {"--shard", fmt::format("{}/2", k + 1)});
    }
    const ProcessResult r =
        Tessaril({"verify", "--log", logs[0], "--log", logs[1], "--folder", out, "--jobs", "3"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Records: 6; verified: 6; superseded: 0; not verified: 0; PDF files without "
                     "a record: 0\n");
    const ProcessResult one = Tessaril({"verify", "--log", logs[0], "--folder", out});
    EXPECT_EQ(one.status, 1) << one.out;
    EXPECT_NE(one.out.find("No record: "), std::string::npos) << one.out;
}

// With DoNotOverwrite off a second run replaces the copies of the first: the first run's records
// are superseded (said, not failed), and the newest record of each file opens it.
TEST_F(Verify, OlderRecordsOfAFileAreSuperseded) {
    const std::string out = m_dir.file("out");
    const std::string log = m_dir.file("Passwords.csv");
    const std::string settings =
        Settings("job.tessaril", out, log, AesWith128BitKey, /*do_not_overwrite=*/false);
    Secure(settings);
    Secure(settings);
    const ProcessResult r = Tessaril({"verify", "--log", log, "--folder", out});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& name : m_names) {
        const auto numbers = RecordNumbers(log, out + "/" + name);
        ASSERT_EQ(numbers.size(), 2u) << name;
        EXPECT_NE(r.out.find(fmt::format("Superseded: {}/{} ({}, record {}): a newer record "
                                         "follows in {}, record {}\n",
                                         out, name, log, numbers[0], log, numbers[1])),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(r.out.ends_with("Records: 12; verified: 6; superseded: 6; not verified: 0; PDF "
                                "files without a record: 0\n"))
        << r.out;
}

// --settings: copies made with the settings verify; settings with another cipher or other
// permissions make every record fail, saying what differs.
TEST_F(Verify, CopiesAreCheckedAgainstTheSettings) {
    const std::string out = m_dir.file("out");
    const std::string log = m_dir.file("Passwords.xml");
    const std::string made = Settings("made.tessaril", out, log, Rc4With128BitKey);
    Secure(made);
    struct Case {
        std::string settings;
        std::string problem; // empty: every record verifies
    } cases[] = {
        {made, ""},
        {Settings("aes256.tessaril", out, log, AesWith256BitKey),
         "it is secured with RC4 128-bit, the settings ask for AES 256-bit"},
        {Settings("aes128.tessaril", out, log, AesWith128BitKey),
         "it is secured with RC4 128-bit, the settings ask for AES 128-bit"},
    };
    JobSettings copying;
    ASSERT_TRUE(LoadSettingsFile(copying, made));
    copying.Security.CanCopy = true;
    copying.Security.CanPrint = false;
    ASSERT_TRUE(SaveSettingsFile(copying, m_dir.file("copying.tessaril")));
    const Case permissions{m_dir.file("copying.tessaril"),
                           "its permissions differ from the settings: it allows printing; it does "
                           "not allow copying"};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(permissions);
    for (const Case& c : all) {
        SCOPED_TRACE(c.settings);
        const ProcessResult r = Tessaril({"verify", "--log", log, "--settings", c.settings});
        if (c.problem.empty()) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out, "Records: 6; verified: 6; superseded: 0; not verified: 0\n");
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        for (const std::string& name : m_names) {
            EXPECT_NE(r.out.find(out + "/" + name + " (" + log + ", record "), std::string::npos)
                << r.out;
        }
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;
        EXPECT_NE(r.out.find(": " + c.problem + "\n"), std::string::npos) << r.out;
    }
}

// Logs that are not what they should be: a missing log, a line that is no record, and a torn last
// line (noted, not counted); the command line itself refuses a missing --log.
TEST_F(Verify, UnreadableLogsAndLinesAreReported) {
    const std::string log = m_dir.file("broken.csv");
    test::WriteFileBytes(log, "no record here\r\n01/02/03 04:05:06,/x/y.pdf,\"a");
    ProcessResult r = Tessaril({"verify", "--log", log, "--log", m_dir.file("none.xml")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "Unreadable record: " + log + ", record 1\n" +
                         "Incomplete last record, not checked (a run was cut off while writing "
                         "it): " +
                         log + "\n" + "Can't read password log: " + m_dir.file("none.xml") +
                         " (No such file or directory)\n" +
                         "Records: 0; verified: 0; superseded: 0; not verified: 0\n");
    r = Tessaril({"verify"});
    EXPECT_EQ(r.status, 2);
    r = Tessaril({"verify", "--log", log, "--jobs", "x"});
    EXPECT_EQ(r.status, 2);
}

// An output folder copied elsewhere is verified where it was copied to, each copy found by its
// name, even while the originals stay at the logged paths; a damaged copy is named where it was
// found. A batch whose copies went into two sub-folders (the same names in both) and was then
// moved is found by each copy's place under the batch's folder.
TEST_F(Verify, CopiedOrMovedFolderIsVerifiedWhereTheCopiesAre) {
    struct Case {
        std::string label;
        std::vector<std::string> subfolders; // one run into each; none: one run into out/
        bool move;                           // moved (originals gone) or copied
    } cases[] = {
        {"copied", {}, false},
        {"moved-tree", {"a", "b"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = m_dir.file("out-" + c.label);
        const std::string log = out + "/Passwords.csv";
        std::vector<std::string> logged; // the files the records name, in record order
        if (c.subfolders.empty()) {
            Secure(Settings(c.label + ".tessaril", out, log));
            for (const std::string& name : m_names) {
                logged.push_back(out + "/" + name);
            }
        } else {
            for (const std::string& sub : c.subfolders) {
                Secure(Settings(c.label + sub + ".tessaril", out + "/" + sub, log));
                for (const std::string& name : m_names) {
                    logged.push_back(out + "/" + sub + "/" + name);
                }
            }
        }
        const std::string copy = m_dir.file("elsewhere-" + c.label);
        if (c.move) {
            fs::rename(out, copy);
        } else {
            fs::copy(out, copy, fs::copy_options::recursive);
        }
        const std::string copied_log = copy + "/Passwords.csv";
        const auto passwords = Passwords(copied_log);
        const ProcessResult r = Tessaril({"verify", "--log", copied_log, "--folder", copy});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::map<std::size_t, std::string> lines; // by record number
        for (const std::string& path : logged) {
            const std::size_t number = RecordNumber(copied_log, path);
            lines[number] = fmt::format("Found by name: {} ({}, record {}, logged as {})\n",
                                        copy + path.substr(out.size()), copied_log, number, path);
        }
        std::string expected;
        for (const auto& [number, line] : lines) {
            expected += line;
        }
        expected += fmt::format("Records: {0}; verified: {0}; superseded: 0; not verified: 0; "
                                "found by name in the folder: {0}; PDF files without a record: "
                                "0\n",
                                logged.size());
        EXPECT_EQ(r.out, expected);
        ExpectNoPassword(r, passwords);

        // A copy in the folder given that another copy's bytes replaced is the one that fails.
        const std::string found = copy + logged[1].substr(out.size());
        test::WriteFileBytes(found, test::ReadFileBytes(copy + logged[0].substr(out.size())));
        const ProcessResult damaged = Tessaril({"verify", "--log", copied_log, "--folder", copy});
        EXPECT_EQ(damaged.status, 1) << damaged.out << damaged.err;
        EXPECT_NE(damaged.out.find(fmt::format("Not verified: {} ({}, record {}, logged as {}): "
                                               "it does not open with its open password\n",
                                               found, copied_log,
                                               RecordNumber(copied_log, logged[1]), logged[1])),
                  std::string::npos)
            << damaged.out;
    }
}

// A password outside ASCII with RC4 or 128-bit AES is written in PDFDocEncoding: the copy opens in
// MuPDF but not in poppler (which takes the typed UTF-8 bytes). verify counts such copies on their
// own and fails unless --allow-legacy-encoding is given; with 256-bit AES every reader opens it.
TEST_F(Verify, CopiesThatOpenOnlyWithAConvertedPasswordAreCounted) {
    struct Case {
        int cipher;
        bool converted_only;
    } cases[] = {
        {Rc4With128BitKey, true},
        {AesWith128BitKey, true},
        {AesWith256BitKey, false},
    };
    const std::string umlaut = "M\xc3\xbcller-1987"; // "Müller-1987"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        const std::string out = m_dir.file(fmt::format("out-{}", c.cipher));
        const std::string log = out + "/Passwords.csv";
        JobSettings job;
        job.Method = FilenameTable;
        job.HasOpenPassword = true;
        job.HasPermissionPassword = true;
        job.Security.PermPassword = "Owner-Secret-9";
        job.Security.EncryptionMethod = c.cipher;
        for (const std::string& name : m_names) {
            job.Security.FileMapping[name] = "Ascii-" + name;
        }
        job.Security.FileMapping["doc01.pdf"] = umlaut;
        job.OutputFolder = out;
        job.PasswordFile = log;
        const std::string settings = m_dir.file(fmt::format("legacy-{}.tessaril", c.cipher));
        ASSERT_TRUE(SaveSettingsFile(job, settings));
        Secure(settings);
        const std::string doc01 = out + "/doc01.pdf";
        // poppler itself, given the typed bytes.
        EXPECT_EQ(test::PdfInfo(doc01, "-upw", umlaut).status == 0, !c.converted_only);
        ASSERT_TRUE(test::MuPdfText(doc01, umlaut).has_value());

        const ProcessResult r = Tessaril({"verify", "--log", log, "--folder", out});
        const ProcessResult allowed =
            Tessaril({"verify", "--log", log, "--folder", out, "--allow-legacy-encoding"});
        const std::string summary = "Records: 6; verified: 6; superseded: 0; not verified: 0; PDF "
                                    "files without a record: 0\n";
        if (!c.converted_only) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out, summary);
            EXPECT_EQ(allowed.out, summary);
            continue;
        }
        const std::string line =
            fmt::format("Opens only with a converted password: {} ({}, record {})\n", doc01, log,
                        RecordNumber(log, doc01));
        const std::string count = "1 copy opens only in readers that convert the password "
                                  "(Acrobat, MuPDF), not in viewers built on poppler such as "
                                  "Evince and Okular.";
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, line + count +
                             " Secure them again with 256-bit AES, or accept them with "
                             "--allow-legacy-encoding.\n" +
                             summary);
        EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
        EXPECT_EQ(allowed.out, line + count + "\n" + summary);
        ExpectNoPassword(r, {umlaut});
    }
}

// Temporary files beside the copies: one that nothing needs, one that another log's unfinished
// commit journal names, and one that a running program holds. verify lists the first two and
// leaves them; --repair removes only the first; the held one is nobody's business but its
// writer's.
TEST_F(Verify, TemporaryFilesAreListedAndRepairRemovesThoseNoJournalNeeds) {
    const std::string out = m_dir.file("out");
    const std::string log = out + "/Passwords.csv";
    Secure(Settings("job.tessaril", out, log));
    const std::string stray = out + "/.doc00.pdf.tmp-aaaa1111";
    const std::string needed = out + "/.doc01.pdf.tmp-bbbb2222";
    const std::string held = out + "/.doc02.pdf.tmp-cccc3333";
    for (const std::string& path : {stray, needed, held}) {
        test::WriteFileBytes(path, test::ReadFileBytes(out + "/doc03.pdf"));
    }
    const auto hex = [](const std::string& bytes) {
        std::string text;
        for (const char c : bytes) {
            text += fmt::format("{:02x}", static_cast<unsigned char>(c));
        }
        return text;
    };
    test::WriteFileBytes(out + "/.Other.csv.journal",
                         fmt::format("tessaril commit journal 1\nlog 1 2 -\ncopy 0 0 {} {} {}\n"
                                     "end 1\n",
                                     hex(needed), hex(out + "/doc01 (1).pdf"), hex("record")));
    const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);

    const std::string listed_needed =
        "Temporary file: " + needed + ": an unfinished commit needs it\n";
    const std::string summary = "Records: 6; verified: 6; superseded: 0; not verified: 0; PDF "
                                "files without a record: 0; temporary files left: ";
    ProcessResult r = Tessaril({"verify", "--log", log, "--folder", out});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Temporary file: " + stray +
                         ": left by an interrupted run (verify --repair removes it)\n" +
                         listed_needed + summary + "2\n");
    r = Tessaril({"verify", "--log", log, "--repair"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Removed temporary file: " + stray + "\n" + listed_needed +
                         "Records: 6; verified: 6; superseded: 0; not verified: 0; temporary "
                         "files left: 1\n");
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(needed));
    EXPECT_TRUE(fs::exists(held));
    ::close(held_fd);
}

} // namespace
} // namespace tessaril
