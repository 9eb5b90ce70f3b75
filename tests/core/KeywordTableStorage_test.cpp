// The keyword table in the settings store: round trips through the enciphered form, the stored
// layout, and stores written in other forms.

#include "core/KeywordTableStorage.h"

#include "core/JobSettings.h"
#include "host/HostStore.h"
#include "passwords/CCryptString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tessaril {
namespace {

using Table = std::map<std::u16string, std::u16string>;

TEST(KeywordTableStorage, RoundTripThroughTheEncipheredForm) {
    JobSettings settings;
    CPageTextFinder& table = settings.PageTextFinder;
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
        EXPECT_EQ(store.Keys(), (std::vector<std::string>{"Entries", "Name", "Desc", "IsEncrypted",
                                                          "ExcludeWords"}));
        EXPECT_EQ(store.GetBool("IsEncrypted", !encrypt), encrypt);
        const HostStore* entries = store.FindStore("Entries");
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->Keys(), (std::vector<std::string>{"0", "1", "2", "3"}));
        // The stored texts of the 29- and 28-unit keywords: one with a line break, one without.
        int with_break = 0;
        int without_break = 0;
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
            EXPECT_EQ(store.ToJson().find("Smith"), std::string::npos); // nothing in clear
            EXPECT_EQ(store.ToJson().find("long"), std::string::npos);
        }

        // Through the file form, as a settings file holds it.
        const auto reread = HostStore::FromJson(store.ToJson());
        ASSERT_TRUE(reread);
        JobSettings loaded;
        loaded.PageTextFinder.Keywords = {{u"stale", u"entry"}};
        ASSERT_TRUE(LoadKeywordTable(*reread, loaded));
        EXPECT_EQ(loaded.PageTextFinder.Keywords, table.Keywords) << encrypt;
        EXPECT_EQ(loaded.PageTextFinder.Name, table.Name);
        EXPECT_EQ(loaded.PageTextFinder.Desc, table.Desc);
        EXPECT_EQ(loaded.PageTextFinder.ExcludeWords, table.ExcludeWords);
    }
}

TEST(KeywordTableStorage, StoresOfOtherForms) {
    std::u16string enciphered;
    ASSERT_TRUE(CCryptString(kDefaultKeywordTableKey).EncryptText(u"503-24-1234", enciphered));
    const std::string stored(enciphered.begin(), enciphered.end());
    struct Case {
        const char* name;
        std::string json;
        Table keywords;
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
    for (const Case& c : cases) {
        const auto store = HostStore::FromJson(c.json);
        ASSERT_TRUE(store) << c.name;
        JobSettings settings;
        settings.PageTextFinder.Keywords = {{u"stale", u"entry"}};
        ASSERT_TRUE(LoadKeywordTable(*store, settings));
        EXPECT_EQ(settings.PageTextFinder.Keywords, c.keywords) << c.name;
        EXPECT_EQ(settings.PageTextFinder.Name, c.name_value) << c.name;
        EXPECT_EQ(settings.PageTextFinder.Desc, c.desc_value) << c.name;
    }
}

} // namespace
} // namespace tessaril
