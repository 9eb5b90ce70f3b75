// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The progress monitor that a document wrapper reports long document operations to (the text
// search of a document, a save). It is a record of optional entries, as a host's monitor is:
// an entry left empty is simply not called, so a caller fills only what it can show.
//
// The batch owns the monitor and lends it to each document wrapper (CAcrobatDoc::
// SetProgressMonitor); the wrapper never owns it.

#include <functional>
#include <string>

namespace tessaril {

struct DocumentProgressMonitor {
    // An operation starts / ends.
    std::function<void()> begin_operation;
    std::function<void()> end_operation;
    // The number of steps the operation takes.
    std::function<void(int duration)> set_duration;
    // The step reached (1-based), at most the duration.
    std::function<void(int value)> set_value;
    // A line of text shown with the progress, e.g. "Processing page 5 out of 12".
    std::function<void(const std::string& text)> set_text;
    // Lets a window stay responsive during a long operation: handle a few pending paint and
    // input events (the desktop host); left empty where there is no event queue.
    std::function<void()> process_events;
    // Whether the person (or the batch) asked to stop: a long operation that can stop part way
    // asks between its steps (the text search, before each page) and ends early when it is
    // true. Called from the thread that runs the operation.
    std::function<bool()> is_cancelled;
};

} // namespace tessaril
