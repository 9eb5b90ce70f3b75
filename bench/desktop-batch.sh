#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The desktop program's answer times while 1,000 small PDFs are secured from its menu, on a
# virtual display: time from a repaint request to the paint, and from Cancel to the batch's end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARIL_BUILD_DIR:-$root/build}
ninja -C "$build" desktop_batch tessaril_plugin >/dev/null
TESSARIL_BIN_DIR=$build xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/desktop_batch" "$@"
