// SPDX-License-Identifier: AGPL-3.0-or-later
// Shares of an input list: N shares cover every file exactly once whatever order the folder is
// listed in, a file keeps its share when others are added, and bad K/N values are refused.

#include "core/job/Shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace tessaril {
namespace {

std::vector<std::string> Files(const std::string& folder, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder + (i % 3 == 0 ? "/sub/" : "/") + "payslip " + std::to_string(i) +
                        ".pdf");
    }
    return files;
}

TEST(Shard, SharesCoverTheInputExactlyOnceInAnyOrder) {
    const std::string folder = "in";
    const std::vector<std::string> files = Files(folder, 300);
    std::mt19937 random(7);
    for (int n = 1; n <= 7; ++n) {
        std::map<std::string, int> share_of; // from the first order
        for (int order = 0; order < 4; ++order) {
            std::vector<std::string> listed = files;
            std::shuffle(listed.begin(), listed.end(), random);
            std::map<std::string, int> seen;
            for (int k = 1; k <= n; ++k) {
                const auto selected = SelectShard(listed, folder, Shard{k, n});
                // The order of the list is kept.
                EXPECT_TRUE(std::is_sorted(selected.begin(), selected.end(),
                                           [&](const std::string& a, const std::string& b) {
                                               return std::find(listed.begin(), listed.end(), a) <
                                                      std::find(listed.begin(), listed.end(), b);
                                           }));
                for (const std::string& file : selected) {
                    EXPECT_EQ(seen.count(file), 0u) << file << " in two shares of " << n;
                    seen[file] = k;
                }
                if (n > 1) {
                    // Even on average: 300 files never leave a share of up to 7 empty or with
                    // more than twice its part.
                    EXPECT_GT(selected.size(), 0u) << k << "/" << n;
                    EXPECT_LT(selected.size(), 2 * files.size() / static_cast<std::size_t>(n))
                        << k << "/" << n;
                }
            }
            EXPECT_EQ(seen.size(), files.size()) << "N = " << n;
            if (order == 0) {
                share_of = seen;
            } else {
                EXPECT_EQ(seen, share_of) << "N = " << n << ", order " << order;
            }
        }
    }
}

TEST(Shard, AFileKeepsItsShareWhereverTheFolderIsAndWhenFilesAreAdded) {
    const std::vector<std::string> few = Files("in", 50);
    std::vector<std::string> more = Files("in", 80);
    for (int k = 1; k <= 4; ++k) {
        const auto before = SelectShard(few, "in", Shard{k, 4});
        const auto after = SelectShard(more, "in", Shard{k, 4});
        for (const std::string& file : before) {
            EXPECT_NE(std::find(after.begin(), after.end(), file), after.end()) << file;
        }
    }
    // The key is the path inside the input folder, however the folder is written or mounted.
    for (const auto& [path, folder] : std::vector<std::pair<std::string, std::string>>{
             {"in/sub/a.pdf", "in"},
             {"in/sub/a.pdf", "in/"},
             {"./in/sub/a.pdf", "./in"},
             {"/mnt/node7/in/sub/a.pdf", "/mnt/node7/in"},
             {"/home/x/in//sub/./a.pdf", "/home/x/in"},
             {"sub/a.pdf", ""},
         }) {
        EXPECT_EQ(ShareKey(path, folder), "sub/a.pdf") << path << " in " << folder;
    }
    // A path outside the folder keeps its own (normal) form.
    EXPECT_EQ(ShareKey("other/a.pdf", "in"), "other/a.pdf");
    // The hash is fixed: the same shares on every machine and in every build.
    EXPECT_EQ(ShareOf("sub/a.pdf", 1), 1);
    const int share = ShareOf("sub/a.pdf", 5);
    EXPECT_GE(share, 1);
    EXPECT_LE(share, 5);
}

TEST(Shard, ParsesKOfNAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> shard;
        const char* message_part;
    } cases[] = {
        {"1/1", std::pair{1, 1}, ""},
        {"2/4", std::pair{2, 4}, ""},
        {"7/7", std::pair{7, 7}, ""},
        {"0/4", std::nullopt, "between 1 and 4"},
        {"5/4", std::nullopt, "between 1 and 4"},
        {"-1/4", std::nullopt, "between 1 and 4"},
        {"1/0", std::nullopt, "at least 1"},
        {"1/-3", std::nullopt, "at least 1"},
        {"2", std::nullopt, "K/N"},
        {"", std::nullopt, "K/N"},
        {"a/4", std::nullopt, "K/N"},
        {"1/4x", std::nullopt, "K/N"},
        {" 1/4", std::nullopt, "K/N"},
        {"1/2/3", std::nullopt, "K/N"},
        {"1/99999999999", std::nullopt, "K/N"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto shard = ParseShard(c.text, error);
        if (c.shard) {
            ASSERT_TRUE(shard) << c.text << ": " << error;
            EXPECT_EQ(shard->index, c.shard->first) << c.text;
            EXPECT_EQ(shard->count, c.shard->second) << c.text;
        } else {
            EXPECT_FALSE(shard) << c.text;
            EXPECT_NE(error.find(c.message_part), std::string::npos) << c.text << ": " << error;
            EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
        }
    }
}

} // namespace
} // namespace tessaril
