// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Shared by the desktop tests: screenshots on request, answering modal windows, and a desktop
// with scripted messages, questions and dialogs around the real viewer window and plug-in host.

#include "DesktopApplication.h"
#include "MainWindow.h"
#include "PlugInHost.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tessaril::test {

// Saves a picture of `widget` as <TESSARIL_SCREENSHOT_DIR>/<name>.png when that is set.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const char* dir = std::getenv("TESSARIL_SCREENSHOT_DIR");
    if (!dir || !*dir) {
        return;
    }
    QDir().mkpath(QString::fromLocal8Bit(dir));
    widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name +
                       QStringLiteral(".png"));
}

// Calls `answer` with the next modal window whose object name is `name`, as soon as one shows
// (polling the event loop); gives up after `timeout_ms`.
inline void WhenModalShows(const QString& name, std::function<void(QWidget*)> answer,
                           int timeout_ms = 10000) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, name, answer, timeout_ms] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && modal->objectName() == name;
        if (found || clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (found) {
                answer(modal);
            }
        }
    });
    timer->start(20);
}

// Accepts the settings sheet when it shows (whatever its pages are).
// Presses OK on the settings sheet when it shows. With `untouched`, the sheet closes with OK
// but its pages store nothing, so the command sees the record exactly as the test wrote it
// (values that no page control can show, such as an unknown input type, survive).
inline void AcceptSettingsSheet(bool untouched = false) {
    WhenModalShows(QStringLiteral("SettingsSheet"), [untouched](QWidget* sheet) {
        auto* dialog = static_cast<QDialog*>(sheet);
        if (untouched) {
            dialog->QDialog::accept();
        } else {
            dialog->accept();
        }
    });
}

inline void RejectSettingsSheet() {
    WhenModalShows(QStringLiteral("SettingsSheet"),
                   [](QWidget* sheet) { static_cast<QDialog*>(sheet)->reject(); });
}

// The desktop application with every message, question and folder dialog scripted.
class ScriptedDesktop : public DesktopApplication {
public:
    using DesktopApplication::DesktopApplication;

    void Alert(const std::string& message) override { alerts.push_back(message); }
    bool Question(const std::string& message, bool) override {
        questions.push_back(message);
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override {
        folder_titles.push_back(title);
        folder_starts.push_back(start);
        return folder;
    }

    std::vector<std::string> alerts;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    std::vector<std::string> folder_titles;
    std::vector<std::string> folder_starts;
    std::optional<std::string> folder; // the folder dialog's answer; nothing: cancelled
};

// File dialogs, help and the shell, scripted.
class ScriptedUi : public UiServices {
public:
    explicit ScriptedUi(ApplicationServices& app) : m_app(app) {}
    ApplicationServices& App() override { return m_app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest&) override { return {}; }
    std::optional<std::vector<std::string>> OpenFileNames(const FileDialogRequest& r) override {
        file_requests.push_back(r);
        return files;
    }
    bool ShowHelp(const std::string& topic) override {
        help_topics.push_back(topic);
        return true;
    }
    bool OpenWithShell(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::string ClipboardText() override { return {}; }
    void Beep() override {}

    std::vector<FileDialogRequest> file_requests;
    std::optional<std::vector<std::string>> files;
    std::vector<std::string> help_topics;
    std::vector<std::string> opened;

private:
    ApplicationServices& m_app;
};

// The plug-in module built with the tests.
inline std::string PlugInModulePath() {
    const char* dir = std::getenv("TESSARIL_BIN_DIR");
    return std::string(dir && *dir ? dir : TESSARIL_BINARY_DIR) + "/plug_ins/Tessaril.so";
}

// A viewer window with the scripted desktop and a plug-in host; the plug-in is loaded by the
// test (after it has changed the host's offer).
struct Desktop {
    MainWindow window;
    ScriptedDesktop app{window};
    ScriptedUi ui{app};
    PlugInHost host{window, app, ui};

    Desktop() {
        window.report_error = [this](const QString& m) { errors.push_back(m.toStdString()); };
        QObject::connect(&window, &MainWindow::ActiveDocumentChanged, &host,
                         &PlugInHost::UpdateToolButtons);
    }
    bool Load() { return host.Load(PlugInModulePath()); }
    // Runs the menu item or toolbar button with that object name; false when there is none.
    bool Trigger(const QString& name) {
        for (QAction* action : window.findChildren<QAction*>(name)) {
            action->trigger();
            return true;
        }
        return false;
    }

    std::vector<std::string> errors;
};

} // namespace tessaril::test
