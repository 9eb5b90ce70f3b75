// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Storage of the keyword-to-password table in the settings: the content of the `DictionaryPwd`
// sub-store.
//
// Layout, as SaveKeywordTable writes it: Entries {"0": {word2, code2}, "1": {...}, ...}, Name,
// Desc, IsEncrypted, KeyCheck, ExcludeWords {NumItems, "0", "1", ...}. With IsEncrypted the
// keyword (word2) and password (code2) are stored as CCryptString texts (RC4, Base64) under the
// key string of KeywordTableKeyString (environment variable TESSARIL_KEYWORD_TABLE_KEY), and
// KeyCheck (CCryptString::KeyCheck) tells which key string that was. Tables written without
// KeyCheck (by earlier releases) load as they always did. Entries of an older form, with `word`
// and `code` instead, still load.

#ifndef TESSARIL_PRIVATE_CORE
#error "a header of the core library's own, not for other layers or the programs"
#endif

#include <string>

namespace tessaril {

class HostStore;
class JobSettings;

// Fills `store` (given empty) with the keyword table of `settings`; the entries are enciphered
// when `encrypt` is set (SaveSettings always sets it). An entry whose keyword cannot be
// enciphered is left out; entry numbers count every entry, written or not. Returns true. Does
// not throw (but bad_alloc).
bool SaveKeywordTable(HostStore& store, const JobSettings& settings, bool encrypt);

// Why the enciphered table in `store` cannot be read under the key string
// TESSARIL_KEYWORD_TABLE_KEY gives now: its KeyCheck names another key string, and it holds
// entries. Empty when it can be read (also for a table without KeyCheck, or one that is not
// enciphered). Does not throw (but bad_alloc).
std::string KeywordTableKeyProblem(const HostStore& store);

// Replaces the keyword table of `settings` (Keywords, Name, Desc, ExcludeWords) with the one in
// `store`. Missing Name and Desc read as "New" and "New Redacting Dictionary"; values under
// Entries that are not stores, and entries whose keyword is empty or cannot be deciphered, are
// skipped; a password that cannot be deciphered reads as empty. Returns true; false, with the
// table empty, when the table was stored under another key string (KeywordTableKeyProblem):
// deciphered under the wrong key, every text would be noise. Does not throw (but bad_alloc).
bool LoadKeywordTable(const HostStore& store, JobSettings& settings);

// LoadKeywordTable that takes the entries out of `store` as it reads them (see
// HostStore::TakeStores), for a store read from a settings file that is dropped afterwards: a
// large table then never takes its room twice.
bool TakeKeywordTable(HostStore& store, JobSettings& settings);

} // namespace tessaril
