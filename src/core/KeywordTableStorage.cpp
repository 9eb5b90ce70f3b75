#include "core/KeywordTableStorage.h"

#include "core/JobSettings.h"
#include "host/HostStore.h"

namespace tessaril {

// Placeholder until the keyword table storage lands: the table is neither written nor read, so
// a settings file keeps an empty `DictionaryPwd` store.
bool SaveKeywordTable(HostStore& /*store*/, const JobSettings& /*settings*/, bool /*encrypt*/) {
    return true;
}

bool LoadKeywordTable(const HostStore& /*store*/, JobSettings& /*settings*/) {
    return true;
}

} // namespace tessaril
