// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Scripted desktop services for the Qt tests of the settings sheet and its dialogs. Every answer a
// dialog would give (file dialogs, questions, the choose-folder dialog) is queued by the test
// beforehand; every request, message, help topic, shell open and beep is recorded so that the test
// can assert it word for word. An empty answer queue answers "cancelled" (questions: their
// default), so a test that forgets to script an answer never blocks on a real dialog.
//
//     test::ScriptedUiServices ui;
//     ui.app.questions.push_back(true);            // OK to the next question
//     ui.save_answers.push_back("/tmp/x.tessaril"); // the next save dialog picks this file
//     ... click a button ...
//     QCOMPARE(ui.app.alerts, (std::vector<std::string>{"Can't save settings to a file."}));

#include "host/UiServices.h"

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tessaril::test {

class ScriptedApplication : public ApplicationServices {
public:
    HostVersion version;                            // what Version() reports
    int units = UnitsPoints;                        // what UnitsPreference() reports
    std::vector<std::string> alerts;                // every Alert text, in order
    std::vector<std::string> asked;                 // every Question text, in order
    std::deque<bool> questions;                     // answers to the next questions
    std::deque<std::optional<std::string>> folders; // answers to the next ChooseFolder calls
    struct FolderRequest {
        std::string title, start;
    };
    std::vector<FolderRequest> folder_requests;

    HostVersion Version() const override { return version; }
    std::string Name() const override { return "Tessaril"; }
    std::string Language() const override { return "en_US"; }
    int UnitsPreference() const override { return units; }
    bool IsBusy() const override { return false; }
    void Alert(const std::string& message) override { alerts.push_back(message); }
    bool Question(const std::string& message, bool default_answer) override {
        asked.push_back(message);
        if (questions.empty()) {
            return default_answer;
        }
        const bool answer = questions.front();
        questions.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override {
        folder_requests.push_back({title, start});
        return Next(folders);
    }
    std::optional<std::string> ActiveDocumentPath() const override { return std::nullopt; }
    void RegisterIdleProc(std::function<void()>) override {}
    void RegisterStartupFinished(std::function<void()>) override {}
    bool ExecuteMenuItem(const std::string&) override { return false; }

    template <class T> static std::optional<T> Next(std::deque<std::optional<T>>& queue) {
        if (queue.empty()) {
            return std::nullopt;
        }
        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

class ScriptedUiServices : public UiServices {
public:
    ScriptedApplication app;
    // Answers of the next save dialogs and open dialogs; nullopt (or none queued) = cancelled.
    std::deque<std::optional<std::string>> save_answers;
    std::deque<std::optional<std::vector<std::string>>> open_answers;
    std::vector<FileDialogRequest> save_requests;
    std::vector<FileDialogRequest> open_requests;
    std::vector<std::string> help_topics; // "" for the contents page
    std::vector<std::string> shell_opens;
    bool shell_result = true;
    std::string clipboard;
    int beeps = 0;

    // Queues answers of the next open dialogs, each one file (nullopt = cancelled).
    void AnswerOpenWith(std::initializer_list<std::optional<std::string>> answers) {
        for (const auto& answer : answers) {
            if (answer) {
                open_answers.push_back(std::vector<std::string>{*answer});
            } else {
                open_answers.push_back(std::nullopt);
            }
        }
    }

    ApplicationServices& App() override { return app; }
    std::optional<std::string> SaveFileName(const FileDialogRequest& request) override {
        save_requests.push_back(request);
        return ScriptedApplication::Next(save_answers);
    }
    std::optional<std::vector<std::string>>
    OpenFileNames(const FileDialogRequest& request) override {
        open_requests.push_back(request);
        return ScriptedApplication::Next(open_answers);
    }
    bool ShowHelp(const std::string& topic) override {
        help_topics.push_back(topic);
        return true;
    }
    bool OpenWithShell(const std::string& path) override {
        shell_opens.push_back(path);
        return shell_result;
    }
    std::string ClipboardText() override { return clipboard; }
    void Beep() override { ++beeps; }
};

} // namespace tessaril::test
