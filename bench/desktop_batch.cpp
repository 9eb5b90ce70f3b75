// SPDX-License-Identifier: AGPL-3.0-or-later
// How the desktop program answers while a batch of 1,000 small PDFs runs, started from the
// Extensions menu: the viewer is asked to repaint every 10 ms and each request's time to its
// paint is recorded; then a second batch is cancelled with the progress window's Cancel button
// after a few seconds, and the time from the click to the command's end is recorded.
//
// Run it on a display (bench/desktop-batch.sh uses xvfb-run):
//   desktop_batch [documents=1000] [cancel_after_seconds=3]

#include "DesktopTestSupport.h"
#include "PageView.h"
#include "core/settings/JobSettings.h"
#include "core/settings/SettingsPersistence.h"
#include "host/HostFolders.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <stdlib.h>
#include <vector>

namespace tessaril {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Records how long each repaint request waits for its paint.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget& target) : m_target(target) {
        target.installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (m_last_tick != Clock::time_point{}) {
                if (Ms(now - m_last_tick) > max_tick_gap_ms) {
                    max_tick_gap_ms = Ms(now - m_last_tick);
                    max_tick_gap_at = now - m_started;
                }
            }
            m_last_tick = now;
            if (m_requested == Clock::time_point{}) {
                m_requested = now;
                m_target.update();
            }
        });
    }
    void Start() {
        latencies_ms.clear();
        max_tick_gap_ms = 0;
        m_last_tick = {};
        m_requested = {};
        m_started = Clock::now();
        m_timer.start(10);
    }
    void Stop() { m_timer.stop(); }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == &m_target && event->type() == QEvent::Paint &&
            m_requested != Clock::time_point{}) {
            latencies_ms.push_back(Ms(Clock::now() - m_requested));
            m_requested = {};
        }
        return false;
    }

    std::vector<double> latencies_ms;
    double max_tick_gap_ms = 0;
    Clock::duration max_tick_gap_at{}; // when the longest gap ended, from Start

private:
    Clock::time_point m_started{};
    QWidget& m_target;
    QTimer m_timer;
    Clock::time_point m_last_tick{};
    Clock::time_point m_requested{};
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(p * static_cast<double>(values.size())))];
}

int CountLines(const std::string& path) {
    if (!test::FileExists(path)) {
        return 0;
    }
    const std::string text = test::ReadFileBytes(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

int Main(int documents, double cancel_after_s) {
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    unsetenv("TESSARIL_CONFIG_FILE");
    std::filesystem::create_directories(dir.file("in"));
    std::fprintf(stderr, "making %d PDFs...\n", documents);
    test::WriteTextPdf(dir.file("in/doc0000.pdf"), {"Document"});
    for (int i = 1; i < documents; ++i) {
        std::filesystem::copy_file(dir.file("in/doc0000.pdf"),
                                   dir.file(fmt::format("in/doc{:04}.pdf", i)));
    }

    JobSettings settings;
    settings.Method = AutoGenerate;
    settings.HasOpenPassword = true;
    settings.HasPermissionPassword = false;
    settings.Security.EncryptionMethod = AesWith256BitKey;
    settings.InputType = Folder;
    EnsureParentFolder(ProgramSettingsPath());

    for (const bool cancel : {false, true}) {
        const std::string out = dir.file(cancel ? "out-cancel/" : "out-full/");
        // The plug-in reads its settings when it loads; the sheet is accepted as it stands.
        settings.OutputFolder = out;
        settings.PasswordFile = out + "Passwords.csv";
        SaveSettingsFile(settings, ProgramSettingsPath());
        test::Desktop desktop;
        if (!desktop.Load()) {
            std::fprintf(stderr, "%s\n", desktop.host.LastError().c_str());
            return 1;
        }
        desktop.window.show();
        desktop.window.OpenDocument(dir.file("in/doc0000.pdf"));
        desktop.app.folder = dir.file("in");
        PaintProbe probe(*desktop.window.View()->Canvas());
        desktop.app.answers = {false};
        test::AcceptSettingsSheet();

        Clock::time_point clicked{};
        int secured_at_click = 0;
        QTimer canceller;
        if (cancel) {
            canceller.setSingleShot(true);
            QObject::connect(&canceller, &QTimer::timeout, [&] {
                // The window belongs to the plug-in module: found by name, not by class.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("CDlgProgressMonitor") && w->isVisible()) {
                        secured_at_click = CountLines(out + "Passwords.csv");
                        clicked = Clock::now();
                        w->findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
                    }
                }
            });
            canceller.start(static_cast<int>(cancel_after_s * 1000));
        }
        probe.Start();
        const auto start = Clock::now();
        desktop.Trigger(QStringLiteral("QLMK:Tessaril"));
        const auto end = Clock::now();
        probe.Stop();
        const int secured = CountLines(out + "Passwords.csv");

        std::printf("%s: %d of %d documents secured in %.1f s (%.1f ms each)\n",
                    cancel ? "cancelled batch" : "whole batch", secured, documents,
                    Ms(end - start) / 1000, Ms(end - start) / std::max(secured, 1));
        std::printf("  repaint requests: %zu; time to paint: median %.1f ms, 99th percentile "
                    "%.1f ms, max %.1f ms; longest gap between 10 ms timer ticks %.1f ms (ending "
                    "at %.2f s)\n",
                    probe.latencies_ms.size(), Percentile(probe.latencies_ms, 0.5),
                    Percentile(probe.latencies_ms, 0.99), Percentile(probe.latencies_ms, 1.0),
                    probe.max_tick_gap_ms, Ms(probe.max_tick_gap_at) / 1000);
        if (cancel && clicked == Clock::time_point{}) {
            std::printf("  the batch ended before Cancel was due (after %.1f s): give a shorter "
                        "cancel_after_seconds\n",
                        cancel_after_s);
        } else if (cancel) {
            std::printf("  Cancel clicked after %.1f s with %d secured; the command ended %.1f ms "
                        "later with %d secured\n",
                        Ms(clicked - start) / 1000, secured_at_click, Ms(end - clicked), secured);
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace tessaril

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int documents = argc > 1 ? std::atoi(argv[1]) : 1000;
    const double cancel_after = argc > 2 ? std::atof(argv[2]) : 3.0;
    return tessaril::Main(documents, cancel_after);
}
