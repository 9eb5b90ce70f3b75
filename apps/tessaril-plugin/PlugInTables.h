// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The host function tables the plug-in imports, each with the version it was obtained at.

#include "host/PlugInInterface.h"

#include <cstdint>

namespace tessaril::plugin {

// One imported table: null and 0 until fetched.
template <typename T> struct Imported {
    const T* table = nullptr;
    std::uint32_t version = 0;
};

struct HostTables {
    HostAtom extension_id = 0;
    Imported<CoreTable> core;
    Imported<AcroSupportTable> acro_support;
    Imported<PlainTable> cos;
    Imported<PDModelTable> pd_model;
    Imported<PlainTable> pdf_edit_write;
    Imported<PlainTable> pdf_edit_read;
    Imported<PlainTable> pd_sys_font;
    Imported<PlainTable> page_pde_content;
    Imported<AcroViewTable> acro_view;
    Imported<PlainTable> pds_write;
    Imported<PlainTable> pds_read;
    Imported<WinTable> win;
    Imported<ASExtraTable> as_extra;
    Imported<PlainTable> pd_metadata;
    Imported<PlainTable> forms;
};

// The tables of this load of the plug-in (reset by the set-up step).
HostTables& Tables();

} // namespace tessaril::plugin
