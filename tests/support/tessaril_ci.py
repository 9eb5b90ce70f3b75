# SPDX-License-Identifier: AGPL-3.0-or-later
"""Whether the tests run in continuous integration, read as scripts/lib/ci.sh reads it: the
environment variable CI set to anything but empty, "0" and "false" (in any letter case)."""

import os


def in_ci():
    return os.environ.get("CI", "").lower() not in ("", "0", "false")
