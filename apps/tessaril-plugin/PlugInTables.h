#pragma once
// The host function tables the plug-in imports, each with the version it was obtained at, and
// the plug-in's application and desktop services built over them.

#include "host/PlugInInterface.h"
#include "ui/UiServices.h"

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

// The application services the batch and the pages use, over "AcroSupport", "AcroView", "Win"
// and "Core".
class PlugInApplication : public ApplicationServices {
public:
    HostVersion Version() const override;
    std::string Name() const override;
    std::string Language() const override;
    int UnitsPreference() const override;
    bool IsBusy() const override;
    void Alert(const std::string& message) override;
    bool Question(const std::string& message, bool default_answer) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override;
    std::optional<std::string> ActiveDocumentPath() const override;
    void RegisterIdleProc(std::function<void()> proc) override;
    void RegisterStartupFinished(std::function<void()> proc) override;
    bool ExecuteMenuItem(const std::string& name) override;
};

// The desktop services of the settings sheet and the commands, over "Win".
class PlugInUiServices : public UiServices {
public:
    ApplicationServices& App() override { return m_app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>>
    OpenFileNames(const FileDialogRequest& request) override;
    bool ShowHelp(const std::string& topic) override;
    bool OpenWithShell(const std::string& path) override;
    std::string ClipboardText() override;
    void Beep() override;

private:
    PlugInApplication m_app;
};

} // namespace tessaril::plugin
