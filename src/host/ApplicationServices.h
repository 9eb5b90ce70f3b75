// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What the program asks of the application it runs in: version and name, alerts and questions,
// the choose-folder dialog, the active document, idle procedures, start-up notification, menu
// items ("Quit") and the units preference. The GUI host implements it with Qt; the command line
// uses HeadlessApplication.

#include "util/FileIo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaril {

struct HostVersion {
    int major = 10;
    int minor = 0;
};

// Units preference of the application.
enum HostUnits : int {
    UnitsPoints = 0,
    UnitsInches = 1,
    UnitsMillimetres = 2,
};

class ApplicationServices {
public:
    virtual ~ApplicationServices() = default;

    virtual HostVersion Version() const = 0;
    // The application's name ("Tessaril").
    virtual std::string Name() const = 0;
    // The program that runs Tessaril, as the processing log names it: "Tessaril command line" or
    // "Tessaril desktop program". The application's name when a host does not say.
    virtual std::string HostProgram() const { return Name(); }
    // The user's language code, e.g. "en_US", from the locale.
    virtual std::string Language() const = 0;
    virtual int UnitsPreference() const = 0;
    // True when the application is in a state in which commands must do nothing now.
    virtual bool IsBusy() const = 0;

    // An information message with one button.
    virtual void Alert(const std::string& message) = 0;
    // A warning about work that goes on anyway (settings that pass the check but do not do what
    // they seem to, a password log that others can read): the information message by default.
    // Unattended work turns it into a run report line and a Note.
    virtual void Warn(const std::string& message) { Alert(message); }
    // A message that waits for nobody, for work that nobody watches: a line on standard error
    // unless a host says otherwise.
    virtual void Note(const std::string& message);
    // An OK/Cancel question; true for OK. A host that cannot ask answers `default_answer`.
    virtual bool Question(const std::string& message, bool default_answer) = 0;
    // The choose-folder dialog: the chosen folder, or nothing when cancelled.
    virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                    const std::string& start) = 0;
    // Path of the document active in the application, or nothing.
    virtual std::optional<std::string> ActiveDocumentPath() const = 0;

    // Registers a procedure called about once a second while the application is idle.
    virtual void RegisterIdleProc(std::function<void()> proc) = 0;
    // Registers a procedure called once when the application has finished starting.
    virtual void RegisterStartupFinished(std::function<void()> proc) = 0;
    // Executes the menu item of that name; false when there is none. "Quit" ends the application.
    virtual bool ExecuteMenuItem(const std::string& name) = 0;
    // The status the program ends with once it quits (0 until set), so that a script that
    // started it for an unattended run learns whether every document was secured. A host that
    // reports no status ignores it.
    virtual void SetExitStatus(int /*status*/) {}
    // The files and folders the program was started to secure (the desktop program's
    // `--secure PATH...`), in the order given; empty when it was not.
    virtual std::vector<std::string> PathsToSecure() const { return {}; }

    // The file system every write of a job goes through (secured copies, password logs, the
    // processing log, settings and table files). The real one unless a host (a test) puts
    // another in. The reference stays valid while the services live. Does not throw.
    virtual FileIo& Files() const { return SystemFileIo(); }
};

// The language code of the process locale (LC_MESSAGES, LANG), e.g. "en_US"; "C" when unset.
std::string LocaleLanguage();

} // namespace tessaril
