// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The host tables the plug-in imports, each with the version it was obtained at.

#include "host/PlugInInterface.h"

#include <cstdint>

namespace tessaril::plugin {

// One imported table: null and 0 until fetched.
template <typename T> struct Imported {
    T* table = nullptr;
    std::uint32_t version = 0;
};

// Only the tables the plug-in uses; it asks for no other.
struct HostTables {
    Imported<HostCore> core;
    Imported<ApplicationServices> acro_support;
    Imported<HostViewer> acro_view;
    Imported<UiServices> win;
};

// The tables of this load of the plug-in (reset by the set-up step).
HostTables& Tables();

} // namespace tessaril::plugin
