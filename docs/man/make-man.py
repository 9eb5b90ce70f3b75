#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Writes Tessaril's manual pages.

The commands and options come from the built program's own --help texts, the settings keys
with their kinds, defaults and secrecy from the program's `settings show`, and the prose from
the hand-written parts beside this script (*.in, settings-keys.txt). So a page cannot list an
option or a key that the program does not have, nor miss one that it has.

    make-man.py --program build/apps/tessaril --source docs/man --out build/man --version 1.0.0

Besides the pages (and their .gz) it writes templates/ with the installation prefix left open:
the paths a page names are those of the install, whose prefix is known only when installing
(`cmake --install build --prefix ~/.local`). At install time

    make-man.py --finish build/man/templates --prefix PREFIX --out build/man/installed

fills in the prefix and writes the compressed pages that are installed.
"""

import argparse
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile

SECTION_RE = re.compile(r"^([A-Za-z][A-Za-z ]*):$")
HEAD_WIDTH = 30  # CLI11's column of option descriptions
PREFIX = "/usr/local"  # the default installation prefix, named in FILES


class Entry:
    """One option or positional argument of a --help text."""

    def __init__(self, head):
        self.head = head
        self.lines = []

    @property
    def names(self):
        return self.head.split()[0].split(",")

    @property
    def text(self):
        return " ".join(line.strip() for line in self.lines)


class Help:
    """A CLI11 --help text taken apart."""

    def __init__(self, text):
        self.description = []
        self.usage = ""
        self.sections = {}  # "options" -> [Entry], "positionals" -> [Entry], "subcommands"
        self.footer = []
        section = None
        seen_usage = False
        lines = text.splitlines()
        for index, line in enumerate(lines):
            if not seen_usage:
                if line.startswith("Usage: "):
                    self.usage = line[len("Usage: "):]
                    seen_usage = True
                else:
                    self.description.append(line)
                continue
            match = SECTION_RE.match(line)
            if match and not self.footer:
                name = match.group(1).lower()
                following = lines[index + 1] if index + 1 < len(lines) else ""
                if name not in ("positionals", "subcommands") and following.startswith("  -"):
                    name = "options"  # an option group of its own name lists options too
                if name in ("options", "positionals", "subcommands"):
                    section = name
                    self.sections.setdefault(section, [])
                    continue
            if section and line.startswith("  ") and not self.footer:
                entries = self.sections[section]
                if line.startswith(" " * HEAD_WIDTH) and entries:
                    entries[-1].lines.append(line)
                    continue
                if (len(line) > HEAD_WIDTH and line[HEAD_WIDTH - 1] == " "
                        and line[HEAD_WIDTH] != " "):
                    entry = Entry(line[:HEAD_WIDTH].strip())
                    entry.lines.append(line[HEAD_WIDTH:])
                else:
                    entry = Entry(line.strip())
                entries.append(entry)
                continue
            if not line.strip() and not self.footer:
                section = None
                continue
            section = None
            self.footer.append(line)
        while self.footer and not self.footer[-1].strip():
            self.footer.pop()

    def entries(self, section):
        return self.sections.get(section, [])


def run(argv, env=None):
    env = dict(env if env is not None else os.environ)
    # A sanitizer build's leak report at exit is no failure of the help text.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    result = subprocess.run(argv, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit(f"make-man: {' '.join(argv)} failed ({result.returncode}):\n{result.stderr}")
    return result.stdout


def commands(program, path=()):
    """Every command path below `path` with its help, depth first, in the program's order."""
    help_ = Help(run([program, *path, "--help"]))
    yield path, help_
    for entry in help_.entries("subcommands"):
        yield from commands(program, (*path, entry.names[0]))


# roff

def esc(text):
    """Text for a roff line: backslashes and dashes escaped, no control character at the
    start of a line."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def para(lines):
    """Paragraphs of flowing text and indented example blocks, as roff."""
    out = []
    block = []
    for line in lines + [""]:
        if line.startswith("  "):
            if block and not block[0].startswith("  "):
                out += [esc(" ".join(block)), ".PP"]
                block = []
            block.append(line)
            continue
        if block and block[0].startswith("  "):
            out += [".RS 4", ".nf"] + [esc(b[2:]) for b in block] + [".fi", ".RE", ".PP"]
            block = []
        if line.strip():
            block.append(line.strip())
        elif block:
            out += [esc(" ".join(block)), ".PP"]
            block = []
    while out and out[-1] == ".PP":
        out.pop()
    return out


QUALIFIERS = [
    (re.compile(r"^REQUIRED$"), "Required."),
    (re.compile(r"^\.\.\.$"), "May be given more than once."),
    (re.compile(r"^Excludes: (.+)$"), lambda m: f"Not together with {m.group(1)}."),
    (re.compile(r"^(?:INT|FLOAT|UINT) in \[(-?\d+) - (-?\d+)\]$"),
     lambda m: f"From {m.group(1)} to {m.group(2)}."),
    (re.compile(r"^POSITIVE$"), "A number above 0."),
    (re.compile(r"^NONNEGATIVE$"), "A number of 0 or more."),
    (re.compile(r"^FILE$"), "An existing file."),
    (re.compile(r"^DIR$"), "An existing folder."),
    (re.compile(r"^PATH\(existing\)$"), "An existing file or folder."),
    (re.compile(r"^PATH\(non-existing\)$"), "A file that does not exist yet."),
    (re.compile(r"^Needs: (.+)$"), lambda m: f"Only together with {m.group(1)}."),
]


def split_head(entry):
    """The names, the value's type name and the notes of an option head such as
    '--library INT:INT in [1 - 11] Excludes: --pattern'."""
    rest = entry.head[len(entry.head.split()[0]):].strip()
    parts = re.split(r" (?=Excludes: |Needs: |REQUIRED|\.\.\.)", rest) if rest else []
    value = ""
    notes = []
    for i, part in enumerate(parts):
        part = part.strip()
        if i == 0 and not re.match(r"^(Excludes: |Needs: |REQUIRED|\.\.\.)", part):
            value, _, check = part.partition(":")
            if check:
                notes.append(check)
            continue
        notes.append(part)
    texts = []
    for note in notes:
        for pattern, text in QUALIFIERS:
            match = pattern.match(note)
            if match:
                texts.append(text(match) if callable(text) else text)
                break
        else:
            texts.append(note + ".")
    return entry.names, value, texts


def entry_roff(entry, positional=False):
    names, value, notes = split_head(entry)
    if positional:
        head = f"\\fI{esc(names[0])}\\fR"
    else:
        head = ", ".join(f"\\fB{esc(n)}\\fR" for n in names)
        if value and value != "TEXT":
            head += f" \\fI{esc(value)}\\fR"
        elif value:
            head += f" \\fI{esc(value_name(names))}\\fR"
    text = entry.text
    if notes:
        if text and not text.endswith((".", "!", "?")):
            text += "."
        text += (" " if text else "") + " ".join(notes)
    return [".TP", head, esc(text)]


def value_name(names):
    """A readable placeholder for an option whose type CLI11 calls TEXT."""
    name = names[-1].lstrip("-")
    if "folder" in name:
        return "FOLDER"
    if name in ("settings", "log", "input"):
        return "FILE"
    return name.upper().replace("-", "_")


def synopsis(usage, path):
    """A usage line such as 'tessaril settings set [OPTIONS] FILE ASSIGNMENTS...' with the
    command in bold and the placeholders in italics."""
    words = usage.split()
    command = words[:1 + len(path)]
    out = [f"\\fB{esc(' '.join(command))}\\fR"]
    for word in words[len(command):]:
        bare = word.strip("[]")
        pre = "[" if word.startswith("[") else ""
        post = "]" if word.endswith("]") else ""
        name, dots = (bare[:-3], "...") if bare.endswith("...") else (bare, "")
        out.append(f"{pre}\\fI{esc(name)}\\fR{dots}{post}")
    return " ".join(out)


def is_help(entry):
    return entry.names == ["-h", "--help"]


def command_roff(program_name, path, help_):
    out = [f'.SS "{esc(" ".join((program_name, *path)))}"', ".PP", synopsis(help_.usage, path)]
    out += [".PP", esc(" ".join(line.strip() for line in help_.description))]
    for entry in help_.entries("positionals"):
        out += entry_roff(entry, positional=True)
    for entry in help_.entries("options"):
        if not is_help(entry):
            out += entry_roff(entry)
    if help_.entries("subcommands"):
        out += [".PP", "Actions:"]
        for entry in help_.entries("subcommands"):
            out += [".TP", f"\\fB{esc(entry.names[0])}\\fR", esc(entry.text)]
    if help_.footer:
        out += [".PP"] + para(help_.footer)
    return out


def tessaril_page(program, template, version, date):
    tree = list(commands(program))
    top = tree[0][1]
    sections = []
    for path, help_ in tree[1:]:
        sections += command_roff("tessaril", path, help_)
    global_options = []
    for entry in top.entries("options"):
        global_options += entry_roff(entry)
    return fill(template, version, date, {
        "DESCRIPTION": [esc(" ".join(line.strip() for line in top.description))],
        "GLOBAL_OPTIONS": global_options,
        "COMMANDS": sections,
    })


# settings file keys

KINDS = [
    (re.compile(r"^(true|false)$"), "true or false"),
    # A number that stands for a choice may say what it means: "0 (the default: 256 bit AES)".
    (re.compile(r"^-?\d+( \(.*\))?$"), "whole number"),
    (re.compile(r"^-?\d+\.\d+(e[-+]?\d+)?$|^-?\d+e[-+]?\d+$"), "number"),
    (re.compile(r'^".*"$'), "text"),
    (re.compile(r"^\((set|empty)\)$"), "text, secret"),
    (re.compile(r"^\(\d+ entries\)$"), "group"),
]


def shown_settings(program, path, env, *flags):
    settings = {}
    for line in run([program, "settings", "show", *flags, path], env=env).splitlines():
        key, sep, value = line.partition(" = ")
        if sep:
            settings[key] = value
    return settings


def group_tree(settings):
    """Nested empty objects for every group that the dotted keys of `settings` name."""
    tree = {}
    for key, value in settings.items():
        parts = key.split(".")
        if not re.match(r"^\(\d+ entries\)$", value):
            parts = parts[:-1]
        node = tree
        for part in parts:
            node = node.setdefault(part, {})
    return tree


def read_key_texts(path):
    """settings-keys.txt: a key on a line of its own, its description on the indented lines
    after it."""
    texts = {}
    key = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith((" ", "\t")):
                if key is None:
                    sys.exit(f"make-man: {path}: description before any key: {line}")
                texts[key].append(line.strip())
            else:
                key = line.strip()
                texts[key] = []
    return {k: " ".join(v) for k, v in texts.items()}


def settings_page(program, template, keys_file, version, date):
    with tempfile.TemporaryDirectory() as home:
        # `settings new` puts the default output folder under the documents folder: keep it
        # away from the real one.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        empty = os.path.join(home, "empty.tessaril")
        with open(empty, "w") as f:
            f.write("{}\n")
        fresh = os.path.join(home, "new.tessaril")
        run([program, "settings", "new", fresh], env=env)
        # A file with every group but no setting in them: the values of missing keys.
        groups = os.path.join(home, "groups.tessaril")
        with open(groups, "w") as f:
            json.dump(group_tree(shown_settings(program, empty, env)), f)
        missing = shown_settings(program, groups, env)
        initial = shown_settings(program, fresh, env)
        secret_check = shown_settings(program, groups, env, "--show-secrets")
    texts = read_key_texts(keys_file)
    unknown = sorted(set(texts) - set(missing))
    undescribed = [k for k in missing if k not in texts]
    if unknown or undescribed:
        sys.exit("make-man: settings-keys.txt does not match the program's settings:\n"
                 + "".join(f"  not a setting: {k}\n" for k in unknown)
                 + "".join(f"  no description: {k}\n" for k in undescribed))
    out = []
    for key, value in missing.items():
        kind = next((name for pattern, name in KINDS if pattern.match(value)), None)
        if kind is None:
            sys.exit(f"make-man: cannot tell the kind of {key} from {value!r}")
        if kind == "text, secret":
            fresh_value = '""'
            shown = secret_check[key]
        else:
            shown = value
            fresh_value = initial[key].replace(home, "~")
        out += [".TP", f"\\fB{esc(key)}\\fR ({kind})"]
        if kind == "group":
            out.append(esc(texts[key]))
            continue
        defaults = f"When missing: {shown}."
        if fresh_value != shown and kind != "text, secret":
            defaults += f" In a new file: {fresh_value}."
        out += [esc(texts[key]), ".br", esc(defaults)]
    return fill(template, version, date, {"KEYS": out})


def qt_help(text):
    """The option and argument entries of a QCommandLineParser --help text, as Entries."""
    entries = {"options": [], "arguments": []}
    section = None
    for line in text.splitlines():
        if line in ("Options:", "Arguments:"):
            section = line[:-1].lower()
            continue
        if not line.strip():
            section = None
            continue
        if section is None:
            continue
        match = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
        if match and not line.startswith("    "):
            entry = Entry(match.group(1).replace(", ", ","))
            entry.lines.append(match.group(2) or "")
            entries[section].append(entry)
        elif entries[section]:
            entries[section][-1].lines.append(line)
    return entries


def gui_page(program, template, version, date):
    """tessaril-gui(1): its options from the program's --help (run without a display) when the
    program is built, else a pointer to --help."""
    if not program:
        options = [".PP", "Run", "\\fBtessaril\\-gui \\-\\-help\\fR", "for the options."]
        return fill(template, version, date, {"GUI_OPTIONS": options})
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    help_ = qt_help(run([program, "--help"], env=env))
    options = []
    for entry in help_["options"]:
        names = entry.head.split()[0].split(",")
        value = entry.head.split()[1] if len(entry.head.split()) > 1 else ""
        head = ", ".join(f"\\fB{esc(n)}\\fR" for n in names)
        if value:
            head += f" \\fI{esc(value.strip('<>'))}\\fR"
        options += [".TP", head, esc(entry.text)]
    for entry in help_["arguments"]:
        options += [".TP", f"\\fI{esc(entry.head.split()[0])}\\fR", esc(entry.text)]
    return fill(template, version, date, {"GUI_OPTIONS": options})


def fill(template, version, date, parts):
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", version).replace("@DATE@", date)
    for name, lines in parts.items():
        text = text.replace(f"@{name}@\n", "\n".join(lines) + "\n")
    # The prefix is filled in by write_page: at build time with the configured one, at install
    # time with the one installed to.
    left = [part for part in re.findall(r"@[A-Z_]+@", text) if part != "@PREFIX@"]
    if left:
        sys.exit(f"make-man: {template}: nothing fills {', '.join(left)}")
    return text


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    # Compressed for installing, without a time stamp so that builds are reproducible.
    with open(path + ".gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as gz:
            gz.write(text.encode("utf-8"))


def write_page(folder, name, text, prefix):
    """The page `name` with `prefix` for the installation prefix, and its template (the prefix
    left open) in folder/templates."""
    write(os.path.join(folder, name), text.replace("@PREFIX@", esc(prefix)))
    os.makedirs(os.path.join(folder, "templates"), exist_ok=True)
    with open(os.path.join(folder, "templates", name), "w", encoding="utf-8") as f:
        f.write(text)


def finish(templates, prefix, out):
    """The pages of the templates in `templates` for the installation prefix `prefix`."""
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(templates)):
        with open(os.path.join(templates, name), encoding="utf-8") as f:
            write(os.path.join(out, name), f.read().replace("@PREFIX@", esc(prefix)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", help="the built tessaril")
    parser.add_argument("--source", help="the folder of the *.in parts")
    parser.add_argument("--out", required=True, help="folder for the pages")
    parser.add_argument("--version")
    parser.add_argument("--date", default="")
    parser.add_argument("--prefix", default=PREFIX)
    parser.add_argument("--gui", help="the built tessaril-gui, when there is one")
    parser.add_argument("--finish", metavar="TEMPLATES",
                        help="only fill the installation prefix into the templates made before")
    args = parser.parse_args()
    if args.finish:
        finish(args.finish, args.prefix, args.out)
        return
    if not (args.program and args.source and args.version):
        parser.error("--program, --source and --version are needed to make the pages")
    os.makedirs(args.out, exist_ok=True)
    src = args.source
    write_page(args.out, "tessaril.1",
               tessaril_page(args.program, os.path.join(src, "tessaril.1.in"), args.version,
                             args.date), args.prefix)
    write_page(args.out, "tessaril-settings.5",
               settings_page(args.program, os.path.join(src, "tessaril-settings.5.in"),
                             os.path.join(src, "settings-keys.txt"), args.version, args.date),
               args.prefix)
    write_page(args.out, "tessaril-gui.1",
               gui_page(args.gui, os.path.join(src, "tessaril-gui.1.in"), args.version,
                        args.date), args.prefix)


if __name__ == "__main__":
    main()
