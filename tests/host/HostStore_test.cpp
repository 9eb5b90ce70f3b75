// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HostStore.h"

#include "host/HostError.h"
#include "support/ExpectHostError.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tessaril {
namespace {

TEST(HostStore, WritesEveryKindInPutOrder) {
    HostStore store;
    store.PutText("Text", "caf\xC3\xA9 \"quoted\"");
    store.PutBool("Bool", true);
    store.PutInt("Int", -7);
    store.PutDouble("Whole", 72.0);
    store.PutDouble("Fraction", 0.1);
    store.PutDouble("Large", 1e20);
    HostStore& nested = store.PutStore("Nested", HostStore());
    nested.PutInt("Inner", 1);
    store.PutStore("Empty", HostStore());
    store.PutBool("Int", false); // an existing key keeps its place and takes the new kind

    EXPECT_EQ(store.ToJson(), "{\n"
                              "\t\"Text\": \"caf\xC3\xA9 \\\"quoted\\\"\",\n"
                              "\t\"Bool\": true,\n"
                              "\t\"Int\": false,\n"
                              "\t\"Whole\": 72.0,\n"
                              "\t\"Fraction\": 0.1,\n"
                              "\t\"Large\": 1e+20,\n"
                              "\t\"Nested\": {\n"
                              "\t\t\"Inner\": 1\n"
                              "\t},\n"
                              "\t\"Empty\": {}\n"
                              "}\n");

    auto back = HostStore::FromJson(store.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Keys(), store.Keys());
    EXPECT_EQ(back->GetText("Text", ""), "caf\xC3\xA9 \"quoted\"");
    EXPECT_EQ(back->KindOf("Whole"), HostStore::Kind::Double);
    EXPECT_EQ(back->GetDouble("Large", 0), 1e20);
    ASSERT_NE(back->FindStore("Nested"), nullptr);
    EXPECT_EQ(back->FindStore("Nested")->GetInt("Inner", 0), 1);
    EXPECT_TRUE(back->FindStore("Empty")->IsEmpty());
    back->Clear();
    EXPECT_TRUE(back->IsEmpty());
    EXPECT_FALSE(back->HasKey("Text"));
}

TEST(HostStore, DoublesRoundTripExactly) {
    for (double value : {1.0 / 3.0, -0.5, 72.5, 5e-324, 1.7976931348623157e308, 1e-7}) {
        HostStore store;
        store.PutDouble("d", value);
        auto back = HostStore::FromJson(store.ToJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetDouble("d", 0), value) << store.ToJson();
    }
}

// The getters on the values of a file: a number serves int and double, any other mismatch
// gives the fallback.
TEST(HostStore, GettersFollowTheKindRules) {
    auto store = HostStore::FromJson(R"({"int": 72, "whole": 72.0, "half": 72.5, "big": 1e10,
        "huge": 4294967296, "neg": -2147483648, "text": "72", "flag": true, "null": null,
        "list": [1, 2], "group": {"a": 1}})");
    ASSERT_TRUE(store);
    struct Case {
        const char* key;
        int as_int;
        double as_double;
        bool as_bool;
        const char* as_text;
        bool is_store;
    };
    // fallbacks: int -1, double -1.5, bool false, text "-"
    const Case cases[] = {
        {"int", 72, 72.0, false, "-", false},
        {"whole", 72, 72.0, false, "-", false},
        {"half", -1, 72.5, false, "-", false},
        {"big", -1, 1e10, false, "-", false},
        {"huge", -1, 4294967296.0, false, "-", false},
        {"neg", -2147483647 - 1, -2147483648.0, false, "-", false},
        {"text", -1, -1.5, false, "72", false},
        {"flag", -1, -1.5, true, "-", false},
        {"null", -1, -1.5, false, "-", false},
        {"list", -1, -1.5, false, "-", false},
        {"group", -1, -1.5, false, "-", true},
        {"missing", -1, -1.5, false, "-", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store->GetInt(c.key, -1), c.as_int) << c.key;
        EXPECT_EQ(store->GetDouble(c.key, -1.5), c.as_double) << c.key;
        EXPECT_EQ(store->GetBool(c.key, false), c.as_bool) << c.key;
        EXPECT_EQ(store->GetText(c.key, "-"), c.as_text) << c.key;
        EXPECT_EQ(store->FindStore(c.key) != nullptr, c.is_store) << c.key;
    }
    // Values no getter serves are not kept.
    EXPECT_FALSE(store->HasKey("null"));
    EXPECT_FALSE(store->HasKey("list"));
}

TEST(HostStore, NotAStore) {
    const std::string deep = std::string(100, '{') + std::string(100, '}');
    const std::string inner_deep = "{\"a\":" + deep + "}";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"white space", " \n"},
        {"array", "[{\"Method\": 1}]"},
        {"number", "42"},
        {"string", "\"text\""},
        {"null", "null"},
        {"truncated", "{\"Method\": 1, \"Policy\": {\"KeyLength\": 1"},
        {"trailing garbage", "{} {}"},
        {"bad UTF-8", "{\"a\": \"\xFF\"}"},
        {"nested far too deep", inner_deep},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(HostStore::FromJson(c.text)) << c.name;
    }
    EXPECT_TRUE(HostStore::FromJson("{}"));
}

// Every form of JSON value reads as the file form says, and every flaw fails with the JSON
// reader's message: escapes, UTF-8, numbers at the edges of their kinds, a
// byte-order mark, values no getter serves.
TEST(HostStore, ReadsEveryFormOfJsonValue) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<HostStore::Kind> kind; // of "v"; nothing when "v" is dropped
        std::string text;                    // a text's value
        double number = 0;                   // a number's value
    };
    using K = HostStore::Kind;
    const auto v = [](std::string value) { return "{\"v\": " + value + ", \"after\": true}"; };
    const Case cases[] = {
        {"escapes", v(R"("a\"b\\c\/d\b\f\n\r\t")"), K::Text, "a\"b\\c/d\b\f\n\r\t"},
        {"escaped code points", v(R"("\u00e9\u0041\u20AC\u0000x")"), K::Text,
         std::string("\xC3\xA9"
                     "A\xE2\x82\xAC") +
             '\0' + "x"},
        {"escaped surrogate pair", v(R"("\ud83d\udd11")"), K::Text, "\xF0\x9F\x94\x91"},
        {"UTF-8", v("\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x94\x91\""), K::Text,
         "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x94\x91"},
        {"empty text", v(R"("")"), K::Text, ""},
        {"zero", v("0"), K::Int, "", 0},
        {"minus zero", v("-0"), K::Int, "", 0},
        {"largest int", v("2147483647"), K::Int, "", 2147483647.0},
        {"past the int range", v("2147483648"), K::Double, "", 2147483648.0},
        {"below the int range", v("-2147483649"), K::Double, "", -2147483649.0},
        {"18 digits", v("123456789012345678"), K::Double, "", 123456789012345678.0},
        {"20 digits", v("12345678901234567890"), K::Double, "", 12345678901234567890.0},
        {"past 64 bits", v("-123456789012345678901"), K::Double, "", -123456789012345678901.0},
        {"fraction", v("-1.25"), K::Double, "", -1.25},
        {"exponent", v("1E2"), K::Double, "", 100.0},
        {"fraction and exponent", v("-2.5e-3"), K::Double, "", -2.5e-3},
        {"smallest double", v("5e-324"), K::Double, "", 5e-324},
        {"true", v("true"), K::Bool, "", 1},
        {"false", v("false"), K::Bool, "", 0},
        {"null", v("null"), std::nullopt, ""},
        {"nested lists", v(R"([1, [2.5, {"x": "y"}], "s", null, [], {}])"), std::nullopt, ""},
        {"white space", "\t\r\n {\r\n\t\"v\"\n:\t7 ,\"after\" :true}\n\t", K::Int, "", 7},
        {"byte-order mark", "\xEF\xBB\xBF" + v("1"), K::Int, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostStore::ReadProblems problems;
        const auto store = HostStore::FromJson(c.json, &problems);
        ASSERT_TRUE(store) << problems.error;
        using Keys = std::vector<std::string>;
        EXPECT_EQ(store->Keys(), (c.kind ? Keys{"v", "after"} : Keys{"after"}));
        EXPECT_EQ(store->KindOf("v"), c.kind);
        EXPECT_EQ(problems.dropped, (c.kind ? Keys{} : Keys{"v"}));
        if (c.kind == K::Text) {
            EXPECT_EQ(store->GetText("v", "-"), c.text);
        } else if (c.kind == K::Int || c.kind == K::Double) {
            EXPECT_EQ(store->GetDouble("v", -1), c.number);
        } else if (c.kind == K::Bool) {
            EXPECT_EQ(store->GetBool("v", c.number == 0), c.number != 0);
        }
    }

    const std::string flawed[] = {
        v("\"\xC0\x80\""),         // an overlong form
        v("\"\xED\xA0\x80\""),     // a surrogate in UTF-8
        v("\"\xF4\x90\x80\x80\""), // past U+10FFFF
        v("\"\xE6\x97\""),         // a character cut short
        v("\"a\nb\""),             // a line break in a text
        v(R"("\x")"),              // no such escape
        v(R"("\ud83d")"),          // half a surrogate pair
        v(R"("\u12")"),            // too few hex digits
        v("01"),                   // a leading zero
        v("1."),                   // a fraction without digits
        v("1e"),                   // an exponent without digits
        v("-"),                    // a sign alone
        v("+1"),                   // a plus sign
        v("1e400"),                // past the double range
        v("tru"),                  // half a word
        v("nulls"),                // more than a word
        "{\"v\": 1,}",             // a comma before the end
        "{\"v\" 1}",               // no colon
        "{\"v\": 1}}",             // one end too many
        "{\"v\": \"open",          // the text never ends
    };
    for (const std::string& json : flawed) {
        HostStore::ReadProblems problems;
        EXPECT_FALSE(HostStore::FromJson(json, &problems)) << json;
        EXPECT_FALSE(problems.error.empty()) << json;
    }
}

// A file is read in pieces: values that straddle the end of a piece read as a whole, and a flaw
// far into a large file is reported as for the same text read at once.
TEST(HostStore, FilesReadInPiecesReadAsWholeTexts) {
    test::TempDir dir;
    const std::string path = dir.file("pieces.tessaril");
    const std::string values = "\"t\": \"caf\xC3\xA9 \\u20ac \xF0\x9F\x94\x91 \\\"q\\\"\", "
                               "\"d\": -12.5e-1, \"i\": -2147483648, \"b\": false";
    for (std::size_t pad = 65500; pad < 65560; ++pad) {
        const std::string json = "{\"pad\": \"" + std::string(pad, 'x') + "\", " + values + "}";
        test::WriteFileBytes(path, json);
        const auto from_file = HostStore::ReadFile(path);
        const auto from_text = HostStore::FromJson(json);
        ASSERT_TRUE(from_file) << pad;
        ASSERT_TRUE(from_text) << pad;
        EXPECT_EQ(from_file->ToJson(), from_text->ToJson()) << pad;
        EXPECT_EQ(from_file->GetText("t", ""), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91 \"q\"");
        EXPECT_EQ(from_file->GetDouble("d", 0), -1.25);
    }
    std::string flawed = "{\"g\": {";
    for (int i = 0; i < 5000; ++i) {
        flawed += fmt::format("\n    \"{}\": {{\"w\": \"k{}\", \"c\": \"p{}\"}},", i, i, i);
    }
    flawed += "\n    \"bad\": \"\xFF\"}}";
    test::WriteFileBytes(path, flawed);
    HostStore::ReadProblems from_file;
    HostStore::ReadProblems from_text;
    EXPECT_FALSE(HostStore::ReadFile(path, &from_file));
    EXPECT_FALSE(HostStore::FromJson(flawed, &from_text));
    EXPECT_NE(from_file.error.find("line 5002"), std::string::npos) << from_file.error;
    EXPECT_EQ(from_file.error, from_text.error);
}

TEST(HostStore, InvalidUtf8TextIsWrittenReplaced) {
    HostStore store;
    store.PutText("t", "a\xFF"
                       "b");
    auto back = HostStore::FromJson(store.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetText("t", ""), "a\xEF\xBF\xBD"
                                      "b");
}

// Small stores are scanned and large ones hashed: every size on both sides of the switch keeps
// the put order, finds each key once, replaces in place and survives a file round trip (a file
// larger than one read chunk).
TEST(HostStore, ManyKeys) {
    test::TempDir dir;
    for (const int count : {3, 8, 9, 17, 5000}) {
        HostStore store;
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) {
            keys.push_back(std::to_string((i * 7919) % count));
            store.PutText(keys.back(), std::string(20, 'v') + keys.back());
        }
        for (int i = 0; i < count; i += 3) {
            store.PutInt(std::to_string(i), i); // in place, new kind
        }
        store.PutStore("nested", HostStore()).PutBool("x", true);
        keys.push_back("nested");
        EXPECT_EQ(store.Keys(), keys) << count;
        EXPECT_FALSE(store.HasKey("missing"));
        EXPECT_FALSE(store.HasKey(std::to_string(count)));

        const std::string path = dir.file("many.tessaril");
        store.WriteFile(path);
        const auto back = HostStore::ReadFile(path);
        ASSERT_TRUE(back) << count;
        EXPECT_EQ(back->Keys(), keys) << count;
        for (int i = 0; i < count; ++i) {
            const std::string key = std::to_string(i);
            if (i % 3 == 0) {
                EXPECT_EQ(back->GetInt(key, -1), i) << count;
            } else {
                EXPECT_EQ(back->GetText(key, ""), std::string(20, 'v') + key) << count;
            }
        }
        ASSERT_NE(back->FindStore("nested"), nullptr);
        EXPECT_TRUE(back->FindStore("nested")->GetBool("x", false));

        store.Clear();
        EXPECT_FALSE(store.HasKey("0"));
        store.PutInt("0", 5);
        EXPECT_EQ(store.Keys(), std::vector<std::string>{"0"});
        EXPECT_EQ(store.GetInt("0", 0), 5);
    }
}

TEST(HostStore, VisitStoresGoesThroughNestedStoresInKeyOrder) {
    const auto store = HostStore::FromJson(
        R"({"b": {"v": 1}, "text": "t", "a": {"v": 2}, "list": [{"v": 9}], "b2": {}, "n": 3})");
    ASSERT_TRUE(store);
    std::vector<std::pair<std::string, int>> seen;
    store->VisitStores([&](std::string_view key, const HostStore& nested) {
        seen.emplace_back(key, nested.GetInt("v", 0));
    });
    const std::vector<std::pair<std::string, int>> expected{{"b", 1}, {"a", 2}, {"b2", 0}};
    EXPECT_EQ(seen, expected);
}

// A group of many small stores of texts, as a stored keyword table has, reads like any other
// group: keys, kinds, visits, look-ups, changes and the file form are all as written, whatever
// else is mixed in or repeated.
TEST(HostStore, GroupsOfSmallStoresOfTextsReadLikeAnyOther) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> keys; // of "g"
    };
    std::string many = R"({"g": {)";
    std::vector<std::string> many_keys;
    for (int i = 0; i < 3000; ++i) {
        many += (i ? "," : "") + fmt::format(R"("{}": {{"w": "k{}", "c": "p{}"}})", i, i, i);
        many_keys.push_back(std::to_string(i));
    }
    many += "}, \"after\": 1}";
    const Case cases[] = {
        {"many", many, many_keys},
        {"text leaves then an int",
         R"({"g": {"a": {"w": "1"}, "b": {"w": "2"}, "n": 4}})",
         {"a", "b", "n"}},
        {"a leaf again",
         R"({"g": {"a": {"w": "1"}, "b": {"w": "2"}, "a": {"w": "3", "x": "y"}}})",
         {"a", "b"}},
        {"an int first", R"({"g": {"n": 4, "a": {"w": "1"}}})", {"n", "a"}},
        {"a leaf of a bool",
         R"({"g": {"a": {"w": "1"}, "b": {"f": true}, "c": {}}})",
         {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = HostStore::FromJson(c.json);
        ASSERT_TRUE(read);
        const HostStore* group = read->FindStore("g");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Keys(), c.keys);
        EXPECT_EQ(group->KindOf(c.keys.front()), c.keys.front() == "n"
                                                     ? std::optional(HostStore::Kind::Int)
                                                     : std::optional(HostStore::Kind::Store));
        EXPECT_FALSE(group->HasKey("missing"));
        EXPECT_EQ(group->GetText(c.keys.back(), "none"), "none");
        // Visits see every nested store with its own texts, in order.
        std::vector<std::string> visited;
        std::string texts;
        group->VisitStores([&](std::string_view key, const HostStore& nested) {
            visited.emplace_back(key);
            for (const std::string& name : nested.Keys()) {
                texts += name + "=" + nested.GetText(name, "?") + ";";
            }
        });
        // The file form is the same as that of the same stores put one by one.
        HostStore rebuilt;
        const auto copy = [](const HostStore& from, HostStore& into, const auto& self) -> void {
            for (const std::string& key : from.Keys()) {
                switch (*from.KindOf(key)) {
                case HostStore::Kind::Text:
                    into.PutText(key, from.GetText(key, ""));
                    break;
                case HostStore::Kind::Int:
                    into.PutInt(key, from.GetInt(key, 0));
                    break;
                case HostStore::Kind::Bool:
                    into.PutBool(key, from.GetBool(key, false));
                    break;
                case HostStore::Kind::Double:
                    into.PutDouble(key, from.GetDouble(key, 0));
                    break;
                case HostStore::Kind::Store:
                    self(*from.FindStore(key), into.PutStore(key, HostStore()), self);
                    break;
                }
            }
        };
        const auto again = HostStore::FromJson(c.json);
        copy(*again, rebuilt, copy);
        EXPECT_EQ(read->ToJson(), rebuilt.ToJson());
        EXPECT_EQ(read->ToJson(), again->ToJson());
        if (c.keys.size() > 100) {
            EXPECT_EQ(visited, c.keys);
            EXPECT_NE(texts.find("w=k2999;c=p2999;"), std::string::npos);
            EXPECT_EQ(group->FindStore("1234")->GetText("c", ""), "p1234");
        }
    }
    // A read group takes changes like any store.
    auto read = HostStore::FromJson(R"({"g": {"a": {"w": "1"}, "b": {"w": "2"}}})");
    HostStore* group = read->FindStore("g");
    group->PutInt("a", 7);
    group->FindStore("b")->PutText("w", "changed");
    EXPECT_EQ(group->Keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(group->GetInt("a", 0), 7);
    EXPECT_EQ(group->FindStore("b")->GetText("w", ""), "changed");
}

// Taking the nested stores visits them as VisitStores does and leaves the other values, for a
// packed group (many small stores of texts, as a keyword table's) and for stores of any kind.
TEST(HostStore, TakeStoresVisitsThenRemovesNestedStores) {
    std::string packed = R"({"g": {)";
    for (int i = 0; i < 3000; ++i) {
        packed += (i ? "," : "") + fmt::format(R"("{}": {{"w": "k{}", "c": "p{}"}})", i, i, i);
    }
    packed += "}}";
    const struct {
        const char* name;
        std::string json;
        std::vector<std::string> left; // keys of "g" afterwards
    } cases[] = {
        {"packed", packed, {}},
        {"mixed", R"({"g": {"a": {"w": "1"}, "n": 4, "b": {"f": true}, "t": "x"}})", {"n", "t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = HostStore::FromJson(c.json);
        ASSERT_TRUE(read);
        HostStore* group = read->FindStore("g");
        std::vector<std::string> visited;
        std::string texts;
        group->VisitStores(
            [&](std::string_view key, const HostStore&) { visited.emplace_back(key); });
        std::vector<std::string> taken;
        group->TakeStores([&](std::string_view key, const HostStore& nested) {
            taken.emplace_back(key);
            texts += nested.GetText("w", "") + nested.GetText("c", "") + ";";
        });
        EXPECT_EQ(taken, visited);
        EXPECT_EQ(group->Keys(), c.left);
        EXPECT_EQ(group->IsEmpty(), c.left.empty());
        if (c.left.empty()) {
            EXPECT_NE(texts.find(";k2999p2999;"), std::string::npos);
        } else {
            EXPECT_EQ(group->GetInt("n", 0), 4);
            EXPECT_EQ(group->GetText("t", ""), "x");
        }
        group->PutInt("after", 1); // the group takes changes as before
        EXPECT_EQ(group->GetInt("after", 0), 1);
    }
}

TEST(HostStore, Files) {
    test::TempDir dir;
    HostStore store;
    store.PutInt("Method", 2);
    const std::string path = dir.file("a.tessaril");
    store.WriteFile(path);
    auto back = HostStore::ReadFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetInt("Method", 0), 2);
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"a.tessaril"})
        << "no temporary file is left behind";

    EXPECT_FALSE(HostStore::ReadFile(dir.file("missing")));
    EXPECT_FALSE(HostStore::ReadFile(dir.path())) << "a folder is not a store";
    EXPECT_HOST_ERROR(store.WriteFile(dir.file("no/such/folder/a.tessaril")),
                      HostError::Code::System, "Cannot create: No such file or directory");
    EXPECT_HOST_ERROR(store.WriteFile(dir.path()), HostError::Code::System,
                      "Not a regular file: " + dir.path())
        << "a folder is not replaced";
    EXPECT_HOST_ERROR(store.WriteFile(""), HostError::Code::System, "Not a file name");
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"a.tessaril"});
}

// Writing through a symbolic link writes the file it names and keeps the link; a target that
// is not a regular file (a device, a pipe, a folder) is refused and left as it is.
TEST(HostStore, WritesThroughLinksAndOnlyToRegularFiles) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    HostStore store;
    store.PutInt("Method", 3);
    fs::create_directories(dir.file("real"));
    test::WriteFileBytes(dir.file("real/job.tessaril"), "{}");
    fs::create_symlink("real/job.tessaril", dir.file("link.tessaril"));
    fs::create_symlink("link.tessaril", dir.file("chain.tessaril"));        // a link to a link
    fs::create_symlink("real/new.tessaril", dir.file("dangling.tessaril")); // target made
    for (const char* name : {"link.tessaril", "chain.tessaril", "dangling.tessaril"}) {
        store.WriteFile(dir.file(name));
        EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
    }
    for (const char* name : {"real/job.tessaril", "real/new.tessaril"}) {
        const auto back = HostStore::ReadFile(dir.file(name));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->GetInt("Method", 0), 3) << name;
    }
    EXPECT_EQ(test::ListFolder(dir.file("real")),
              (std::vector<std::string>{"job.tessaril", "new.tessaril"}));

    const std::string fifo = dir.file("pipe.tessaril");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/full", dir.file("to-device.tessaril"));
    for (const std::string& target : {std::string("/dev/full"), std::string("/dev/null"), fifo,
                                      dir.file("to-device.tessaril")}) {
        EXPECT_HOST_ERROR(store.WriteFile(target), HostError::Code::System, "Not a regular file: ");
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir.file("to-device.tessaril")));
}

} // namespace
} // namespace tessaril
