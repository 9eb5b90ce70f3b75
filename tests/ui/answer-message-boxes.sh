#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs a desktop program on the X display of $DISPLAY and answers every message box it shows
# with the Return key, as a person at the keyboard takes the box's default button:
#
#   answer-message-boxes.sh TITLE PROGRAM [ARG...]
#
# A message box is a visible dialog window (_NET_WM_WINDOW_TYPE_DIALOG) titled TITLE exactly.
# With no window manager on the display, the box is given the keyboard focus first. A box that is
# still there after the key (pressed before the program was ready for it) gets the key again.
# Prints "answered TITLE" to standard error for each box answered, and exits with the program's
# status. Needs xdotool, xprop and xwininfo; the caller limits how long it may run.
set -uo pipefail
if [ $# -lt 2 ]; then
    echo "usage: answer-message-boxes.sh TITLE PROGRAM [ARG...]" >&2
    exit 2
fi
title=$1
shift

"$@" &
program=$!

viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

is_dialog() {
    xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG'
}

# Presses Return in the box WINDOW until it is gone: up to 5 presses, 10 s apart.
answer() {
    local window=$1 press tick
    for press in 1 2 3 4 5; do
        # The key goes by the XTEST extension to the window that has the focus, as a real one.
        if timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null; then
            xdotool key --clearmodifiers Return 2>/dev/null
        fi
        for tick in $(seq 100); do
            viewable "$window" || return 0
            sleep 0.1
        done
    done
    return 1
}

while kill -0 "$program" 2>/dev/null; do
    for window in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
        if is_dialog "$window" && answer "$window"; then
            echo "answered $title" >&2
        fi
    done
    sleep 0.2
done
wait "$program"
