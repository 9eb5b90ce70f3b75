// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyword table in the settings store: round trips through the enciphered form, the stored
// layout, and stores written in other forms.

#include "KeywordTableStorage.h"

#include "core/settings/JobSettings.h"
#include "host/HostStore.h"
#include "passwords/CCryptString.h"
#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace tessaril {
namespace {

using Table = std::map<std::u16string, std::u16string>;

// The table is saved enciphered and in clear, then read back through the JSON file form into
// settings that already hold a stale entry. Equal keywords afterwards show that loading replaces
// the table rather than merging into it.
TEST(KeywordTableStorage, RoundTripThroughTheEncipheredForm) {
    JobSettings settings;
    KeywordToPasswordTable& table = settings.KeywordToPassword;
    const std::u16string long_keyword(29, u'x');  // 58 bytes: a line break in the stored text
    const std::u16string short_keyword(28, u'y'); // 56 bytes: 76 characters, no line break
    table.Keywords = {
        {u"Smith, John", u"p,w \u20ac"},
        {u"M\u00fcller \u65e5\u672c", u" spaced "},
        {long_keyword, u"long"},
        {short_keyword, u"short"},
    };
    table.Name = u"Clients";
    table.Desc = u"Keywords, with \u00e9";
    table.ExcludeWords = {{u"the", u"x"}, {u"a", u""}};

    for (const bool encrypt : {true, false}) {
        HostStore store;
        ASSERT_TRUE(SaveKeywordTable(store, settings, encrypt));
        // The store keeps its keys in insertion order, and KeyCheck sits just before ExcludeWords
        // only when the table is enciphered.
        std::vector<std::string> keys{"Entries", "Name", "Desc", "IsEncrypted", "ExcludeWords"};
        if (encrypt) {
            keys.insert(keys.begin() + 4, "KeyCheck"); // which key string enciphered the table
        }
        EXPECT_EQ(store.Keys(), keys);
        // The default passed is the opposite of encrypt, so a missing IsEncrypted key fails this
        // check instead of passing it by chance.
        EXPECT_EQ(store.GetBool("IsEncrypted", !encrypt), encrypt);
        const HostStore* entries = store.FindStore("Entries");
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->Keys(), (std::vector<std::string>{"0", "1", "2", "3"}));
        // The stored texts of the 29- and 28-unit keywords: one with a line break, one without.
        int with_break = 0;
        int without_break = 0;
        // Only enciphered words of 76 characters or more are counted, and shorter keywords are
        // ignored. One of each kind shows that a CRLF follows the 76th character and that text
        // filling exactly 76 characters gets no trailing break.
        for (const std::string& key : entries->Keys()) {
            const std::string word = entries->FindStore(key)->GetText("word2", "");
            if (encrypt && word.size() > 76) {
                EXPECT_EQ(word.substr(76, 2), "\r\n");
                ++with_break;
            } else if (encrypt && word.size() == 76) {
                EXPECT_EQ(word.find('\r'), std::string::npos);
                ++without_break;
            }
        }
        if (encrypt) {
            EXPECT_EQ(with_break, 1);
            EXPECT_EQ(without_break, 1);
            // The JSON holds neither a keyword ("Smith") nor a password ("long") in clear once the
            // table is enciphered.
            EXPECT_EQ(store.ToJson().find("Smith"), std::string::npos); // nothing in clear
            EXPECT_EQ(store.ToJson().find("long"), std::string::npos);
        }

        // Through the file form, as a settings file holds it.
        const auto reread = HostStore::FromJson(store.ToJson());
        ASSERT_TRUE(reread);
        JobSettings loaded;
        // The stale entry must be gone after loading.
        loaded.KeywordToPassword.Keywords = {{u"stale", u"entry"}};
        ASSERT_TRUE(LoadKeywordTable(*reread, loaded));
        EXPECT_EQ(loaded.KeywordToPassword.Keywords, table.Keywords) << encrypt;
        EXPECT_EQ(loaded.KeywordToPassword.Name, table.Name);
        EXPECT_EQ(loaded.KeywordToPassword.Desc, table.Desc);
        EXPECT_EQ(loaded.KeywordToPassword.ExcludeWords, table.ExcludeWords);
    }
}

// A table read under another key string than the one it was stored under would decipher to
// noise: with a key check it is refused, naming the variable; without one (as earlier releases
// wrote it) it loads as it always did.
TEST(KeywordTableStorage, AnotherKeyStringIsRefused) {
    const std::optional<std::string> kDefault; // the variable unset: the built-in key string
    struct Case {
        const char* name;
        std::optional<std::string> saved_with;
        std::optional<std::string> loaded_with;
        bool with_check;
        bool entries;
        const char* problem; // empty: it loads
    } cases[] = {
        {"same key set", "site key", "site key", true, true, ""},
        {"both default", kDefault, kDefault, true, true, ""},
        {"another key set", "site key", "other key", true, true,
         "the keyword-to-password table was stored under another key string than "
         "TESSARIL_KEYWORD_TABLE_KEY gives; set TESSARIL_KEYWORD_TABLE_KEY to the key string it "
         "was stored with"},
        {"default instead of a set key", kDefault, "site key", true, true,
         "the keyword-to-password table was stored under another key string than "
         "TESSARIL_KEYWORD_TABLE_KEY gives; set TESSARIL_KEYWORD_TABLE_KEY to the key string it "
         "was stored with"},
        {"variable unset now", "site key", kDefault, true, true,
         "the keyword-to-password table was stored under the key string of "
         "TESSARIL_KEYWORD_TABLE_KEY, which is not set; set TESSARIL_KEYWORD_TABLE_KEY to the "
         "key string it was stored with"},
        {"no entries to misread", "site key", "other key", true, false, ""},
        {"older table without a check", "site key", "other key", false, true, ""},
    };
    // The inner block ends the saving guard before the loading guard is set, so each side sees
    // only its own value of the variable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings settings;
        // Without entries nothing would be deciphered, which is why "no entries to misread" raises
        // no problem even under another key.
        if (c.entries) {
            settings.KeywordToPassword.Keywords = {{u"503-24-1234", u"6142Tmob"}};
        }
        HostStore saved;
        {
            const test::EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", c.saved_with);
            SaveKeywordTable(saved, settings, true);
        }
        std::string json = saved.ToJson();
        // Erasing from "KeyCheck" through the next newline relies on ToJson putting each member on
        // its own line. The result is a store in the older form, without a key check.
        if (!c.with_check) {
            const std::size_t at = json.find("\"KeyCheck\"");
            ASSERT_NE(at, std::string::npos);
            json.erase(at, json.find('\n', at) + 1 - at);
        }
        const auto store = HostStore::FromJson(json);
        ASSERT_TRUE(store) << json;

        const test::EnvGuard key("TESSARIL_KEYWORD_TABLE_KEY", c.loaded_with);
        // An empty problem means the table loads. When there is a problem, LoadKeywordTable
        // returns false and also clears the stale entry instead of keeping it.
        EXPECT_EQ(KeywordTableKeyProblem(*store), c.problem);
        JobSettings loaded;
        loaded.KeywordToPassword.Keywords = {{u"stale", u"entry"}};
        EXPECT_EQ(LoadKeywordTable(*store, loaded), std::string(c.problem).empty());
        if (!std::string(c.problem).empty()) {
            EXPECT_TRUE(loaded.KeywordToPassword.Keywords.empty());
        } else if (c.with_check) {
            EXPECT_EQ(loaded.KeywordToPassword.Keywords, settings.KeywordToPassword.Keywords);
        } else {
            // Without a key check, a wrong key is not refused: the one entry deciphers into
            // something other than the original and still loads.
            EXPECT_EQ(loaded.KeywordToPassword.Keywords.size(), 1u); // noise, as before
        }
    }
}

TEST(KeywordTableStorage, StoresOfOtherForms) {
    std::u16string enciphered;
    // Each UTF-16 unit of the enciphered text is narrowed to one char. The case using it expects
    // Base64, which is plain ASCII, so nothing is lost.
    ASSERT_TRUE(CCryptString(kDefaultKeywordTableKey).EncryptText(u"503-24-1234", enciphered));
    const std::string stored(enciphered.begin(), enciphered.end());
    struct Case {
        const char* name;
        std::string json;
        Table keywords;
        // When a store has no Name or Desc, loading sets these default values.
        std::u16string name_value = u"New";
        std::u16string desc_value = u"New Redacting Dictionary";
    } cases[] = {
        {"no entries", R"({})", {}},
        {"older entry form, not enciphered",
         R"({"Entries": {"0": {"word": "  Smith,  John ", "code": " pw "}, "1": {"word": "x"}},
             "Name": "N", "Desc": "D"})",
         {{u"Smith, John", u" pw "}, {u"x", u""}},
         u"N",
         u"D"},
        {"current form wins over the older one",
         R"({"Entries": {"7": {"word2": "new", "code2": "1", "word": "old", "code": "2"}}})",
         {{u"new", u"1"}}},
        {"values that are not entries, empty keywords",
         R"({"Entries": {"0": "text", "1": 5, "2": {"word2": "", "code2": "x"},
                         "3": {"code2": "no keyword"}, "9": {"word2": "kept", "code2": "p"}}})",
         {{u"kept", u"p"}}},
        {"enciphered entries; one that is not Base64 is dropped",
         R"({"IsEncrypted": true, "Entries": {"0": {"word2": ")" + stored + R"(", "code2": ")" +
             stored + R"("}, "1": {"word2": "***", "code2": "x"}}})",
         {{u"503-24-1234", u"503-24-1234"}}},
    };
    // Every case starts from a stale entry. The older "word" keys have their inner spaces
    // collapsed and their ends trimmed, while passwords are kept as stored. word2 wins over word
    // when both are present. Entries that are not objects, or that have an empty or missing
    // keyword, are skipped. Entry keys need not be consecutive, as "9" shows.
    for (const Case& c : cases) {
        const auto store = HostStore::FromJson(c.json);
        ASSERT_TRUE(store) << c.name;
        JobSettings settings;
        settings.KeywordToPassword.Keywords = {{u"stale", u"entry"}};
        ASSERT_TRUE(LoadKeywordTable(*store, settings));
        EXPECT_EQ(settings.KeywordToPassword.Keywords, c.keywords) << c.name;
        EXPECT_EQ(settings.KeywordToPassword.Name, c.name_value) << c.name;
        EXPECT_EQ(settings.KeywordToPassword.Desc, c.desc_value) << c.name;
    }
}

} // namespace
} // namespace tessaril
