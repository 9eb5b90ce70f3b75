#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Checks that the desktop program holds none of the layers that the plug-in brings: no function
or object defined by the document, passwords, search, core or ui libraries is also defined in
tessaril-gui. The plug-in carries its own copies of those layers; a second copy in the program
would mean two processing logs and two sets of everything else that is one per process.

    desktop_layers_test.py --build BUILD_DIR

Exits 77 (skipped) when nm or the desktop program is missing, 1 with the symbols when it fails.
"""

import argparse
import os
import shutil
import subprocess
import sys

SKIP = 77
PLUG_IN_LAYERS = ("document", "passwords", "search", "core", "ui")


def defined_symbols(path, types):
    """The symbols of the nm `types` that `path` defines (mangled names)."""
    output = subprocess.run(["nm", "--defined-only", path], check=True, capture_output=True,
                            text=True).stdout
    symbols = set()
    for line in output.splitlines():
        parts = line.split()
        # "address type name"; objects of an archive have header lines and blank lines.
        if len(parts) == 3 and parts[1] in types:
            symbols.add(parts[2])
    return symbols


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    program = os.path.join(args.build, "apps", "tessaril-gui")
    if not shutil.which("nm") or not os.path.exists(program):
        print("SKIP: nm or apps/tessaril-gui is missing", file=sys.stderr)
        return SKIP
    in_program = defined_symbols(program, "TtDdBbRrVvWwu")
    failed = False
    for layer in PLUG_IN_LAYERS:
        library = os.path.join(args.build, "src", f"libtessaril_{layer}.a")
        if not os.path.exists(library):
            continue
        # What the layer itself defines: its global functions and data in our namespace. Inline
        # functions and templates (weak symbols) are emitted wherever they are used, also those
        # of the host layer's headers, so they do not count.
        own = {s for s in defined_symbols(library, "TDBR") if "8tessaril" in s}
        shared = sorted(own & in_program)
        if shared:
            failed = True
            print(f"FAIL: tessaril-gui holds {len(shared)} symbols of the {layer} layer, e.g.:",
                  file=sys.stderr)
            for symbol in shared[:10]:
                print(f"  {symbol}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
