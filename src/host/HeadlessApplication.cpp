// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/HeadlessApplication.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tessaril {

std::string LocaleLanguage() {
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and a variable that is set but empty is
    // passed over; LANG=".UTF-8" cuts to an empty code and gives "C".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string code(value);
            // "de_DE.UTF-8@euro" -> "de_DE"
            const auto cut = code.find_first_of(".@");
            if (cut != std::string::npos) {
                code.resize(cut);
            }
            return code.empty() ? std::string("C") : code;
        }
    }
    return "C";
}

void ApplicationServices::Note(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

HeadlessApplication::HeadlessApplication(std::FILE* alerts) : m_alerts(alerts) {}

std::string HeadlessApplication::Language() const {
    return LocaleLanguage();
}

void HeadlessApplication::Alert(const std::string& message) {
    // Counted even when m_alerts is null, so AlertCount includes alerts that were written nowhere.
    ++m_alerts_shown;
    if (m_alerts) {
        std::fprintf(m_alerts, "%s\n", message.c_str());
        std::fflush(m_alerts);
    }
}

void HeadlessApplication::Note(const std::string& message) {
    // Sent through Alert so that notes reach the same stream and raise AlertCount.
    Alert(message);
}

bool HeadlessApplication::Question(const std::string&, bool default_answer) {
    return default_answer;
}

std::optional<std::string> HeadlessApplication::ChooseFolder(const std::string&,
                                                             const std::string&) {
    return std::nullopt;
}

void HeadlessApplication::RegisterIdleProc(std::function<void()> proc) {
    m_idle.push_back(std::move(proc));
}

void HeadlessApplication::RegisterStartupFinished(std::function<void()> proc) {
    m_startup.push_back(std::move(proc));
}

bool HeadlessApplication::ExecuteMenuItem(const std::string& name) {
    if (name == "Quit") {
        m_quit = true;
        return true;
    }
    return false;
}

void HeadlessApplication::Run() {
    // Copies: a procedure may register further procedures while it runs.
    const auto startup = m_startup;
    for (const auto& proc : startup) {
        proc();
    }
    // Only the passes after the first wait the interval.
    bool first = true;
    // The loop is never entered when a start-up procedure already executed "Quit".
    while (!m_quit && !m_idle.empty()) {
        // Nothing else runs here, so the application is idle at once after starting.
        if (!first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_idle_ms));
        }
        first = false;
        // Copied each pass, so a procedure registered during a pass is first called in the next
        // one.
        const auto idle = m_idle;
        for (const auto& proc : idle) {
            proc();
            // Procedures after the one that executed "Quit" are not called in that pass.
            if (m_quit) {
                break;
            }
        }
    }
}

} // namespace tessaril
