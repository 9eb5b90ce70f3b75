#pragma once
// Test doubles for the method pages' tests: application and desktop services whose every answer
// is scripted by the test and whose every call is recorded, modal-dialog driving, and
// screenshots (saved when TESSARIL_SCREENSHOT_DIR is set).

#include "host/ApplicationServices.h"
#include "ui/UiServices.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::test {

class ScriptedApp : public ApplicationServices {
public:
    int units = UnitsInches;
    std::vector<std::string> alerts;

    HostVersion Version() const override { return {}; }
    std::string Name() const override { return "Tessaril"; }
    std::string Language() const override { return "en_US"; }
    int UnitsPreference() const override { return units; }
    bool IsBusy() const override { return false; }
    void Alert(const std::string& message) override { alerts.push_back(message); }
    bool Question(const std::string&, bool default_answer) override { return default_answer; }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ActiveDocumentPath() const override { return std::nullopt; }
    void RegisterIdleProc(std::function<void()>) override {}
    void RegisterStartupFinished(std::function<void()>) override {}
    bool ExecuteMenuItem(const std::string&) override { return false; }
};

// File dialogs answer from the queues (cancelled when a queue is empty); every request is kept.
class ScriptedServices : public UiServices {
public:
    ScriptedApp app;
    std::deque<std::optional<std::string>> save_answers;
    std::deque<std::optional<std::string>> open_answers;
    std::vector<FileDialogRequest> save_requests;
    std::vector<FileDialogRequest> open_requests;
    std::vector<std::string> help_topics;
    std::string clipboard;

    ApplicationServices& App() override { return app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest& request) override {
        save_requests.push_back(request);
        return Next(save_answers);
    }
    std::optional<std::vector<std::string>>
    OpenFileNames(const FileDialogRequest& request) override {
        open_requests.push_back(request);
        std::optional<std::string> answer = Next(open_answers);
        if (!answer) {
            return std::nullopt;
        }
        return std::vector<std::string>{*answer};
    }
    bool ShowHelp(const std::string& topic) override {
        help_topics.push_back(topic);
        return true;
    }
    bool OpenWithShell(const std::string&) override { return true; }
    std::string ClipboardText() override { return clipboard; }
    void Beep() override {}

private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

// Runs `action` on the next modal dialog once it is shown (the caller then opens it with exec()).
// The action must close the dialog, or the test would wait for ever; a dialog still open after
// five seconds is rejected.
inline void WhenModalShown(std::function<void(QDialog&)> action) {
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action = std::move(action)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (elapsed->elapsed() > 5000) {
                timer->stop();
                timer->deleteLater();
                delete elapsed;
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        action(*dialog);
        if (dialog->isVisible()) {
            QTimer::singleShot(5000, dialog, [dialog] { dialog->reject(); });
        }
    });
    timer->start(10);
}

// Saves a picture of `widget` as <name>.png into $TESSARIL_SCREENSHOT_DIR, when set.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("TESSARIL_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    QApplication::processEvents();
    QVERIFY2(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")),
             qPrintable(name));
}

} // namespace tessaril::test
