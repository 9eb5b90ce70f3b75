// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The check of a job's settings before a batch starts.

#include "core/settings/JobSettings.h"
#include "host/ApplicationServices.h"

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

// Warnings about settings that pass the check but do not do what they seem to: restrictions on
// printing, copying or editing without a permissions password, which anyone who can open the
// document may lift; no password at all with every permission allowed, which saves copies
// without any password security. Empty when there is nothing to say. Does not throw (but
// bad_alloc).
std::vector<std::string> SettingsWarnings(const JobSettings& settings);

} // namespace tessaril
