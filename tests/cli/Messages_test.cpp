// SPDX-License-Identifier: AGPL-3.0-or-later
// What the command line says when settings or options are not what they seem: reasons behind
// failures, warnings for settings that load as defaults or do nothing, choices refused, values
// read from standard input, and ranges in words.

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tessaril {
namespace {

using test::ProcessResult;

// Plain substring test; an empty `part` always counts as found, because `std::string::find` of an
// empty string returns 0.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets a fresh temporary folder with one input PDF and a saved settings file, and runs
// the built program as a child process, so only its exit status, output streams and written files
// are checked.
class CommandMessages : public ::testing::Test {
protected:
    // The `in` folder is created before the PDF is written into it. The settings are saved through
    // the library so that the exact text `EditSettings` searches for is the saved form.
    // `ASSERT_TRUE` ends the test at once if saving fails.
    void SetUp() override {
        std::filesystem::create_directories(m_dir.file("in"));
        test::WriteTextPdf(m_dir.file("in/a.pdf"), {"Document a.pdf"});
        m_settings = m_dir.file("job.tessaril");
        JobSettings settings;
        // Generated passwords make `find` refuse to show a password, which
        // `SettingsThatDoNotDoWhatTheySeem` expects.
        settings.Method = AutoGenerate;
        // This method is saved as `"EncryptionMethod": 2`; the first test's edit looks for that
        // exact text.
        settings.Security.EncryptionMethod = AesWith128BitKey;
        // The trailing slash matters: expected messages append file names straight to this path,
        // as in `out + "d1.pdf"`.
        settings.OutputFolder = m_dir.file("out/");
        settings.PasswordFile = m_dir.file("out/Passwords.csv");
        ASSERT_TRUE(SaveSettingsFile(settings, m_settings));
    }

    // `env` is taken by value, so the caller's map is left untouched. `input` left as nullopt
    // gives the child no standard-input text, which differs from an empty string.
    ProcessResult Tessaril(const std::vector<std::string>& args,
                           std::map<std::string, std::string> env = {},
                           std::optional<std::string> input = std::nullopt) {
        std::vector<std::string> argv{test::BuiltProgram("tessaril")};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        // Always overrides any HOME or XDG_CONFIG_HOME the caller passed, pointing both into the
        // test folder.
        env["HOME"] = m_dir.path();
        env["XDG_CONFIG_HOME"] = m_dir.file(".config");
        options.env = env;
        // The four TESSARIL_ variables are removed from the child's environment so that values
        // from the shell running the tests cannot leak in.
        options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                             "TESSARIL_LOG_FILE"};
        // A variable the caller sets must not also be unset. For example, passing
        // TESSARIL_CONFIG_FILE leaves the other three on the unset list.
        for (const auto& [name, value] : env) {
            std::erase(options.unset_env, name);
        }
        options.input = std::move(input);
        // Relative paths such as "x.pdf" and "a.pdf" in the tests resolve inside the temporary
        // folder.
        options.cwd = m_dir.path();
        return test::RunProcess(argv, options);
    }

    // Rewrites the settings file with `from` replaced by `to` in its text.
    void EditSettings(const std::string& from, const std::string& to) {
        std::string text = test::ReadFileBytes(m_settings);
        // Only the first occurrence is replaced. If the text is missing, `ASSERT_NE` returns from
        // this helper alone, and the calling test continues with the file unchanged.
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        test::WriteFileBytes(m_settings, text);
    }

    // The processing log is read from the output folder under the file name the program gives it.
    std::string ProcessingLog() {
        return test::ReadFileBytes(m_dir.file("out/TessarilProcessingLog.txt"));
    }

    test::TempDir m_dir;
    std::string m_settings;
};

// Values of an unexpected kind and unknown keys load as before, and every command that loads
// the file names them; a run writes them into its processing log too.
TEST_F(CommandMessages, SettingsKeysLoadedAsDefaultsAreNamed) {
    // The number 2 becomes the text "3", a value of the wrong kind. The expected warning says the
    // default is used rather than the 3 inside the text.
    EditSettings("\"EncryptionMethod\": 2", "\"EncryptionMethod\": \"3\"");
    // Appends an unknown key after a field that the saved file is expected to contain.
    EditSettings("\"SaveLinearized\": false", "\"SaveLinearized\": false, \"Colour\": \"blue\"");
    const std::string type_warning =
        "Settings key Policy.Security.EncryptionMethod holds text where a whole number belongs; "
        "the default is used instead.";
    const std::string unknown_warning = "Unknown settings key Colour is ignored.";
    // Three different commands load the same file; each must name both settings problems.
    const std::vector<std::vector<std::string>> commands = {
        {"settings", "show", m_settings},
        {"find", "--settings", m_settings, m_dir.file("in/a.pdf")},
        {"run", "--settings", m_settings, "--input-folder", m_dir.file("in"), "--report"},
    };
    // On standard error each warning is prefixed with "Warning: " and the settings path, and ends
    // with a bare newline.
    for (const auto& command : commands) {
        const ProcessResult r = Tessaril(command);
        EXPECT_TRUE(Contains(r.err, "Warning: " + m_settings + ": " + type_warning + "\n"))
            << command[0] << "\n"
            << r.err;
        EXPECT_TRUE(Contains(r.err, "Warning: " + m_settings + ": " + unknown_warning + "\n"))
            << command[0] << "\n"
            << r.err;
    }
    // The processing log uses its own layout: " : Warning : ", no settings path, and CRLF line
    // endings.
    const std::string log = ProcessingLog();
    EXPECT_TRUE(Contains(log, ": Warning : " + type_warning + "\r\n")) << log;
    EXPECT_TRUE(Contains(log, ": Warning : " + unknown_warning + "\r\n")) << log;

    // The unattended run names them on standard error.
    const ProcessResult r = Tessaril({}, {{"TESSARIL_CONFIG_FILE", m_settings},
                                          {"TESSARIL_INPUT_FILE", m_dir.file("in/a.pdf")}});
    // Warnings do not change the exit status; the unattended run still succeeds with 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "Warning: " + m_settings + ": " + type_warning + "\n")) << r.err;
}

// The message of each failure stays as it was; the reason follows in parentheses.
TEST_F(CommandMessages, FailuresGiveTheirReason) {
    test::WriteFileBytes(m_dir.file("broken.tessaril"), "{\n  \"Method\": 1,\n}\n");
    const std::string parse_error =
        "parse error at line 3, column 1: syntax error while parsing object key - unexpected "
        "'}'; expected string literal";
    const std::string broken = m_dir.file("broken.tessaril");
    // One run per case: its arguments, extra environment variables, and a line that must appear
    // somewhere on standard error.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string line; // expected on standard error
    } cases[] = {
        {{"run", "--settings", broken, "--input", "x.pdf"},
         {},
         "Failed to load settings from: " + broken + " (" + parse_error + ")\n"},
        {{"settings", "show", broken},
         {},
         "Failed to load settings from: " + broken + " (" + parse_error + ")\n"},
        {{"settings", "show", m_dir.file("none.tessaril")},
         {},
         "Failed to load settings from: " + m_dir.file("none.tessaril") +
             " (No such file or directory)\n"},
        {{},
         {{"TESSARIL_CONFIG_FILE", broken}, {"TESSARIL_INPUT_FILE", "x.pdf"}},
         "Failed to load settings from: " + broken + " (" + parse_error + ")\n"},
        {{"run", "--settings", m_settings, "--input-folder", m_dir.file("nowhere")},
         {},
         "Error 1: No input PDF files selected. (input folder " + m_dir.file("nowhere") +
             ": No such file or directory)\n"},
        {{"run", "--settings", m_settings, "--input-folder", m_dir.file("in/a.pdf")},
         {},
         "Error 1: No input PDF files selected. (the input folder " + m_dir.file("in/a.pdf") +
             " is not a folder)\n"},
        {{"run", "--settings", m_settings, "--input-folder", m_dir.path(), "--report"},
         {},
         "Error 1: No input PDF files selected. (no PDF files in the input folder " + m_dir.path() +
             ")\n"},
    };
    // Every failure case must exit with 1, whether it comes from the settings, a missing file, or
    // the input folder.
    for (const auto& c : cases) {
        const ProcessResult r = Tessaril(c.args, c.env);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_TRUE(Contains(r.err, c.line)) << r.err;
    }
    // The log line has its own shape: a tab before "Error", an empty field between two colons, and
    // CRLF.
    EXPECT_TRUE(Contains(ProcessingLog(),
                         ": \tError 1: : No input PDF files selected. (no PDF files in the input "
                         "folder " +
                             m_dir.path() + ")\r\n"));
}

// Choices outside their range are refused by `settings set`, KeyLength is said to be stored
// only, and KEY=- takes the value from standard input.
TEST_F(CommandMessages, SettingsSetRefusesChoicesAndReadsStandardInput) {
    // Each assignment is refused. The message names the full key even when the assignment used a
    // short one, as "EncryptionMethod" shows.
    struct Case {
        std::string assignment;
        std::string error;
    } cases[] = {
        {"Policy.Security.EncryptionMethod=9",
         "Policy.Security.EncryptionMethod takes 0 to 3 (0 default (256 bit AES), 1 128 bit RC4, 2 "
         "128 bit AES, 3 256 bit AES) or a name (DefaultEncryption, Rc4With128BitKey, "
         "AesWith128BitKey or AesWith256BitKey), not 9"},
        {"Policy.Security.EncryptionMethod=-3",
         "Policy.Security.EncryptionMethod takes 0 to 3 (0 default (256 bit AES), 1 128 bit RC4, 2 "
         "128 bit AES, 3 256 bit AES) or a name (DefaultEncryption, Rc4With128BitKey, "
         "AesWith128BitKey or AesWith256BitKey), not -3"},
        {"EncryptionMethod=AES256",
         "Policy.Security.EncryptionMethod takes 0 to 3 (0 default (256 bit AES), 1 128 bit RC4, 2 "
         "128 bit AES, 3 256 bit AES) or a name (DefaultEncryption, Rc4With128BitKey, "
         "AesWith128BitKey or AesWith256BitKey), not \"AES256\""},
        {"Method=7",
         "Method takes 0 to 3 (0 generate, 1 filename table, 2 text search, 3 keyword table) or a "
         "name (AutoGenerate, FilenameTable, TextSearch or KeywordTable), not 7"},
        {"InputType=99",
         "InputType takes 0 to 2 (0 individual files, 1 folder, 2 current document) or a name "
         "(IndividualFiles, Folder or CurrentDocument), not 99"},
        {"Password.Method=5",
         "Password.Method takes 0 to 4 (0 pronounceable, 1 pronounceable mixed case, 2 "
         "letters, digits and symbols, 3 letters and digits, 4 custom pattern) or a name "
         "(Pronounceable, PronounceableMixedCase, LettersDigitsSymbols, LettersDigits or "
         "CustomPattern), not 5"},
    };
    // The file's bytes are kept so the test can prove that none of the refused assignments touched
    // it.
    const std::string before = test::ReadFileBytes(m_settings);
    // Refusals exit with 2, and standard error holds exactly the reason followed by the "Nothing
    // was changed" line.
    for (const auto& c : cases) {
        const ProcessResult r = Tessaril({"settings", "set", m_settings, c.assignment});
        EXPECT_EQ(r.status, 2) << c.assignment;
        EXPECT_EQ(r.err, c.error + "\nNothing was changed in " + m_settings + "\n");
    }
    EXPECT_EQ(test::ReadFileBytes(m_settings), before);

    // Both assignments go in one call. EncryptionMethod=3 alone produces no message, since
    // standard error must equal only the KeyLength note.
    ProcessResult r = Tessaril({"settings", "set", m_settings, "Policy.Security.EncryptionMethod=3",
                                "Policy.KeyLength=32"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Policy.KeyLength is stored only: the encryption method decides the key "
                     "length.\n");

    // The permissions password never appears on the command line.
    r = Tessaril({"settings", "set", m_settings, "Policy.Security.PermPassword=-"}, {},
                 std::string("s3cret, with spaces\n"));
    // The value comes from standard input as "s3cret, with spaces\n". `show` prints it without the
    // newline and with its comma and spaces kept.
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --show-secrets the password is not expected in the output.
    r = Tessaril({"settings", "show", "--show-secrets", m_settings});
    EXPECT_TRUE(Contains(r.out, "Policy.Security.PermPassword = \"s3cret, with spaces\"\n"))
        << r.out;
    // An empty string, unlike nullopt, gives the child a standard input that ends at once. The
    // test expects exit 2 and a message naming the key.
    r = Tessaril({"settings", "set", m_settings, "Policy.Security.PermPassword=-"}, {},
                 std::string());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "No value for Policy.Security.PermPassword on standard input\n"))
        << r.err;
}

// Option errors state the allowed values in words.
TEST_F(CommandMessages, OptionRangesInWords) {
    // Each case is an invalid option and the message it must produce.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"passwords", "--count", "0"}, "--count: takes a whole number of 1 or more, not 0"},
        {{"find", "--first-page", "0", "a.pdf"},
         "--first-page: takes a whole number of 1 or more, not 0"},
        {{"find", "--last-page", "-1", "a.pdf"},
         "--last-page: takes a whole number of 0 or more, not -1"},
        {{"passwords", "--pattern", "XXXXXX"},
         "--pattern takes only the keys A, C, L, U, 9, S and N; \"XXXXXX\" has another one at "
         "position 1."},
        {{"passwords", "--pattern", "CA9SCx"},
         "--pattern takes only the keys A, C, L, U, 9, S and N; \"CA9SCx\" has another one at "
         "position 6."},
    };
    // Option errors exit with 2. The 200-byte bound keeps the whole error output short, so a long
    // usage text is not printed instead.
    for (const auto& c : cases) {
        const ProcessResult r = Tessaril(c.args);
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
        EXPECT_LT(r.err.size(), 200u) << r.err;
    }
}

// --min above --max is taken as the sheet takes it: the smaller is the shortest.
TEST_F(CommandMessages, PasswordLengthsAreOrdered) {
    // The minimum is deliberately above the maximum. Among 300 passwords, the test expects lengths
    // 10 and 20 both to appear.
    const ProcessResult r = Tessaril({"passwords", "--min", "20", "--max", "10", "--count", "300"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 1000 is above any expected length, so the first line replaces it.
    std::size_t shortest = 1000, longest = 0;
    // `end - start` is one line's length without its '\n'. Text after the last newline is never
    // measured.
    for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        shortest = std::min(shortest, end - start);
        longest = std::max(longest, end - start);
    }
    EXPECT_EQ(shortest, 10u);
    EXPECT_EQ(longest, 20u);
}

// Settings that do not do what they seem: saving off, restrictions without a permissions
// password, MaxLength beyond the generator's, a generated password asked of `find`.
TEST_F(CommandMessages, SettingsThatDoNotDoWhatTheySeem) {
    // `settings set` refuses the length; a file written otherwise is refused by the check.
    ProcessResult r = Tessaril({"settings", "set", m_settings, "Password.MaxLength=129"});
    // `settings set` refuses 129 with exit 2 and leaves the file as it was.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Password.MaxLength takes 5 to 128, not 129\nNothing was changed in " +
                         m_settings + "\n");
    // Writing the file directly gets the out-of-range length past `settings set`; this relies on
    // the saved length being 14.
    EditSettings("\"MaxLength\": 14", "\"MaxLength\": 129");
    // The run's own check refuses the file with exit 1, quoting the same range inside its message.
    r = Tessaril({"run", "--settings", m_settings, "--input-folder", m_dir.file("in")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Password length is too long (Password.MaxLength takes 5 to 128, not 129). "
                     "Passwords can have at most 128 characters.\n");

    // The result goes to standard output as one JSON line with an "error" field, and the exit
    // status is 1.
    r = Tessaril({"find", "--settings", m_settings, m_dir.file("in/a.pdf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"file\":\"" + m_dir.file("in/a.pdf") +
                         "\",\"error\":\"The settings generate passwords: each document gets a "
                         "new random password when it is secured, so none can be shown "
                         "before.\"}\n");

    // Restores a valid length, turns saving off and printing off. No permissions password is set,
    // which triggers the restriction warning.
    r = Tessaril({"settings", "set", m_settings, "Password.MaxLength=14", "SaveFile=false",
                  "Policy.Security.CanPrint=false"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Warnings do not fail the run. The restriction warning goes to standard error, while the
    // saving-off notice goes to standard output.
    r = Tessaril({"run", "--settings", m_settings, "--input-folder", m_dir.file("in"), "--report"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string restricted =
        "Printing, copying or editing is restricted, but no permissions password is set: anyone "
        "who can open a secured document can lift the restrictions. Set a permissions password "
        "to make them hold.";
    EXPECT_TRUE(Contains(r.err, restricted + "\n")) << r.err;
    EXPECT_TRUE(Contains(r.out, "Saving is off (SaveFile false): no secured copies were written "
                                "and the documents were kept unchanged.\n"))
        << r.out;
    const std::string log = ProcessingLog();
    EXPECT_TRUE(Contains(log, ": Warning : " + restricted + "\r\n")) << log;
    EXPECT_TRUE(Contains(log, ": Warning : Saving is off in these settings (SaveFile false): no "
                              "secured copies are written and the documents are kept unchanged; "
                              "the password log still lists the passwords they would have "
                              "had.\r\n"))
        << log;
    // Only the password log and the processing log are written; no secured a.pdf appears in the
    // output folder.
    EXPECT_EQ(test::ListFolder(m_dir.file("out")),
              (std::vector<std::string>{"Passwords.csv", "TessarilProcessingLog.txt"}));
}

// An unattended run without input secures nothing and says so with exit 1; a run log that
// cannot be written is named on standard error.
TEST_F(CommandMessages, UnattendedRunWithoutInputOrLog) {
    // Only the settings are given; the fixture unsets both input variables, so nothing is secured
    // and the exit status is 1.
    ProcessResult r = Tessaril({}, {{"TESSARIL_CONFIG_FILE", m_settings}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessaril: neither TESSARIL_INPUT_FILE nor TESSARIL_INPUT_FOLDER is set; "
                     "nothing was secured\n");

    // The folder does not exist, so the run log cannot be created.
    const std::string log = m_dir.file("no/such/folder/run.log");
    r = Tessaril({}, {{"TESSARIL_CONFIG_FILE", m_settings},
                      {"TESSARIL_INPUT_FILE", m_dir.file("in/a.pdf")},
                      {"TESSARIL_LOG_FILE", log}});
    // A run log that cannot be written does not fail the run: exit 0, with standard error holding
    // exactly that one line.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tessaril: cannot write the run log " + log + "\n");

    // An input folder that is not there: the report's lines stay exactly as scripts read them,
    // and the terminal hears why nothing was secured.
    const std::string missing = m_dir.file("nowhere");
    const std::string run_log = m_dir.file("run.log");
    r = Tessaril({}, {{"TESSARIL_CONFIG_FILE", m_settings},
                      {"TESSARIL_INPUT_FOLDER", missing},
                      {"TESSARIL_LOG_FILE", run_log}});
    // The terminal gets the reason, while the report file keeps its fixed lines.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessaril: input folder " + missing +
                         ": No such file or directory; nothing was secured\n");
    // Each report line follows a prefix ending in ": ", with two spaces after the label and CRLF
    // endings.
    const std::string report = test::ReadFileBytes(run_log);
    for (const std::string& line : std::vector<std::string>{
             "Input folder:  " + missing + "\r\n", "Number of PDF files:  0\r\n",
             "Error:  No input PDF files selected.\r\n"}) {
        EXPECT_TRUE(Contains(report, ": " + line)) << report;
    }
}

// A full output folder fails every document alike: the terminal says it once with a count, the
// processing log keeps every document's line.
TEST_F(CommandMessages, ErrorsAlikeAreOneLineOnTheTerminal) {
    // Pages of uncompressed text, so that every copy is larger than the file size limit below,
    // while the processing log stays under it.
    const std::vector<std::string> pages(12, std::string(3000, 'a'));
    // The four inputs and one missing file are all passed to a single run.
    std::vector<std::string> args{"run", "--settings", m_settings, "--report"};
    std::vector<std::string> inputs;
    for (const char* name : {"d1.pdf", "d2.pdf", "d3.pdf", "d4.pdf"}) {
        inputs.push_back(m_dir.file(std::string("in/") + name));
        test::WriteTextPdf(inputs.back(), pages, {"", "", true, false});
        // Each input must exceed the 16 KiB limit below, so that every secured copy fails to save.
        ASSERT_GT(std::filesystem::file_size(inputs.back()), 24u * 1024);
        args.insert(args.end(), {"--input", inputs.back()});
    }
    // The missing input comes last and becomes error 5, a different failure from the first four.
    args.insert(args.end(), {"--input", m_dir.file("missing.pdf")});
    // Built by hand rather than through `Tessaril`, which has no way to set a file size limit. The
    // environment handling matches that helper.
    std::vector<std::string> argv{test::BuiltProgram("tessaril")};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions options;
    options.env = {{"HOME", m_dir.path()}, {"XDG_CONFIG_HOME", m_dir.file(".config")}};
    options.unset_env = {"TESSARIL_CONFIG_FILE", "TESSARIL_INPUT_FILE", "TESSARIL_INPUT_FOLDER",
                         "TESSARIL_LOG_FILE"};
    options.file_size_limit = 16 * 1024; // a write past it fails as on a full disk
    const ProcessResult r = test::RunProcess(argv, options);
    EXPECT_EQ(r.status, 1);
    const std::string out = m_dir.file("out/");
    // The four alike errors fold into one line naming the first document and counting the other 3.
    // Error 5 differs, so it stands alone.
    EXPECT_EQ(r.err, "Errors 1 to 4: Error saving output document as: " + out +
                         "d1.pdf (File too large), and the same for the next 3 documents\n"
                         "Error 5: Can't open input document: " +
                         m_dir.file("missing.pdf") + " (No such file or directory).\n");
    // The log keeps each of errors 1 to 4 on its own line, each with its own file name.
    const std::string log = ProcessingLog();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(Contains(log, fmt::format(": \tError {}: : Error saving output document as: "
                                              "{}d{}.pdf (File too large)\r\n",
                                              i, out, i)))
            << log;
    }
}

// The processing log and a new XML password log name this program, not another viewer.
TEST_F(CommandMessages, TextsNameThisProgram) {
    // A password log with a .xml name; the file is later expected to hold an XML comment.
    ProcessResult r = Tessaril(
        {"settings", "set", m_settings, "PasswordFile=" + m_dir.file("out/Passwords.xml")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Tessaril({"run", "--settings", m_settings, "--input-folder", m_dir.file("in"), "--report"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = ProcessingLog();
    // The log must name this program as the host, with the version text "10.0", and mention
    // Acrobat nowhere.
    EXPECT_TRUE(Contains(log, ": Tessaril command line : \r\n")) << log;
    EXPECT_TRUE(Contains(log, ": Host application : Tessaril command line\r\n")) << log;
    EXPECT_TRUE(Contains(log, ", host version: 10.0 \r\n")) << log;
    EXPECT_FALSE(Contains(log, "Acrobat")) << log;
    const std::string xml = test::ReadFileBytes(m_dir.file("out/Passwords.xml"));
    EXPECT_TRUE(Contains(xml, "<!--Passwords generated by Tessaril-->")) << xml;
}

} // namespace
} // namespace tessaril
