#!/usr/bin/env python3
"""Checks the manual page doc/qz.1 against the qz binary it documents.

    check_manpage.py --qz BUILD/qz --man doc/qz.1 --root SOURCE_DIR

- the version in the .TH line is the one `qz --version` prints;
- the option list of OPTIONS (without its compatibility subsection) is
  exactly the list of `qz --help`, argument names included, and every
  compatibility option is one qz knows but --help does not show;
- the debug flag letters are those of --help;
- every builtin and predefined macro (in normal and in traditional mode)
  has an entry under BUILTINS, and every entry there is a real one; a
  builtin is marked (ext) exactly when -G leaves it out, and (bare) exactly
  when its name alone, without arguments, is a call;
- the sections a manual page is expected to have are there, ENVIRONMENT
  names QZPATH and TMPDIR and EXIT STATUS lists 0, 1, 2 and 63;
- every shell session shown under EXAMPLES gives the output shown, run
  as check_sessions.py runs the sessions of the README.

Exits 0 when all is well, 1 with a list of the problems otherwise.
"""
import argparse
import re
import subprocess
import sys
import tempfile

from check_sessions import run_session

COMPAT_SUBSECTION = "Options kept for compatibility"

# Escapes the page uses; anything else would go unchecked, so it is an error.
ESCAPES = [("\\(ga", "`"), ("\\(aq", "'"), ("\\(dq", '"'), ("\\-", "-"),
           ("\\e", "\\"), ("\\&", ""), ("\\fB", ""), ("\\fI", ""),
           ("\\fR", ""), ("\\fP", "")]


def unroff(text):
    """Plain text of one line of the page."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\":
            for esc, plain in ESCAPES:
                if text.startswith(esc, i):
                    out.append(plain)
                    i += len(esc)
                    break
            else:
                raise ValueError(f"unexpected escape in {text!r}")
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def macro_text(line):
    """Text of a line, with a font macro (.B, .BR, ...) turned into text."""
    m = re.match(r"\.(B|I|BR|RB|BI|IB|IR|RI)\s+(.*)$", line)
    if not m:
        return unroff(line)
    args = re.findall(r'"[^"]*"|\S+', m.group(2))
    args = [a[1:-1] if a.startswith('"') else a for a in args]
    if len(m.group(1)) == 1:
        return unroff(" ".join(args))
    return unroff("".join(args))


class Page:
    """The page split into sections and subsections of lines."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().splitlines()
        self.th = None
        self.sections = {}     # name -> list of lines
        self.subsections = {}  # (section, name) -> list of lines
        sec = sub = None
        for line in self.lines:
            if line.startswith('.\\"'):
                continue
            if line.startswith(".TH "):
                self.th = re.findall(r'"[^"]*"|\S+', line[4:])
                continue
            m = re.match(r'\.(SH|SS)\s+"?([^"]*)"?\s*$', line)
            if m and m.group(1) == "SH":
                sec, sub = m.group(2), None
                self.sections[sec] = []
                continue
            if m:
                sub = m.group(2)
                self.subsections[(sec, sub)] = []
                self.sections[sec].append(line)
                continue
            if sec is not None:
                self.sections[sec].append(line)
                if sub is not None:
                    self.subsections[(sec, sub)].append(line)

    @staticmethod
    def tags(lines):
        """The tag line of every .TP entry, as plain text."""
        return [macro_text(lines[i + 1]) for i, line in enumerate(lines)
                if line == ".TP" and i + 1 < len(lines)]


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True,
                          errors="replace", **kw)


def help_options(help_text):
    """Option forms of --help: '-D', '--define=NAME[=VALUE]', ..."""
    forms = []
    for line in help_text.splitlines():
        m = re.match(r"^ {2,}(-.*?)(?: {2,}|$)", line)
        if m:
            forms += [f.strip() for f in m.group(1).split(",")]
    return forms


def help_flags(help_text):
    after = help_text.split("FLAGS is any of:", 1)[1]
    return re.findall(r"^  (\w)   ", after, re.M)


def option_names(forms):
    """'--define=NAME[=VALUE]' -> '--define'; '-B TEXT' -> '-B'."""
    return [re.split(r"[=\[ ]", f, 1)[0] for f in forms]


def check_version(page, qz, problems):
    version = run([qz, "--version"]).stdout.splitlines()[0].split()[-1]
    if not page.th or len(page.th) < 4:
        problems.append("the .TH line lacks the version field")
    elif page.th[3].strip('"') != f"qz {version}":
        problems.append(f".TH says {page.th[3]}, qz --version says {version}")


def check_options(page, qz, problems):
    helped = run([qz, "--help"]).stdout
    wanted = help_options(helped)
    if len(wanted) < 20:
        problems.append(f"--help shows only {len(wanted)} option forms")
    main_forms, compat_forms = [], []
    for (sec, sub), lines in page.subsections.items():
        if sec != "OPTIONS":
            continue
        # The flag letters listed after -d are tags too; options start with -.
        forms = [f.strip() for tag in page.tags(lines) if tag.startswith("-")
                 for f in tag.split(",")]
        (compat_forms if sub == COMPAT_SUBSECTION else main_forms).extend(forms)
    for form in sorted(set(wanted) - set(main_forms)):
        problems.append(f"--help shows {form}, the manual does not")
    for form in sorted(set(main_forms) - set(wanted)):
        problems.append(f"the manual shows {form}, --help does not")
    if len(main_forms) != len(set(main_forms)):
        problems.append("an option is described twice under OPTIONS")
    if not compat_forms:
        problems.append(f"no subsection {COMPAT_SUBSECTION!r} under OPTIONS")
    helped_names = set(option_names(wanted))
    with tempfile.TemporaryDirectory() as work:
        for form, name in zip(compat_forms, option_names(compat_forms)):
            if name in helped_names:
                problems.append(f"{form} is in --help, not a compatibility option")
                continue
            argv = [qz, name] if name == form else (
                [qz, name + "=x"] if name.startswith("--") else [qz, name, "x"])
            res = run(argv, cwd=work, input="")
            if re.search(r"unrecognized option|invalid option", res.stderr):
                problems.append(f"qz does not know {form}: {res.stderr.strip()}")
    man_flags = [t for t in page.tags(page.sections.get("OPTIONS", []))
                 if re.fullmatch(r"\w", t)]
    if sorted(man_flags) != sorted(help_flags(helped)):
        problems.append(f"debug flags: manual {sorted(man_flags)}, "
                        f"--help {sorted(help_flags(helped))}")


def defined_names(qz, *options):
    res = run([qz, *options], input="dumpdef\n")
    return {line.split(":\t", 1)[0] for line in res.stderr.splitlines()
            if ":\t" in line}


def called_bare(qz, name):
    """Whether the word alone, without arguments, is a call."""
    return run([qz], input=name + "\n").stdout != name + "\n"


def check_builtins(page, qz, problems):
    normal = defined_names(qz)
    traditional = defined_names(qz, "-G")
    names = normal | traditional
    if len(names) < 45:
        problems.append(f"dumpdef listed only {len(names)} names")
    builtins = set(run([qz], input="dumpdef\n").stderr.split())
    entries = []
    for tag in page.tags(page.sections.get("BUILTINS", [])):
        m = re.match(r"(\w+)(?:\s|\(|\[|$)", tag)
        if not m:
            problems.append(f"BUILTINS entry that names no macro: {tag!r}")
            continue
        name = m.group(1)
        entries.append(name)
        if f"<{name}>" not in builtins:
            continue  # a predefined macro: plain text, described as such
        marks = re.search(r"\(([a-z, ]+)\)\s*$", tag)
        marks = set(marks.group(1).split(", ")) if marks else set()
        if ("ext" in marks) != (name not in traditional):
            problems.append(f"{name}: marked (ext) wrongly")
        if ("bare" in marks) != called_bare(qz, name):
            problems.append(f"{name}: marked (bare) wrongly")
    for name in sorted(names - set(entries)):
        problems.append(f"no entry under BUILTINS for {name}")
    for name in sorted(set(entries) - names):
        problems.append(f"BUILTINS describes {name}, which qz does not define")
    if len(entries) != len(set(entries)):
        problems.append("a builtin is described twice under BUILTINS")


def check_sections(page, problems):
    for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE LANGUAGE",
                 "BUILTINS", "ENVIRONMENT", "EXIT STATUS", "FILES",
                 "EXAMPLES"):
        if name not in page.sections:
            problems.append(f"section {name} is missing")
    for sub in ("Quoting", "Comments", "Words and macro calls",
                "References to the arguments"):
        if ("THE LANGUAGE", sub) not in page.subsections:
            problems.append(f"THE LANGUAGE lacks the subsection {sub!r}")
    env = page.tags(page.sections.get("ENVIRONMENT", []))
    for var in ("QZPATH", "TMPDIR"):
        if var not in env:
            problems.append(f"ENVIRONMENT has no entry for {var}")
    status = page.tags(page.sections.get("EXIT STATUS", []))
    for code in ("0", "1", "2", "63"):
        if code not in status:
            problems.append(f"EXIT STATUS has no entry for {code}")


def sessions(lines):
    """The .EX ... .EE blocks of EXAMPLES, as lists of plain lines."""
    blocks, block = [], None
    for line in lines:
        if line == ".EX":
            block = []
        elif line == ".EE":
            blocks.append(block)
            block = None
        elif block is not None:
            block.append(unroff(line))
    return blocks


def check_examples(page, qz, root, problems):
    blocks = sessions(page.sections.get("EXAMPLES", []))
    if len(blocks) < 4:
        problems.append(f"EXAMPLES shows only {len(blocks)} sessions")
    for number, block in enumerate(blocks, 1):
        for p in run_session(block, qz, root):
            problems.append(f"EXAMPLES, session {number}: {p}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("--man", required=True)
    ap.add_argument("--root", required=True, help="the source tree")
    opts = ap.parse_args()
    problems = []
    try:
        page = Page(opts.man)
        check_version(page, opts.qz, problems)
        check_options(page, opts.qz, problems)
        check_builtins(page, opts.qz, problems)
        check_sections(page, problems)
        check_examples(page, opts.qz, opts.root, problems)
    except ValueError as e:
        problems.append(str(e))
    for p in problems:
        print(f"{opts.man}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
