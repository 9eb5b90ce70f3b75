#pragma once
// The check of a job's settings before a batch starts.

#include "core/JobSettings.h"
#include "host/ApplicationServices.h"

namespace tessaril {

// Checks `settings` rule by rule: the password method's own needs (generated lengths, filename
// table, search pattern), that some password is asked for, that the password log's folder can be
// made and that there is an output folder. On the first failing rule shows its message through
// `app.Alert` and returns false; shows nothing and returns true when the batch may start.
// The record is not changed; the password log's folder may have been created. Does not throw
// (but bad_alloc).
bool ValidateSettings(const JobSettings& settings, ApplicationServices& app);

} // namespace tessaril
