#pragma once
// Storage of the keyword-to-password table in the settings: the content of the `DictionaryPwd`
// sub-store.
//
// Layout, as SaveKeywordTable writes it: Entries {"0": {word2, code2}, "1": {...}, ...}, Name,
// Desc, IsEncrypted, ExcludeWords {NumItems, "0", "1", ...}. With IsEncrypted the keyword (word2)
// and password (code2) are stored as CCryptString texts (RC4, Base64) under the key string of
// KeywordTableKeyString (environment variable TESSARIL_KEYWORD_TABLE_KEY). Entries of an older
// form, with `word` and `code` instead, still load.

namespace tessaril {

class HostStore;
class JobSettings;

// Fills `store` (given empty) with the keyword table of `settings`; the entries are enciphered
// when `encrypt` is set (SaveSettings always sets it). An entry whose keyword cannot be
// enciphered is left out; entry numbers count every entry, written or not. Returns true. Does
// not throw (but bad_alloc).
bool SaveKeywordTable(HostStore& store, const JobSettings& settings, bool encrypt);

// Replaces the keyword table of `settings` (Keywords, Name, Desc, ExcludeWords) with the one in
// `store`. Missing Name and Desc read as "New" and "New Redacting Dictionary"; values under
// Entries that are not stores, and entries whose keyword is empty or cannot be deciphered, are
// skipped; a password that cannot be deciphered reads as empty. Returns true. Does not throw
// (but bad_alloc).
bool LoadKeywordTable(const HostStore& store, JobSettings& settings);

} // namespace tessaril
