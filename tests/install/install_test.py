#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Checks Tessaril as it is installed: the install tree, the manual pages, bash completion,
the desktop entry and the links of the HTML user manual.

    install_test.py CHECK --build BUILD_DIR --source SOURCE_DIR

CHECK is one of: tree, man, completion, desktop. Exits 77 (skipped) when a tool that a check
needs is missing, 1 with the reasons when a check fails.
"""

import argparse
import csv
import gzip
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

# The CI reading shared by the tests; no compiled copy of it is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tessaril_ci import in_ci  # noqa: E402

SKIP = 77
failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def skip(message):
    """Skips the check on a developer's machine; in CI every tool is installed, so a missing
    one is a broken set-up and fails the check."""
    if in_ci():
        print(f"FAIL: {message}", file=sys.stderr)
        sys.exit(1)
    print(f"SKIP: {message}", file=sys.stderr)
    sys.exit(SKIP)


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            skip(f"{tool} is not installed (scripts/setup installs it)")


def run(argv, check=True, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if check and result.returncode != 0:
        fail(f"{' '.join(argv)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def clean_env(**extra):
    """The environment without anything that points the program at the source or build tree."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("TESSARIL_")}
    env.update(extra)
    return env


# The help pages


class LinkParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []
        self.ids = set()
        self.title = ""
        self._in_title = False
        self.charset = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "name" in attrs:
            self.ids.add(attrs["name"])
        for name in ("href", "src"):
            if attrs.get(name):
                self.links.append(attrs[name])
        if tag == "title":
            self._in_title = True
        if tag == "meta" and attrs.get("charset", "").lower() == "utf-8":
            self.charset = True

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


def check_help(folder, topics):
    """Every page parses, names itself, links back to the contents; every link between the
    pages (and to their anchors and pictures) resolves; the topics the program opens exist."""
    pages = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith((".htm", ".html")):
            parser = LinkParser()
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                parser.feed(f.read())
            pages[name] = parser
    for topic in topics:
        if topic not in pages:
            fail(f"help topic {topic} is missing from {folder}")
    for name, page in pages.items():
        if not page.title.strip():
            fail(f"{name} has no title")
        if not page.charset:
            fail(f"{name} does not declare its character set")
        if name != "index.html" and "index.html" not in page.links:
            fail(f"{name} has no link back to the contents (index.html)")
        for link in page.links:
            url = urllib.parse.urlsplit(link)
            if url.scheme or url.netloc:
                continue  # outside the manual
            target = urllib.parse.unquote(url.path) or name
            path = os.path.normpath(os.path.join(folder, target))
            if not path.startswith(os.path.normpath(folder) + os.sep) or not os.path.isfile(path):
                fail(f"{name}: link {link} leads to no file of the manual")
                continue
            if url.fragment:
                if target not in pages:
                    fail(f"{name}: link {link} has an anchor in a file that is not a page")
                elif url.fragment not in pages[target].ids:
                    fail(f"{name}: link {link}: {target} has no anchor {url.fragment}")
    unreached = set(pages) - {"index.html"} - {
        urllib.parse.urlsplit(link).path for page in pages.values() for link in page.links}
    for name in sorted(unreached):
        fail(f"{name} is not linked from any page")
    return pages


HELP_TOPICS = ["index.html", "Passwords.htm", "Security.htm", "UseCustomFormat.htm",
               "UsingTextPatterns.htm", "RegularExpressions.htm"]


# Checks


def check_tree(args):
    need("pdfinfo")
    with tempfile.TemporaryDirectory() as tmp:
        destdir = os.path.join(tmp, "dest")
        prefix = "/opt/tessaril-test"
        run(["cmake", "--install", args.build, "--prefix", prefix],
            env=dict(os.environ, DESTDIR=destdir))
        root = destdir + prefix
        program = os.path.join(root, "bin", "tessaril")
        expected = [
            "bin/tessaril",
            "share/tessaril/help/index.html",
            "share/applications/tessaril.desktop",
            "share/kio/servicemenus/tessaril-secure.desktop",
            "share/nautilus-python/extensions/tessaril-nautilus.py",
            "share/icons/hicolor/scalable/apps/tessaril.svg",
            "share/bash-completion/completions/tessaril",
            "share/doc/tessaril/copyright",
        ]
        if shutil.which("python3"):
            expected += ["share/man/man1/tessaril.1.gz", "share/man/man5/tessaril-settings.5.gz"]
        if shutil.which("rsvg-convert"):
            expected += [f"share/icons/hicolor/{s}x{s}/apps/tessaril.png"
                         for s in (16, 22, 24, 32, 48, 64, 128, 256)]
        if os.path.exists(os.path.join(args.build, "apps", "tessaril-gui")):
            expected += ["bin/tessaril-gui", "share/man/man1/tessaril-gui.1.gz"]
        for path in expected:
            if not os.path.isfile(os.path.join(root, path)):
                fail(f"the install tree lacks {path}")
        # The manual pages name the manual and the plug-ins where this install put them, whatever
        # prefix the build was configured with.
        roff_prefix = prefix.replace("-", "\\-")
        for page in ("man1/tessaril.1.gz", "man5/tessaril-settings.5.gz", "man1/tessaril-gui.1.gz"):
            path = os.path.join(root, "share", "man", page)
            if not os.path.isfile(path):
                continue
            with gzip.open(path, "rt", encoding="utf-8") as f:
                text = f.read()
            if "/usr/local" in text:
                fail(f"{page} of an install under {prefix} names /usr/local")
            if page != "man5/tessaril-settings.5.gz" and \
                    f"{roff_prefix}/share/tessaril/help/index.html" not in text:
                fail(f"{page} does not name the manual under {prefix}")
        if os.path.isdir(os.path.join(args.build, "plug_ins")) and os.listdir(
                os.path.join(args.build, "plug_ins")):
            plug_ins = os.path.join(root, "lib", "tessaril", "plug_ins")
            if not os.path.isdir(plug_ins) or not os.listdir(plug_ins):
                fail("the install tree lacks the plug-in module in lib/tessaril/plug_ins")

        # The installed program runs from where it is, away from the source and build trees.
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        env = clean_env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        version_lines = run([program, "--version"], env=env).stdout.strip().splitlines()
        version = version_lines[0] if version_lines else ""
        if not re.fullmatch(r"tessaril \d+\.\d+\.\d+ \(Version \d+\.\d+, Build date: .+, 64-bit\)", version):
            fail(f"tessaril --version printed {version!r}")
        if len(version_lines) != 2 or "GNU Affero General Public License" not in version_lines[1]:
            fail(f"tessaril --version names no licence: {version_lines!r}")

        # The manual that ShowHelp opens: the installed contents page, handed to xdg-open.
        help_dir = os.path.join(root, "share", "tessaril", "help")
        contents = os.path.join(help_dir, "index.html")
        shown = run([program, "manual", "--path"], env=env).stdout.strip()
        if shown != contents:
            fail(f"tessaril manual --path gave {shown!r}, not {contents!r}")
        fake_bin = os.path.join(tmp, "fake-bin")
        os.makedirs(fake_bin)
        opened = os.path.join(tmp, "opened")
        with open(os.path.join(fake_bin, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{opened}"\n')
        os.chmod(os.path.join(fake_bin, "xdg-open"), 0o755)
        run([program, "manual"], env=dict(env, PATH=fake_bin + os.pathsep + env["PATH"]))
        with open(opened) as f:
            if f.read().strip() != contents:
                fail(f"tessaril manual opened something else than {contents}")
        check_help(help_dir, HELP_TOPICS)

        # A small batch: two generated documents secured with generated passwords.
        fixture = os.path.join(args.build, "tests", "tessaril-fixture")
        inbox = os.path.join(tmp, "in")
        out = os.path.join(tmp, "out")
        os.makedirs(inbox)
        for name in ("a", "b"):
            run([fixture, os.path.join(inbox, f"{name}.pdf"), "--text", f"Document {name}"])
        job = os.path.join(tmp, "job.tessaril")
        log = os.path.join(out, "Passwords.csv")
        run([program, "settings", "new", job], env=env)
        run([program, "settings", "set", job, "Method=0", "Policy.Security.EncryptionMethod=3",
             f"OutputFolder={out}/", f"PasswordFile={log}"], env=env)
        result = run([program, "run", "--settings", job, "--input-folder", inbox], env=env)
        if "Password log: " not in result.stdout:
            fail(f"tessaril run printed no password log:\n{result.stdout}")
        with open(log, newline="") as f:
            records = list(csv.reader(f))
        if len(records) != 2:
            fail(f"the password log holds {len(records)} records, not 2")
        for record in records:
            secured, password = record[1], record[2]
            if run(["pdfinfo", secured], check=False).returncode == 0:
                fail(f"{secured} opens without a password")
            info = run(["pdfinfo", "-upw", password, secured]).stdout
            if not re.search(r"^Encrypted:\s+yes .*AES-256", info, re.M):
                fail(f"{secured} is not AES-256 encrypted:\n{info}")


def man_pages(args):
    folder = os.path.join(args.build, "man")
    pages = [os.path.join(folder, p) for p in ("tessaril.1", "tessaril-settings.5",
                                                "tessaril-gui.1")]
    for page in pages:
        if not os.path.isfile(page):
            fail(f"{page} was not made")
    return pages


def help_options(program, path):
    """The options of `tessaril PATH... --help`, and its subcommands."""
    text = run([program, *path, "--help"]).stdout
    options, subcommands, section = set(), [], None
    for line in text.splitlines():
        match = re.match(r"^([A-Za-z][A-Za-z ]*):$", line)
        if match:
            section = match.group(1).lower()
        elif not line.strip():
            section = None
        elif section and section != "subcommands" and re.match(r"^  -", line):
            options.update(line.split()[0].split(","))
        elif section == "subcommands" and re.match(r"^  \S", line):
            subcommands.append(line.split()[0])
    return options, subcommands


def check_man(args):
    need("man")
    pages = man_pages(args)
    for page in pages:
        if not os.path.isfile(page):
            continue
        result = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"))
        if result.stderr.strip():
            fail(f"man --warnings -l {page}:\n{result.stderr}")

    # The options of each command in tessaril(1) are exactly those of its --help.
    program = os.path.join(args.build, "apps", "tessaril")
    with open(pages[0], encoding="utf-8") as f:
        roff = f.read()
    def bold_options(text):
        heads = "\n".join(re.findall(r"^\.TP\n(.*)$", text, re.M))
        names = (n.replace("\\-", "-") for n in re.findall(r"\\fB(.*?)\\fR", heads))
        return {n for n in names if n.startswith("-")}

    sections = {}
    for match in re.finditer(r'^\.SS "tessaril (.*?)"\n(.*?)(?=^\.S[SH] )', roff, re.M | re.S):
        sections[match.group(1).replace("\\-", "-")] = bold_options(match.group(2))
    global_options = bold_options(re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", roff,
                                            re.M | re.S).group(1))
    top_options, queue = help_options(program, [])
    if global_options != top_options:
        fail(f"tessaril(1) OPTIONS lists {sorted(global_options)}, --help {sorted(top_options)}")
    queue = [[c] for c in queue]
    seen = set()
    while queue:
        path = queue.pop(0)
        name = " ".join(path)
        seen.add(name)
        options, subcommands = help_options(program, path)
        queue += [path + [s] for s in subcommands]
        if not {"-h", "--help"} <= options:
            fail(f"tessaril {name} --help lists no -h, --help")
        options -= {"-h", "--help"}
        if name not in sections:
            fail(f"tessaril(1) has no section for tessaril {name}")
        elif sections[name] != options:
            fail(f"tessaril(1) lists {sorted(sections[name])} for tessaril {name}, "
                 f"its --help {sorted(options)}")
    for name in sorted(set(sections) - seen):
        fail(f"tessaril(1) describes tessaril {name}, which is no command")

    # tessaril-gui(1) against the desktop program's --help, once it is built.
    gui = os.path.join(args.build, "apps", "tessaril-gui")
    if os.path.exists(gui):
        text = run([gui, "--help"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
        options = {n for line in text.splitlines() if re.match(r"^  -", line)
                   for n in (p.split()[0] for p in line.split("  ")[1].strip().split(", "))}
        with open(pages[2], encoding="utf-8") as f:
            gui_roff = f.read()
        part = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", gui_roff, re.M | re.S).group(1)
        if bold_options(part) != options:
            fail(f"tessaril-gui(1) lists {sorted(bold_options(part))}, its --help "
                 f"{sorted(options)}")


COMPLETION_SCRIPT = r"""
source /usr/share/bash-completion/bash_completion || exit 3
source "$COMPLETION" || exit 3
compopt() { :; }  # only works inside a real completion
complete_line() {
    # As bash splits the line: "Key=Value" is Key, =, Value.
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_LINE=${COMP_LINE// = /=}
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tessaril tessaril "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf '%s\n' "${COMPREPLY[@]}"
    echo ---
}
cd "$WORK"
"""


def check_completion(args):
    need("bash")
    if not os.path.isfile("/usr/share/bash-completion/bash_completion"):
        skip("bash-completion is not installed (scripts/setup installs it)")
    program_dir = os.path.join(args.build, "apps")
    program = os.path.join(program_dir, "tessaril")
    cases = [
        (["tessaril", ""], None),
        (["tessaril", "settings", ""], None),
        (["tessaril", "run", "--"], None),
        (["tessaril", "find", "--"], None),
        (["tessaril", "settings", "set", "job.tessaril", "Policy.Security.Can"], None),
        (["tessaril", "settings", "set", "job.tessaril", "Policy.HasOpenPassword", "=", ""],
         ["false", "true"]),
        (["tessaril", "settings", "set", "job.tessaril", "Method", "=", ""], []),
        (["tessaril", "run", "--settings", ""], ["job.tessaril", "sub"]),
        (["tessaril", "run", "--settings", "job.tessaril", "--input", ""],
         ["a.pdf", "B.PDF", "sub"]),
        (["tessaril", "run", "--settings", "job.tessaril", "--input-folder", ""], ["sub"]),
        (["tessaril", "find", "--library", "1", ""], ["a.pdf", "B.PDF", "sub"]),
        (["tessaril", "settings", "import-keywords", "job.tessaril", ""],
         ["notes.txt", "sub", "table.csv"]),
        (["tessaril", "passwords", "--type", ""], ["0", "1", "2", "3", "4"]),
    ]
    # What the program itself says is there.
    commands = help_options(program, [])[1]
    actions = help_options(program, ["settings"])[1]
    cases[0] = (cases[0][0], sorted(commands))
    cases[1] = (cases[1][0], sorted(actions))
    cases[2] = (cases[2][0], [o for o in help_options(program, ["run"])[0] if o[:2] == "--"])
    cases[3] = (cases[3][0], [o for o in help_options(program, ["find"])[0] if o[:2] == "--"])
    with tempfile.TemporaryDirectory() as work:
        for name in ("a.pdf", "B.PDF", "notes.txt", "table.csv"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "sub"))
        empty = os.path.join(work, "job.tessaril")
        with open(empty, "w") as f:
            f.write("{}\n")
        shown = run([program, "settings", "show", empty]).stdout
        keys = sorted(line.split(" = ")[0] for line in shown.splitlines()
                      if " = " in line and not re.search(r"= \(\d+ entries\)$", line))
        cases[4] = (cases[4][0], sorted(k + "=" for k in keys
                                        if k.startswith("Policy.Security.Can")))
        if not cases[4][1]:
            fail("settings show lists no Policy.Security.Can... keys")
        script = COMPLETION_SCRIPT + "".join(
            "complete_line " + " ".join(f"'{w}'" for w in words) + "\n" for words, _ in cases)
        completion = os.path.join(args.source, "data", "bash-completion", "tessaril")
        result = run(["bash", "--norc", "--noprofile", "-c", script],
                     env=dict(os.environ, COMPLETION=completion, WORK=work,
                              PATH=program_dir + os.pathsep + os.environ["PATH"]))
        answers = result.stdout.split("---\n")
        for (words, expected), answer in zip(cases, answers):
            got = [line for line in answer.splitlines() if line]
            if sorted(got) != sorted(expected):
                fail(f"completing {' '.join(words)!r} gave {got}, not {expected}")


def check_desktop(args):
    need("desktop-file-validate")
    entry = os.path.join(args.source, "data", "tessaril.desktop")
    result = run(["desktop-file-validate", entry])
    if result.stdout.strip():
        fail(f"desktop-file-validate {entry}:\n{result.stdout}")
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    if not re.search(r"^\[Desktop Action secure\]\nName=Secure with Tessaril\n"
                     r"Exec=tessaril-gui --secure %F$", text, re.M):
        fail("the desktop entry lacks its \"Secure with Tessaril\" action")
    # Dolphin's service menu: KDE's keys MimeType and Actions on a Service file are unknown to
    # the freedesktop validator, which reports them and nothing else.
    menu = os.path.join(args.source, "data", "file-managers", "tessaril-secure.desktop")
    result = run(["desktop-file-validate", menu], check=False)
    kde_keys = re.compile(r'.*: error: key "(MimeType|Actions)" is present in group "Desktop '
                          r'Entry", but the type is "Service" while this key is only valid for '
                          r'type "Application"$')
    others = [line for line in result.stdout.splitlines() if line and not kde_keys.match(line)]
    if others:
        fail(f"desktop-file-validate {menu}:\n" + "\n".join(others))
    with open(menu, encoding="utf-8") as f:
        menu_text = f.read()
    for line in ("Type=Service", "MimeType=application/pdf;inode/directory;",
                 "Exec=tessaril-gui --secure %F", "Name=Secure with Tessaril"):
        if line not in menu_text.splitlines():
            fail(f"the service menu lacks {line}")
    extension = os.path.join(args.source, "data", "file-managers", "tessaril-nautilus.py")
    result = run([sys.executable, "-c", "import ast, sys; ast.parse(open(sys.argv[1]).read())",
                  extension], check=False)
    if result.returncode != 0:
        fail(f"{extension} does not parse:\n{result.stderr}")
    icon = re.search(r"^Icon=(.*)$", text, re.M).group(1)
    if not os.path.isfile(os.path.join(args.source, "data", "icons", icon + ".svg")):
        fail(f"the desktop entry names the icon {icon}, which data/icons does not hold")
    # The help as the source tree holds it, for a check without installing.
    check_help(os.path.join(args.source, "docs", "help"), HELP_TOPICS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["tree", "man", "completion", "desktop"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.source = os.path.abspath(args.source)
    {"tree": check_tree, "man": check_man, "completion": check_completion,
     "desktop": check_desktop}[args.check](args)
    if failures:
        print(f"{len(failures)} failed", file=sys.stderr)
        sys.exit(1)
    print(f"{args.check}: passed")


if __name__ == "__main__":
    main()
