// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target: a settings file of any content, loaded as the program loads one (the key/value
// store read from the file, then the settings record with its keyword table loaded from the
// store). What loaded is saved into a store and its file form, read back and saved again: a
// saved settings file must read back as a store, and one round more must not change it.

#include "FuzzSupport.h"

#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using namespace tessaril;

namespace {

std::string SavedForm(const JobSettings& settings) {
    HostStore store;
    SaveSettings(settings, store);
    return store.ToJson();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteScratchFile("settings.tessaril", data, size);
    JobSettings settings;
    if (!LoadSettingsFile(settings, path)) {
        return 0;
    }
    const std::string saved = SavedForm(settings);

    const std::optional<HostStore> store = HostStore::FromJson(saved);
    if (!store) {
        fuzz::Fail("a saved settings file does not read back as a store");
    }
    JobSettings reloaded;
    LoadSettings(reloaded, *store);
    if (SavedForm(reloaded) != saved) {
        fuzz::Fail("saving reloaded settings changes the settings file");
    }
    return 0;
}
