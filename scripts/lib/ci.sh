# SPDX-License-Identifier: AGPL-3.0-or-later
# Sourced by the scripts and shell tests that behave differently in continuous integration.
#
# CI services set the environment variable CI (most to "true", some to "1" or a name). The one
# reading, shared with the C++ tests (tests/support/TestSupport.cpp, InCi) and the Python tests
# (tests/support/tessaril_ci.py): CI is on for any value except empty, "0" and "false" (in any
# letter case).

# Succeeds when running in CI.
tessaril_in_ci() {
    case "${CI:-}" in
        "" | 0 | [Ff][Aa][Ll][Ss][Ee]) return 1 ;;
        *) return 0 ;;
    esac
}
