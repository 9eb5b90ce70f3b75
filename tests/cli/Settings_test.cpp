// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace tessaril {
namespace {

using test::ProcessResult;

// Runs "tessaril settings <args>" with HOME, the XDG config folder and the working directory all
// inside a fresh temporary folder, whose paths File gives.
class SettingsCommand : public ::testing::Test {
protected:
    ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {test::BuiltProgram("tessaril"), "settings"});
        test::ProcessOptions options;
        options.env = {{"HOME", m_home.path()}, {"XDG_CONFIG_HOME", m_home.file(".config")}};
        options.cwd = m_home.path();
        return test::RunProcess(args, options);
    }
    std::string File(const std::string& name) { return m_home.file(name); }

private:
    test::TempDir m_home;
};

// Prefixing "\n" lets the first line match, and the trailing "\n" makes only whole lines match, so
// "Method = 1" does not match "Method = 12". The line must end with a newline, even the last one
// of the output.
bool HasLine(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(SettingsCommand, NewSetShow) {
    const std::string file = File("batch.tessaril");
    ProcessResult r = Run({"new", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the permission bits are compared; 07777 masks off the file-type bits. A new settings
    // file must be readable and writable by its owner alone.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Without --force an existing file is refused with status 1.
    r = Run({"new", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, file + " already exists; add --force to replace it.\n");

    // The values test input handling: "  hush" is later shown as "hush", so surrounding white
    // space is removed; "InsertBefore=a=b" splits at the first '=' only; KeyLength=5 is stored
    // with a notice.
    r = Run({"set", file, "Method=2", "Policy.HasPermissionPassword=true",
             "Policy.Security.EncryptionMethod=3", "Password.MinLength=12",
             "Policy.Security.ExtractionArea.Left=72.5", "Policy.Security.PermPassword=  hush",
             "InsertBefore=a=b", "Policy.KeyLength=5"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The notice may go to either stream, so both are joined.
    EXPECT_EQ(r.out + r.err,
              "Policy.KeyLength is stored only: the encryption method decides the key length.\n");
    // A second set keeps the earlier values; Top=36 is later shown as 36.0.
    r = Run({"set", file, "Policy.Security.ExtractionArea.Top=36", "Password.Pattern=99AA"});
    ASSERT_EQ(r.status, 0) << r.err;

    r = Run({"show", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The lines before Policy.HasOpenPassword must be exactly these, in this order.
    EXPECT_EQ(r.out.substr(0, r.out.find("Policy.HasOpenPassword")),
              "AlwaysLoadKeywordToPasswordTableFromCSV = false\n"
              "KeywordToPasswordCSVFile = \"\"\n"
              "InputType = 1 (Folder)\n"
              "Method = 2 (TextSearch)\n");
    for (const char* line : {
             "Policy.HasPermissionPassword = true",
             "Policy.KeyLength = 16", // loads no lower than 16
             "Policy.Security.EncryptionMethod = 3 (AesWith256BitKey)",
             "Password.MinLength = 12",
             "Password.Pattern = \"99AA\"",
             "Policy.Security.ExtractionArea.Left = 72.5",
             "Policy.Security.ExtractionArea.Top = 36.0",
             "Policy.Security.ExtractionArea.Right = 0.0",
             "Policy.Security.Password = (empty)",
             "Policy.Security.PermPassword = (set)",
             "InsertBefore = \"a=b\"",
         }) {
        EXPECT_TRUE(HasLine(r.out, line)) << line << "\n" << r.out;
    }
    // The default output folder lies under HOME, which Run points at the temporary folder.
    EXPECT_TRUE(HasLine(r.out, "OutputFolder = \"" + File("Documents/Tessaril/") + "\""));
    // Without --show-secrets the password appears nowhere in the output, only as "(set)".
    EXPECT_EQ(r.out.find("hush"), std::string::npos) << "no password without --show-secrets";

    r = Run({"show", "--show-secrets", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, "Policy.Security.PermPassword = \"hush\"")) << r.out;
    // With --show-secrets an empty password is shown as "" instead of "(empty)".
    EXPECT_TRUE(HasLine(r.out, "Policy.Security.Password = \"\"")) << r.out;

    // --force replaces the file with defaults, so Method goes back from 2 to 1.
    r = Run({"new", "--force", file});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"show", file});
    EXPECT_TRUE(HasLine(r.out, "Method = 1 (FilenameTable)"));
    // A new file leaves the cipher to the program, and the line says which one that is.
    EXPECT_TRUE(HasLine(r.out, "Policy.Security.EncryptionMethod = 0 (the default: 256 bit AES)"))
        << r.out;
}

TEST_F(SettingsCommand, FileMappingPasswordsAreSecrets) {
    const std::string file = File("map.tessaril");
    // FileMapping is one flat list alternating file name and password, and NumItems counts both,
    // so two rows give 4.
    test::WriteFileBytes(file, R"({"Policy": {"Security": {"FileMapping":
        {"NumItems": 4, "0": "a.pdf", "1": "pw-a", "2": "b.pdf", "3": ""}}}})");
    ProcessResult r = Run({"show", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The four item lines must appear together and in this order. Odd items are passwords and are
    // masked: a non-empty one as (set), an empty one as (empty).
    EXPECT_NE(r.out.find("Policy.Security.FileMapping.NumItems = 4\n"
                         "Policy.Security.FileMapping.0 = \"a.pdf\"\n"
                         "Policy.Security.FileMapping.1 = (set)\n"
                         "Policy.Security.FileMapping.2 = \"b.pdf\"\n"
                         "Policy.Security.FileMapping.3 = (empty)\n"),
              std::string::npos)
        << r.out;
    r = Run({"show", file, "--show-secrets"});
    EXPECT_TRUE(HasLine(r.out, "Policy.Security.FileMapping.1 = \"pw-a\"")) << r.out;
}

TEST_F(SettingsCommand, BadAssignmentsChangeNothing) {
    const std::string file = File("batch.tessaril");
    ASSERT_EQ(Run({"new", file}).status, 0);
    // The bytes before any bad set, compared after each case to prove the file was not written.
    const std::string before = test::ReadFileBytes(file);
    // Shared start of every Method error; the rejected text follows it.
    const std::string method_takes =
        "Method takes 0 to 3 (0 generate, 1 filename table, 2 text search, 3 keyword table) or a "
        "name (AutoGenerate, FilenameTable, TextSearch or KeywordTable), not ";
    const struct {
        std::string assignment;
        std::string message;
    } cases[] = {
        {"Bogus=1", "Unknown settings key: Bogus"},
        {"Policy.Bogus.Key=1", "Unknown settings key: Policy.Bogus.Key"},
        {"Method.Inner=1", "Unknown settings key: Method.Inner"},
        {"Policy=1", "Policy is a group of settings, not a single value"},
        {"Method", "Not a Key=Value assignment: \"Method\""},
        {"Method=two", method_takes + "\"two\""},
        {"Method=1.0", method_takes + "\"1.0\""},
        {"Method=2147483648", method_takes + "\"2147483648\""},
        {"Method=Filename", method_takes + "\"Filename\""},
        {"Method=", method_takes + "\"\""},
        {"Method=-1", method_takes + "-1"},
        {"Password.MinLength=ten",
         "Password.MinLength takes a whole number from 5 to 128, not \"ten\""},
        {"Policy.KeyLength=1e3", "Policy.KeyLength takes a whole number, not \"1e3\""},
        // A key without its group is taken when one key ends in it, and refused when several do.
        {"NumItems=3",
         "Unknown settings key: NumItems; give the whole key: "
         "Policy.Security.FileMapping.NumItems or DictionaryPwd.ExcludeWords.NumItems"},
        {"Security.Bogus=1", "Unknown settings key: Security.Bogus"},
        {"curityMethod=1", "Unknown settings key: curityMethod"},
        {"Permissions=printing", "Permissions takes none, print, print-only, fill-forms or all, "
                                 "not \"printing\""},
        {"Permissions=", "Permissions takes none, print, print-only, fill-forms or all, not \"\""},
        {"MinLength=20", "Password.MinLength, 20, is greater than Password.MaxLength, 14"},
        {"PermPassword=" + std::string(129, 'p'),
         "Policy.Security.PermPassword has 129 characters; PDF readers take at most 128"},
        {"Policy.HasOpenPassword=1", "Policy.HasOpenPassword takes true or false, not \"1\""},
        {"Policy.Security.ExtractionArea.Left=",
         "Policy.Security.ExtractionArea.Left takes a number such as 72.5, not \"\""},
        {"Policy.Security.ExtractionArea.Left=inf",
         "Policy.Security.ExtractionArea.Left takes a number such as 72.5, not \"inf\""},
        // Lengths the generator cannot use, alone or with the other length of the file (10 to
        // 14), and a permissions password longer than readers take.
        {"Password.MinLength=3", "Password.MinLength takes 5 to 128, not 3"},
        {"Password.MaxLength=129", "Password.MaxLength takes 5 to 128, not 129"},
        {"Password.MinLength=20", "Password.MinLength, 20, is greater than Password.MaxLength, 14"},
        {"Password.MaxLength=8", "Password.MinLength, 10, is greater than Password.MaxLength, 8"},
        {"Policy.Security.PermPassword=" + std::string(129, 'p'),
         "Policy.Security.PermPassword has 129 characters; PDF readers take at most 128"},
    };
    // Each case runs in its own invocation; the valid "Method=2" before the bad assignment must
    // not be applied either, so a set is all or nothing.
    for (const auto& c : cases) {
        // A good assignment beside the bad one is not applied either.
        const ProcessResult r = Run({"set", file, "Method=2", c.assignment});
        SCOPED_TRACE(c.assignment.substr(0, 40));
        // A bad assignment gives status 2, unlike the status 1 of a file that fails to load.
        EXPECT_EQ(r.status, 2) << c.assignment;
        EXPECT_EQ(r.err, c.message + "\nNothing was changed in " + file + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::ReadFileBytes(file), before) << c.assignment;
    }
}

// A choice is set by its name in any case or by its number and shown as both; a key is found
// without its groups when only one key ends in it. The file stores the number as before.
TEST_F(SettingsCommand, ChoicesByNameAndKeysWithoutGroups) {
    const std::string file = File("batch.tessaril");
    ASSERT_EQ(Run({"new", file}).status, 0);
    // Cases run in order on the same file, each adding to the earlier ones; names are taken in any
    // case, and keys by their full path, a shorter group path or the last part alone.
    const struct {
        std::string assignment;
        std::string shown;
        std::string stored;
    } cases[] = {
        {"Method=FilenameTable", "Method = 1 (FilenameTable)", "\"Method\": 1"},
        {"Method=keywordtable", "Method = 3 (KeywordTable)", "\"Method\": 3"},
        {"Method=0", "Method = 0 (AutoGenerate)", "\"Method\": 0"},
        {"Policy.Security.EncryptionMethod=AesWith256BitKey",
         "Policy.Security.EncryptionMethod = 3 (AesWith256BitKey)", "\"EncryptionMethod\": 3"},
        {"EncryptionMethod=rc4with128bitkey",
         "Policy.Security.EncryptionMethod = 1 (Rc4With128BitKey)", "\"EncryptionMethod\": 1"},
        {"Security.EncryptionMethod=2", "Policy.Security.EncryptionMethod = 2 (AesWith128BitKey)",
         "\"EncryptionMethod\": 2"},
        {"EncryptionMethod=DEFAULTENCRYPTION",
         "Policy.Security.EncryptionMethod = 0 (the default: 256 bit AES)",
         "\"EncryptionMethod\": 0"},
        {"Password.Method=LettersDigits", "Password.Method = 3 (LettersDigits)", "\"Method\": 3"},
        {"Password.Method=customPattern", "Password.Method = 4 (CustomPattern)", "\"Method\": 4"},
        {"InputType=CurrentDocument", "InputType = 2 (CurrentDocument)", "\"InputType\": 2"},
        {"MinLength=12", "Password.MinLength = 12", "\"MinLength\": 12"},
        {"Left=72.5", "Policy.Security.ExtractionArea.Left = 72.5", "\"Left\": 72.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        ProcessResult r = Run({"set", file, c.assignment});
        ASSERT_EQ(r.status, 0) << r.err;
        // A successful set prints nothing to either stream.
        EXPECT_EQ(r.out + r.err, "");
        // The file stores the number, not the name given.
        EXPECT_NE(test::ReadFileBytes(file).find(c.stored), std::string::npos)
            << test::ReadFileBytes(file);
        r = Run({"show", file});
        EXPECT_TRUE(HasLine(r.out, c.shown)) << r.out;
    }
}

// A permissions preset sets every permission flag: those it names true, the others false,
// whatever they were before.
TEST_F(SettingsCommand, PermissionPresets) {
    const std::string file = File("batch.tessaril");
    ASSERT_EQ(Run({"new", file}).status, 0);
    // Ten flags, AllowAll among them; the "all" preset turns every one on.
    const std::vector<std::string> flags = {
        "CanPrint",     "HiResPrinting", "CanFillForms",       "CanCopy",         "CanEdit",
        "CanEditNotes", "CanAssemble",   "CanCreateTemplates", "CanExtractPages", "AllowAll"};
    const struct {
        std::string preset;
        std::vector<std::string> on;
    } cases[] = {
        {"none", {}},
        {"print-only", {"CanPrint", "HiResPrinting"}},
        {"all", flags},
        {"Print", {"CanPrint", "HiResPrinting"}},
        {"fill-forms", {"CanPrint", "HiResPrinting", "CanFillForms"}},
        {"NONE", {}},
    };
    // Presets run in order on one file, so each must clear what the one before set: "Print" after
    // "all" must turn CanCopy and the rest off. Preset names are taken in any case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        ProcessResult r = Run({"set", file, "Permissions=" + c.preset});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        r = Run({"show", file});
        for (const std::string& flag : flags) {
            const bool on = std::find(c.on.begin(), c.on.end(), flag) != c.on.end();
            EXPECT_TRUE(HasLine(r.out, "Policy.Security." + flag + " = " + (on ? "true" : "false")))
                << flag << "\n"
                << r.out;
        }
    }
    // A flag given after the preset changes it.
    ProcessResult r = Run({"set", file, "Permissions=print-only", "CanCopy=true"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"show", file});
    EXPECT_TRUE(HasLine(r.out, "Policy.Security.CanCopy = true")) << r.out;
    EXPECT_TRUE(HasLine(r.out, "Policy.Security.CanEdit = false")) << r.out;
}

// A table of more than 20 rows is shown as its count and first 10 rows unless --full is given.
TEST_F(SettingsCommand, LongTablesAreSummarised) {
    const struct {
        int rows;
        bool full;
        int shown;
    } cases[] = {{20, false, 20}, {21, false, 10}, {2000, false, 10}, {21, true, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.full ? " --full" : ""));
        // Each row is two items, so NumItems is twice the rows: 21 rows give 42.
        std::string mapping = "\"NumItems\": " + std::to_string(2 * c.rows);
        for (int i = 0; i < c.rows; ++i) {
            // Names are zero-padded to four digits (f0000.pdf…) and passwords are pw<i>, shown
            // masked as (set).
            mapping += fmt::format(R"(, "{}": "f{:04}.pdf", "{}": "pw{}")", 2 * i, i, 2 * i + 1, i);
        }
        const std::string file = File("table.tessaril");
        test::WriteFileBytes(file,
                             R"({"Policy": {"Security": {"FileMapping": {)" + mapping + "}}}}");
        std::vector<std::string> args = {"show", file};
        if (c.full) {
            args.push_back("--full");
        }
        const ProcessResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected =
            "Policy.Security.FileMapping.NumItems = " + std::to_string(2 * c.rows) + "\n";
        for (int i = 0; i < c.shown; ++i) {
            expected += fmt::format("Policy.Security.FileMapping.{} = \"f{:04}.pdf\"\n"
                                    "Policy.Security.FileMapping.{} = (set)\n",
                                    2 * i, i, 2 * i + 1);
        }
        // The summary line counts rows, not items, and appears only when rows were left out.
        if (c.shown < c.rows) {
            expected += fmt::format("Policy.Security.FileMapping: the first 10 of {} rows; add "
                                    "--full to show them all\n",
                                    c.rows);
        }
        // The slice runs from the NumItems line to the end of the last line that mentions
        // FileMapping, which is the summary line when there is one.
        const std::size_t start = r.out.find("Policy.Security.FileMapping.NumItems");
        const std::size_t end = r.out.find("\n", r.out.rfind("Policy.Security.FileMapping")) + 1;
        ASSERT_NE(start, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(start, end - start), expected);
        // The entries line also counts rows, whether or not the table was summarised.
        EXPECT_TRUE(HasLine(r.out, "Filename-to-password entries: " + std::to_string(c.rows)));
    }
}

// A file-name table, 256-bit AES and printing only, set by names alone, secure a document so
// that qpdf reads exactly that.
TEST_F(SettingsCommand, SettingsByNameSecureADocument) {
    if (!test::HaveTools({"qpdf"})) {
        GTEST_SKIP() << test::MissingTools({"qpdf"});
    }
    const std::string file = File("job.tessaril");
    ASSERT_EQ(Run({"new", file}).status, 0);
    std::filesystem::create_directories(File("in"));
    test::WriteTextPdf(File("in/a.pdf"), {"Payslip"});
    // The table uses LF line ends only.
    test::WriteFileBytes(File("names.txt"), "a.pdf, open-a-123\n");
    ASSERT_EQ(Run({"import-filenames", file, File("names.txt")}).status, 0);
    // Every key but OutputFolder and PasswordFile is given by its last part or a shorter group
    // path, and every choice by its name.
    ProcessResult r =
        Run({"set", file, "Method=FilenameTable", "EncryptionMethod=AesWith256BitKey",
             "Permissions=print-only", "HasPermissionPassword=true", "PermPassword=owner-pw-99",
             "OutputFolder=" + File("out/"), "PasswordFile=" + File("out/Passwords.csv")});
    ASSERT_EQ(r.status, 0) << r.err;

    test::ProcessOptions options;
    // The run goes straight to the program, since Run would put "settings" before the arguments.
    options.env = {{"HOME", File("")}, {"XDG_CONFIG_HOME", File(".config")}};
    r = test::RunProcess(
        {test::BuiltProgram("tessaril"), "run", "--settings", file, "--input-folder", File("in")},
        options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // qpdf opens the copy with the table's password and lists its encryption. Print-only must
    // allow both print resolutions and nothing else; AESv3 is qpdf's name for 256-bit AES.
    r = test::RunProcess({"qpdf", "--show-encryption", "--password=open-a-123", File("out/a.pdf")});
    for (const char* line : {
             "User password = open-a-123",
             "print low resolution: allowed",
             "print high resolution: allowed",
             "extract for any purpose: not allowed",
             "modify document assembly: not allowed",
             "modify forms: not allowed",
             "modify annotations: not allowed",
             "modify other: not allowed",
             "file encryption method: AESv3",
         }) {
        EXPECT_TRUE(HasLine(r.out, line)) << line << "\n" << r.out;
    }
}

TEST_F(SettingsCommand, FilesThatCannotBeLoaded) {
    // "[]" is valid JSON but not an object, so it must fail to load like a missing file.
    test::WriteFileBytes(File("array.tessaril"), "[]");
    const std::map<std::string, std::string> reasons = {
        {"missing.tessaril", "No such file or directory"},
        {"array.tessaril", "the file holds no JSON object"}};
    // Both show and set fail with status 1 and the reason in parentheses after the path.
    for (const std::string name : {"missing.tessaril", "array.tessaril"}) {
        for (const std::string action : {"show", "set"}) {
            std::vector<std::string> args = {action, File(name)};
            if (action == "set") {
                args.push_back("Method=2");
            }
            const ProcessResult r = Run(args);
            EXPECT_EQ(r.status, 1) << action << " " << name;
            EXPECT_EQ(r.err, "Failed to load settings from: " + File(name) + " (" +
                                 reasons.at(name) + ")\n");
        }
    }
    // The failed set leaves the bad file as it was and does not create the missing one.
    EXPECT_EQ(test::ReadFileBytes(File("array.tessaril")), "[]");
    EXPECT_FALSE(test::FileExists(File("missing.tessaril")));

    // Saving into a folder that does not exist fails with status 1; only the start of the message
    // is checked.
    const ProcessResult r = Run({"new", File("no/such/folder/a.tessaril")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Can't save settings to a file: " + File("no/such/folder/a.tessaril"), 0),
              0u)
        << r.err;
}

TEST_F(SettingsCommand, HelpHasAnExample) {
    // Each action's --help exits 0 and includes an example that starts with that action.
    for (const char* action : {"new", "show", "set"}) {
        const ProcessResult r = Run({action, "--help"});
        EXPECT_EQ(r.status, 0) << action;
        EXPECT_NE(r.out.find(std::string("Example:\n  tessaril settings ") + action),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(Run({}).status, 2) << "an action is required";
}

// Importing a table says which lines to look at: a header, a name given twice, names that match
// the same documents, passwords whose surrounding white space was removed. The entries stay as
// given (the later line of a name wins), each name its own entry.
TEST_F(SettingsCommand, ImportFilenamesWarnsOfLinesToCheck) {
    const std::string file = File("batch.tessaril");
    ASSERT_EQ(Run({"new", file}).status, 0);
    // The two names differ only after the shared 240 bytes, which the import treats as matching
    // the same documents.
    const std::string long_one = std::string(240, 'x') + "-one.pdf"; // same first 240 bytes
    const std::string long_two = std::string(240, 'x') + "-two.pdf";
    const std::string table = File("names.csv");
    test::WriteFileBytes(table, "File name, Password\r\n"
                                "q1:a.pdf, one\r\n"
                                "q1_a.pdf, two\r\n" +
                                    long_one + ", long-1\r\n" + long_two +
                                    ", long-2\r\n"
                                    "Payslip_J\u00FCrgen.pdf, 1987 \r\n"
                                    "Payslip_Ju\u0308rgen.pdf,  1988\r\n");
    ProcessResult r = Run({"import-filenames", file, table});
    EXPECT_EQ(r.status, 0) << r.err;
    // Seven lines give six entries: the two spellings of the Jürgen name are one entry.
    EXPECT_EQ(r.out, "Stored 6 filename-to-password entries in " + file + "\n");
    // The warnings are grouped by kind: header, repeated name, names matching the same documents,
    // then removed white space.
    EXPECT_EQ(r.err,
              "Warning: Line 1 looks like a column header, not a file name and its password "
              "(\"File name, Password\"); it was stored as an entry. Remove it from the table if "
              "it is a header.\n"
              "Warning: Line 7: the file name \"Payslip_Ju\u0308rgen.pdf\" is also on line 6; the "
              "password of line 7 is used.\n"
              "Warning: Lines 2 and 3: the file names \"q1:a.pdf\" and \"q1_a.pdf\" match the same "
              "documents; their passwords differ, so such a document gets no password from the "
              "table.\n"
              "Warning: Lines 4 and 5: the file names \"" +
                  long_one + "\" and \"" + long_two +
                  "\" match the same documents; their passwords differ, so such a document gets "
                  "no password from the table.\n"
                  "Warning: Lines 6 and 7: the white space around the passwords was removed.\n");

    r = Run({"show", "--show-secrets", file});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {
             "Policy.Security.FileMapping.NumItems = 12",
             "Policy.Security.FileMapping.0 = \"file name\"",
             "Policy.Security.FileMapping.1 = \"Password\"",
             "Policy.Security.FileMapping.4 = \"q1:a.pdf\"",
             "Policy.Security.FileMapping.6 = \"q1_a.pdf\"",
             "Policy.Security.FileMapping.2 = \"payslip_j\u00FCrgen.pdf\"",
             "Policy.Security.FileMapping.3 = \"1988\"",
         }) {
        EXPECT_TRUE(HasLine(r.out, line)) << line << "\n" << r.out;
    }
}

} // namespace
} // namespace tessaril
