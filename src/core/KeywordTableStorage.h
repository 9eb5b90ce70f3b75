#pragma once
// Storage of the keyword-to-password table in the settings: the content of the `DictionaryPwd`
// sub-store.
//
// NOTE (keyword table storage work): these two are the seam between the settings persistence and
// the keyword table. For now they write and read nothing; the keyword table storage replaces
// KeywordTableStorage.cpp with the real layout (entries, name, description, encryption, exclude
// words). SaveSettings and LoadSettings already call them in the right place.

namespace tessaril {

class HostStore;
class JobSettings;

// Fills `store` (given empty) with the keyword table of `settings`; the entries are enciphered
// when `encrypt` is set (SaveSettings always sets it). Returns true. Does not throw (but
// bad_alloc).
bool SaveKeywordTable(HostStore& store, const JobSettings& settings, bool encrypt);

// Replaces the keyword table of `settings` with the one in `store`. Returns true. Does not throw
// (but bad_alloc).
bool LoadKeywordTable(const HostStore& store, JobSettings& settings);

} // namespace tessaril
