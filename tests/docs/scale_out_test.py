#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Runs the recipes of docs/scale-out.md as the guide gives them: the GNU parallel recipe over four
shares on this computer (`--sshlogin :` in place of the guide's hosts, a temporary folder in place
of /shared/payslips), then the guide's check for passwords repeated across the shares' logs.

    scale_out_test.py --build BUILD_DIR --source SOURCE_DIR

Exits 77 (skipped) when GNU parallel or python3's csv module cannot run, 1 with the reasons when
a check fails.
"""

import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The CI reading shared by the tests; no compiled copy of it is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tessaril_ci import in_ci  # noqa: E402

SKIP = 77
SHARES = 4
failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def code_block_after(text, marker):
    """The first fenced code block after `marker` in the guide."""
    at = text.find(marker)
    if at < 0:
        sys.exit(f"docs/scale-out.md no longer holds {marker!r}: update this test with the guide")
    match = re.compile(r"^```[a-z]*\n(.*?)^```$", re.M | re.S).search(text, at)
    return match.group(1)


def run(argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail(f"{' '.join(argv)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    if not shutil.which("parallel"):
        # CI installs every tool: there a missing one is a broken set-up and fails the test.
        verdict = "FAIL" if in_ci() else "SKIP"
        print(f"{verdict}: GNU parallel is not installed (scripts/setup installs it)",
              file=sys.stderr)
        return 1 if in_ci() else SKIP
    with open(os.path.join(args.source, "docs", "scale-out.md"), encoding="utf-8") as f:
        guide = f.read()
    recipe = code_block_after(guide, "## GNU parallel over SSH")
    check = code_block_after(guide, "check the merged logs")

    apps = os.path.join(args.build, "apps")
    program = os.path.join(apps, "tessaril")
    fixture = os.path.join(args.build, "tests", "tessaril-fixture")
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        inbox = os.path.join(tmp, "payslips")
        logs = os.path.join(tmp, "logs")
        for folder in (home, inbox, logs, os.path.join(home, ".parallel")):
            os.makedirs(folder, exist_ok=True)
        open(os.path.join(home, ".parallel", "will-cite"), "w").close()
        env = {k: v for k, v in os.environ.items() if not k.startswith("TESSARIL_")}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   PATH=apps + os.pathsep + env["PATH"])

        names = [f"slip-{n:02}.pdf" for n in range(1, 13)]
        for name in names:
            run([fixture, os.path.join(inbox, name), "--text", f"Payslip {name}"])
        # ~/job-K.tessaril: the output folder and the password log name the share.
        for k in range(1, SHARES + 1):
            job = os.path.join(home, f"job-{k}.tessaril")
            run([program, "settings", "new", job], env=env)
            run([program, "settings", "set", job, "Method=0", "Policy.Security.EncryptionMethod=2",
                 f"OutputFolder={tmp}/secured/share-{k}/",
                 f"PasswordFile={logs}/passwords-{k}.csv"], env=env)

        script = re.sub(r"^hosts=.*$", "hosts=:", recipe, count=1, flags=re.M)
        script = script.replace("/shared/payslips", inbox)
        if script == recipe or inbox not in script:
            fail("the recipe no longer names hosts=... and /shared/payslips: update this test")
        result = run(["bash", "-euo", "pipefail", "-c", script], env=env, cwd=tmp)
        for k in range(1, SHARES + 1):
            if not re.search(rf"^{k}\tShard {k}/{SHARES}: \d+ of {len(names)} files$",
                             result.stdout, re.M):
                fail(f"share {k} printed no 'Shard {k}/{SHARES}' line:\n{result.stdout}")

        # Every file secured exactly once, by one of the shares, and it opens with its password.
        records = []
        for k in range(1, SHARES + 1):
            path = os.path.join(logs, f"passwords-{k}.csv")
            if os.path.exists(path):
                with open(path, newline="", encoding="utf-8") as f:
                    records += list(csv.reader(f))
        secured = sorted(os.path.basename(r[1]) for r in records)
        if secured != names:
            fail(f"the shares secured {secured}, not each of {names} once")
        if shutil.which("pdfinfo"):
            for record in records[:3]:
                if subprocess.run(["pdfinfo", "-upw", record[2], record[1]],
                                  capture_output=True).returncode != 0:
                    fail(f"{record[1]} does not open with its logged password")

        # The guide's check: nothing repeated among generated passwords; a password that two
        # shares gave names itself with its count.
        found = run(["bash", "-c", check], cwd=logs).stdout
        if found:
            fail(f"the check found repeats among generated passwords:\n{found}")
        first = os.path.join(logs, "passwords-1.csv")
        others = [r for r in records if f"/share-1/" not in r[1]]
        if not others:
            fail("every file went to share 1")
        else:
            repeated = others[0][2]
            with open(first, "a", newline="", encoding="utf-8") as f:
                csv.writer(f, lineterminator="\r\n").writerow(
                    ["01/02/26 10:00:00", f"{tmp}/secured/share-1/other, copy.pdf", repeated, ""])
            found = run(["bash", "-c", check], cwd=logs).stdout
            if found != f"2 {repeated}\n":
                fail(f"the check printed {found!r}, not the repeated password {repeated!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
