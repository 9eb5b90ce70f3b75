// SPDX-License-Identifier: AGPL-3.0-or-later
// The table pages at size: showing a table of 100,000 entries on its page (the text made from the
// table, put into the box and laid out on screen), reading it back when the page is left, and
// loading a 100,000-line file into the box (read, clean-up, show). Keywords are SSN-like
// "ddd-dd-dddd", one in ten a "Name, Firstname" that is written in double quotes; file names
// are "document<n>.pdf".
// Target: showing and leaving each take well under a second. A visit with the table unchanged
// since the page was left (leaving, then showing again) keeps the box as it is. Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.

#include "CPropPageFilenameToPassword.h"
#include "CPropPageKeywordToPassword.h"
#include "core/settings/JobSettings.h"
#include "host/UiServices.h"
#include "search/KeywordTableText.h"
#include "util/TextConv.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tessaril;

class QuietApp : public ApplicationServices {
public:
    HostVersion Version() const override { return {}; }
    std::string Name() const override { return "Tessaril"; }
    std::string Language() const override { return "en_US"; }
    int UnitsPreference() const override { return UnitsInches; }
    bool IsBusy() const override { return false; }
    void Alert(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    bool Question(const std::string&, bool answer) override { return answer; }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ActiveDocumentPath() const override { return std::nullopt; }
    void RegisterIdleProc(std::function<void()>) override {}
    void RegisterStartupFinished(std::function<void()>) override {}
    bool ExecuteMenuItem(const std::string&) override { return false; }
};

// Open dialogs choose `open_path`.
class BenchServices : public UiServices {
public:
    QuietApp app;
    std::string open_path;
    ApplicationServices& App() override { return app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest&) override { return {}; }
    std::optional<std::vector<std::string>> OpenFileNames(const FileDialogRequest&) override {
        return std::vector<std::string>{open_path};
    }
    bool ShowHelp(const std::string&) override { return true; }
    bool OpenWithShell(const std::string&) override { return true; }
    std::string ClipboardText() override { return {}; }
    void Beep() override {}
};

std::string Keyword(std::int64_t i) {
    if (i % 10 == 0) {
        return fmt::format("Name{}, Firstname{}", i, i % 977);
    }
    const std::int64_t n = (i * 7919) % 1000000000;
    return fmt::format("{:03}-{:02}-{:04}", n / 1000000, n / 10000 % 100, n % 10000);
}

void FillKeywords(JobSettings& settings, std::int64_t size) {
    for (std::int64_t i = 0; i < size; ++i) {
        settings.KeywordToPassword.Keywords.emplace(Utf8ToUtf16(Keyword(i)),
                                                    Utf8ToUtf16(fmt::format("Pw{}x", i)));
    }
}

void FillFileNames(JobSettings& settings, std::int64_t size) {
    for (std::int64_t i = 0; i < size; ++i) {
        settings.Security.FileMapping.emplace(fmt::format("document{}.pdf", i),
                                              fmt::format("Pw{}x", i));
    }
}

template <typename PageType> struct ShownPage {
    BenchServices services;
    PageType page{services};
    explicit ShownPage(JobSettings& settings) {
        page.SetSettings(&settings);
        page.resize(600, 460);
        page.show();
        page.EnsureInitialised();
        QApplication::processEvents();
    }
};

// Activation on a page whose box holds something else (the first visit, or a visit after the
// table changed): the table's text into the box, then the event loop lays out and paints it.
template <typename PageType> void ShowTable(benchmark::State& state, bool keywords) {
    JobSettings settings;
    keywords ? FillKeywords(settings, state.range(0)) : FillFileNames(settings, state.range(0));
    ShownPage<PageType> shown(settings);
    auto* box = shown.page.template findChild<QPlainTextEdit*>();
    for (auto _ : state) {
        state.PauseTiming();
        box->setPlainText(QStringLiteral("typed, text"));
        QApplication::processEvents();
        state.ResumeTiming();
        shown.page.OnSetActive();
        QApplication::processEvents();
    }
    if (box->blockCount() != state.range(0) + 1) {
        state.SkipWithError("the box does not show the table");
    }
}

// Activation again, with the table unchanged since the page was left.
template <typename PageType> void RevisitTable(benchmark::State& state, bool keywords) {
    JobSettings settings;
    keywords ? FillKeywords(settings, state.range(0)) : FillFileNames(settings, state.range(0));
    ShownPage<PageType> shown(settings);
    shown.page.OnSetActive();
    QApplication::processEvents();
    for (auto _ : state) {
        shown.page.OnKillActive();
        shown.page.OnSetActive();
        QApplication::processEvents();
    }
}

// Leaving: the box's text read back into the table.
template <typename PageType> void LeaveTable(benchmark::State& state, bool keywords) {
    JobSettings settings;
    keywords ? FillKeywords(settings, state.range(0)) : FillFileNames(settings, state.range(0));
    ShownPage<PageType> shown(settings);
    shown.page.OnSetActive();
    QApplication::processEvents();
    for (auto _ : state) {
        shown.page.OnKillActive();
    }
    const std::size_t stored = keywords ? settings.KeywordToPassword.Keywords.size()
                                        : settings.Security.FileMapping.size();
    if (stored != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the table read back differs in size");
    }
}

void BM_ShowKeywordTable(benchmark::State& state) {
    ShowTable<CPropPageKeywordToPassword>(state, true);
}
void BM_LeaveKeywordTable(benchmark::State& state) {
    LeaveTable<CPropPageKeywordToPassword>(state, true);
}
void BM_RevisitKeywordTable(benchmark::State& state) {
    RevisitTable<CPropPageKeywordToPassword>(state, true);
}
void BM_ShowFilenameTable(benchmark::State& state) {
    ShowTable<CPropPageFilenameToPassword>(state, false);
}
void BM_LeaveFilenameTable(benchmark::State& state) {
    LeaveTable<CPropPageFilenameToPassword>(state, false);
}

// "Load From File..." of a keyword file into an empty box: reading, clean-up and showing.
void BM_LoadKeywordFile(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / fmt::format("tessaril-bench-{}.csv", getpid()))
            .string();
    {
        JobSettings settings;
        FillKeywords(settings, state.range(0));
        std::u16string text = settings.KeywordToPassword.FormatKeywordTable();
        // Blank lines here and there, for the clean-up to remove.
        for (std::size_t at = 0; (at = text.find(u'\n', at + 4000)) != std::u16string::npos;) {
            text.insert(at, u"\n  \n");
        }
        WriteKeywordTableTextFile(path, text);
    }
    JobSettings settings;
    ShownPage<CPropPageKeywordToPassword> shown(settings);
    shown.services.open_path = path;
    auto* box = shown.page.findChild<QPlainTextEdit*>();
    for (auto _ : state) {
        state.PauseTiming();
        box->clear();
        state.ResumeTiming();
        shown.page.OnLoadFromFile();
        QApplication::processEvents();
    }
    std::filesystem::remove(path);
    if (box->blockCount() != state.range(0)) {
        state.SkipWithError("the loaded text has the wrong number of lines");
    }
}

BENCHMARK(BM_ShowKeywordTable)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaveKeywordTable)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevisitKeywordTable)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowFilenameTable)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaveFilenameTable)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKeywordFile)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
