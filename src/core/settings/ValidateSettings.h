// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The check of a job's settings before a batch starts.

#include "core/settings/JobSettings.h"
#include "host/ApplicationServices.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaril {

// Checks `settings` rule by rule: the password method's own needs (generated lengths, filename
// table, search pattern), that some password is asked for, that the password log's folder can be
// made and that there is an output folder. On the first failing rule shows its message through
// `app.Alert` and returns false; shows nothing and returns true when the batch may start.
// The record is not changed; the password log's folder may have been created. Does not throw
// (but bad_alloc).
//
// Settings that pass but do not do what they seem to (SettingsWarnings) are given, all in one
// message, to `app.Warn`; they do not stop the batch.
bool ValidateSettings(const JobSettings& settings, ApplicationServices& app);

// Why a generator's lengths cannot be used, in words that name the setting and its range.
struct LengthProblem {
    enum Kind { TooShort, TooLong, OutOfOrder };
    Kind kind;
    std::string reason; // "Password.MinLength takes 5 to 128, not 3"
};

// The first problem of `generator`'s shortest and longest lengths (each from the generator's
// minimum to 128, the shortest at most the longest), or nothing. Does not throw (but
// bad_alloc).
std::optional<LengthProblem> GeneratorLengthProblem(const GeneratorSettings& generator);

// Warnings about settings that pass the check but do not do what they seem to: restrictions on
// printing, copying or editing without a permissions password, which anyone who can open the
// document may lift; no password at all with every permission allowed, which saves copies
// without any password security; passwords typed in the settings or held by the filename table
// that the 128-bit ciphers store in a form readers built on poppler refuse. Empty when there is
// nothing to say. Does not throw (but bad_alloc).
std::vector<std::string> SettingsWarnings(const JobSettings& settings);

} // namespace tessaril
