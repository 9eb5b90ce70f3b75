// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/logs/PasswordLogReader.h"

#include "PasswordLog.h"
#include "core/batch/BatchContext.h"
#include "core/logs/ProcessingLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tessaril {
namespace {

using test::TempDir;

// Records as the writers write them read back field for field, whatever the fields hold, in CSV
// and in XML.
TEST(PasswordLogReader, ReadsBackWhatTheWritersWrote) {
    // The records test escaping: commas, doubled quotes, a CR LF inside a path, non-ASCII text
    // with XML specials, empty fields and a field that is just two quotes.
    const std::vector<std::vector<std::string>> records = {
        {"/out/plain.pdf", "open", "perms"},
        {"/out/a,b \"c\".pdf", "say \"hi\", ok", ""},
        {"/out/line\r\nbreak.pdf", "", "x,y"},
        {"/out/ünïcödé & <tag>.pdf", "pässwörd", "\"\""},
    };
    TempDir dir;
    // The same records go through a CSV log and an XML log in turn; SCOPED_TRACE marks which one
    // failed.
    for (const char* name : {"log.csv", "log.xml"}) {
        SCOPED_TRACE(name);
        JobSettings settings;
        settings.PasswordFile = dir.file(name);
        ProcessingLog processing;
        {
            // The inner block ends the batch before the file is read back, after ClosePasswordLog
            // has closed the log.
            BatchContext batch(settings, processing);
            std::string message;
            ASSERT_TRUE(OpenPasswordLog(batch, message)) << message;
            for (const auto& r : records) {
                std::vector<PasswordRecordPlace> places;
                std::string reason;
                // Each record gets its own AppendHeld call followed by Release, so the log takes
                // four appends rather than one append of four records.
                ASSERT_TRUE(batch.PasswordLogStream->AppendHeld(
                    {{PasswordLogTimeStamp(), r[0], r[1], r[2]}}, places, reason))
                    << reason;
                batch.PasswordLogStream->Release();
            }
            ClosePasswordLog(batch);
        }
        PasswordLogContents contents;
        std::string error;
        // The 3 passed here comes back as every record's log field, and records are numbered from
        // 1 in file order.
        ASSERT_TRUE(ReadPasswordLog(dir.file(name), 3, contents, error)) << error;
        EXPECT_FALSE(contents.torn_tail);
        EXPECT_TRUE(contents.unreadable.empty());
        ASSERT_EQ(contents.records.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const LoggedPasswordRecord& got = contents.records[i];
            EXPECT_EQ(got.log, 3u);
            EXPECT_EQ(got.number, i + 1);
            // The time stamps are of the form dd/dd/dd dd:dd:dd, 8 + 1 + 8 = 17 characters.
            EXPECT_EQ(got.time_stamp.size(), 17u) << got.time_stamp;
            EXPECT_EQ(got.output_path, records[i][0]);
            EXPECT_EQ(got.open_password, records[i][1]);
            EXPECT_EQ(got.perms_password, records[i][2]);
        }
    }
}

// CSV logs of earlier versions (nothing escaped), lines that are no record, empty lines and a
// torn last line.
TEST(PasswordLogReader, CsvOddLines) {
    // For each case: the text written, the paths and open passwords of the records read, the line
    // numbers that are no record, and whether the last line counts as torn.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> paths; // of the records read
        std::vector<std::string> opens; // their open passwords
        std::vector<std::size_t> unreadable;
        bool torn;
    } cases[] = {
        {"earlier version, quotes unescaped",
         "T,/a.pdf,\"say \"hi\"\",\"p\"\r\nT,/b.pdf,\"2\",\"\"\r\n",
         {"/a.pdf", "/b.pdf"},
         {"say \"hi\"", "2"},
         {},
         false},
        {"no record",
         "T,/a.pdf,\"1\",\"\"\r\nnothing\r\nT,/c.pdf,\"3\",\"\"\r\n",
         {"/a.pdf", "/c.pdf"},
         {"1", "3"},
         {2},
         false},
        {"empty lines and LF only",
         "\r\nT,/a.pdf,\"1\",\"\"\n\nT,/b.pdf,\"2\",\"\"\n",
         {"/a.pdf", "/b.pdf"},
         {"1", "2"},
         {},
         false},
        {"torn in a password", "T,/a.pdf,\"1\",\"\"\r\nT,/b.pdf,\"2", {"/a.pdf"}, {"1"}, {}, true},
        {"torn before the line break", "T,/a.pdf,\"1\",\"\"", {}, {}, {}, true},
        {"empty", "", {}, {}, {}, false},
    };
    TempDir dir;
    // Every case overwrites the same log.csv and is read back with log index 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFileBytes(dir.file("log.csv"), c.text);
        PasswordLogContents contents;
        std::string error;
        ASSERT_TRUE(ReadPasswordLog(dir.file("log.csv"), 0, contents, error)) << error;
        std::vector<std::string> paths, opens;
        for (const auto& r : contents.records) {
            paths.push_back(r.output_path);
            opens.push_back(r.open_password);
        }
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(contents.unreadable, c.unreadable);
        EXPECT_EQ(contents.torn_tail, c.torn);
    }
    PasswordLogContents contents;
    std::string error;
    // A torn XML log fails the whole read with a message, whereas a torn CSV line is only flagged
    // and left out.
    test::WriteFileBytes(dir.file("torn.xml"), "<?xml version=\"1.0\" ?>\r\n<records>\r\n    <rec");
    EXPECT_FALSE(ReadPasswordLog(dir.file("torn.xml"), 0, contents, error));
    EXPECT_FALSE(error.empty());
    // A folder passed as the log path fails with this exact message.
    EXPECT_FALSE(ReadPasswordLog(dir.path(), 0, contents, error));
    EXPECT_EQ(error, "not a regular file");
}

} // namespace
} // namespace tessaril
