// SPDX-License-Identifier: AGPL-3.0-or-later
#include "KeywordTableStorage.h"

#include "core/settings/JobSettings.h"
#include "host/HostStore.h"
#include "passwords/CCryptString.h"
#include "util/TextConv.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessaril {

namespace {

// A pair-list key: "0", "1", "2", ... exactly as written (no sign, no leading zero).
std::optional<std::int64_t> ParseIndex(const std::string& key) {
    // The limit of 18 digits keeps every accepted string below the int64 maximum, so from_chars
    // cannot overflow. Rejecting leading zeros gives each index one spelling: "0" passes, "007"
    // does not.
    if (key.empty() || key.size() > 18 || (key.size() > 1 && key.front() == '0')) {
        return std::nullopt;
    }
    std::int64_t index = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
    // The end check rejects trailing text such as "12a", and the sign check rejects "-5".
    if (ec != std::errc() || end != key.data() + key.size() || index < 0) {
        return std::nullopt;
    }
    return index;
}

} // namespace

bool SaveKeywordTable(HostStore& store, const JobSettings& settings, bool encrypt) {
    const KeywordToPasswordTable& table = settings.KeywordToPassword;
    const std::u16string key_string = KeywordTableKeyString();
    const CCryptString crypt(key_string); // derives the key once for the whole table

    HostStore entries;
    // k counts every keyword, including those skipped below, so entry keys can have gaps. If the
    // second keyword fails to encrypt, the keys are "0" and "2".
    std::int64_t k = 0;
    for (const auto& [keyword, password] : table.Keywords) {
        std::u16string stored_keyword = keyword;
        std::u16string stored_password = password;
        if (encrypt) {
            crypt.EncryptText(keyword, stored_keyword); // a failure leaves it empty
            crypt.EncryptText(password, stored_password);
        }
        // An empty stored keyword, whether empty from the start or left empty by a failed
        // encryption, writes no entry at all.
        if (!stored_keyword.empty()) {
            HostStore entry;
            entry.PutText("word2", Utf16ToUtf8(stored_keyword));
            entry.PutText("code2", Utf16ToUtf8(stored_password));
            entries.PutStore(std::to_string(k), std::move(entry));
        }
        ++k;
    }
    store.PutStore("Entries", std::move(entries));
    store.PutText("Name", Utf16ToUtf8(table.Name));
    store.PutText("Desc", Utf16ToUtf8(table.Desc));
    store.PutBool("IsEncrypted", encrypt);
    // KeywordTableKeyProblem needs this check value to detect a table stored under another key
    // string; an unencrypted table has none.
    if (encrypt) {
        store.PutText("KeyCheck", CCryptString::KeyCheck(key_string));
    }

    HostStore exclude;
    // NumItems counts both texts of each pair: three exclude words give 6, with words under the
    // even keys and their texts under the odd keys.
    exclude.PutInt("NumItems", static_cast<std::int32_t>(table.ExcludeWords.size() * 2));
    std::size_t i = 0;
    for (const auto& [word, text] : table.ExcludeWords) {
        exclude.PutText(std::to_string(i++), Utf16ToUtf8(word));
        exclude.PutText(std::to_string(i++), Utf16ToUtf8(text));
    }
    store.PutStore("ExcludeWords", std::move(exclude));
    return true;
}

std::string KeywordTableKeyProblem(const HostStore& store) {
    const std::string* check = store.FindText("KeyCheck");
    const HostStore* entries = store.FindStore("Entries");
    // A problem is reported only when encrypted, non-empty entries carry a check value that
    // differs from the current key string's. Every other case reads as fine.
    if (!check || !store.GetBool("IsEncrypted", false) || !entries || entries->IsEmpty() ||
        *check == CCryptString::KeyCheck(KeywordTableKeyString())) {
        return {};
    }
    const char* set = std::getenv("TESSARIL_KEYWORD_TABLE_KEY");
    // A variable that is set but empty counts as not set.
    if (set && *set) {
        return "the keyword-to-password table was stored under another key string than "
               "TESSARIL_KEYWORD_TABLE_KEY gives; set TESSARIL_KEYWORD_TABLE_KEY to the key "
               "string it was stored with";
    }
    return "the keyword-to-password table was stored under the key string of "
           "TESSARIL_KEYWORD_TABLE_KEY, which is not set; set TESSARIL_KEYWORD_TABLE_KEY to the "
           "key string it was stored with";
}

namespace {

// LoadKeywordTable, its entries taken out of `entries_from` when it is given (the same store).
bool ReadKeywordTable(const HostStore& store, HostStore* entries_from, JobSettings& settings) {
    KeywordToPasswordTable& table = settings.KeywordToPassword;
    table.Keywords.clear();
    table.Name = Utf8ToUtf16(store.GetText("Name", "New"));
    table.Desc = Utf8ToUtf16(store.GetText("Desc", "New Redacting Dictionary"));
    const bool encrypted = store.GetBool("IsEncrypted", false);
    // A key mismatch drops only the entries; Name, Desc and ExcludeWords are still read below.
    const bool readable = KeywordTableKeyProblem(store).empty();

    const HostStore* entries = readable ? store.FindStore("Entries") : nullptr;
    if (entries) {
        const CCryptString crypt;
        const auto add = [&](std::string_view, const HostStore& entry) {
            // Entries without "word2" are read through the older "word"/"code" keys, and a missing
            // text becomes an empty view.
            const bool current_form = entry.HasKey("word2");
            const std::string* stored_keyword = entry.FindText(current_form ? "word2" : "word");
            const std::string* stored_password = entry.FindText(current_form ? "code2" : "code");
            const std::string_view keyword_text =
                stored_keyword ? std::string_view(*stored_keyword) : std::string_view();
            const std::string_view password_text =
                stored_password ? std::string_view(*stored_password) : std::string_view();
            std::u16string keyword;
            std::u16string password;
            if (encrypted) {
                crypt.DecryptText(keyword_text, keyword); // a failure leaves it empty
                crypt.DecryptText(password_text, password);
            } else {
                keyword = Utf8ToUtf16(keyword_text);
                password = Utf8ToUtf16(password_text);
            }
            // A keyword that is missing or failed to decrypt is dropped, along with its password.
            if (!keyword.empty()) {
                table.AddKeyword(std::move(keyword), std::move(password)); // the password untrimmed
            }
        };
        if (entries_from) {
            // This lookup cannot fail: entries_from is the same store as `store`, whose "Entries"
            // was just found.
            entries_from->FindStore("Entries")->TakeStores(add);
        } else {
            entries->VisitStores(add);
        }
    }

    // The exclude words are cleared even when the store has none, so no words from an earlier load
    // remain.
    table.ExcludeWords.clear();
    if (const HostStore* exclude = store.FindStore("ExcludeWords")) {
        const std::int64_t num_items = exclude->GetInt("NumItems", 0);
        // Only keys that are there are visited: a damaged NumItems must not mean billions of
        // look-ups.
        for (const std::string& key : exclude->Keys()) {
            const auto index = ParseIndex(key);
            // Only even indices below NumItems start a pair, and each odd key is read as its
            // partner. With NumItems 4, keys "0"/"1" and "2"/"3" are read, and "4" is ignored.
            if (index && *index % 2 == 0 && *index < num_items) {
                // A missing partner text reads as empty. A word that appears twice keeps the text
                // of whichever pair is visited last.
                table.ExcludeWords[Utf8ToUtf16(exclude->GetText(key, ""))] =
                    Utf8ToUtf16(exclude->GetText(std::to_string(*index + 1), ""));
            }
        }
    }
    // False tells the caller the entries were left out because of a key mismatch, even though
    // every other part of the table was loaded.
    return readable;
}

} // namespace

bool LoadKeywordTable(const HostStore& store, JobSettings& settings) {
    return ReadKeywordTable(store, nullptr, settings);
}

// The same reading as LoadKeywordTable, except that the entries are taken out of `store` as they
// go into the settings.
bool TakeKeywordTable(HostStore& store, JobSettings& settings) {
    return ReadKeywordTable(store, &store, settings);
}

} // namespace tessaril
