#!/usr/bin/env python3
"""Tests the bash completion script by calling its function in bash.

    check_completion.py --qz BUILD/qz --script completion/qz.bash

Each case is a command line typed up to the cursor. It is split into
words as readline splits it (at blanks, and at "=" unless the case says
that "=" is not a word break), the script is sourced in a fresh bash, the
completion function runs with COMP_WORDS and COMP_CWORD set, and the
completions it leaves in COMPREPLY must be exactly the expected ones. The
options and debug flags expected are read from `qz --help`, the file
names from a scratch directory that the cases run in.

Exits 0 when all is well, 1 with a list of the problems, 77 (skipped)
where there is no bash.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Files of the scratch directory; "lib" is a directory.
FILES = ["alpha.qz", "beta.qzf", "--odd.qz", "with space.qz"]
DIRS = ["lib"]

DRIVER = r'''
exec 3>&2 # for compopt: the script silences its standard error
source "$1" || exit 3
shift
complete -p qz >&2 || exit 4
compopt() { printf 'compopt %s\n' "$*" >&3; }
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=(stale)
_qz qz "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
for word in "${COMPREPLY[@]}"; do printf '%s\0' "$word"; done
'''


def help_interface(qz):
    """Options and debug flags that `qz --help` shows.

    Returns (short letters, {long name: "none", "required" or "optional"},
    flag letters)."""
    text = subprocess.run([qz, "--help"], capture_output=True,
                          text=True).stdout
    shorts, longs, flags = [], {}, []
    in_flags = False
    for line in text.splitlines():
        if line.startswith("FLAGS is any of"):
            in_flags = True
            continue
        if in_flags:
            m = re.match(r"  (\w)   \S", line)
            if m:
                flags.append(m.group(1))
            elif not line.strip():
                in_flags = False
            continue
        m = re.match(r"\s+(-\S.*?)(?:\s{2,}|$)", line)
        if not m:
            continue
        for form in m.group(1).split(", "):
            if re.fullmatch(r"-\w", form):
                shorts.append(form[1])
                continue
            lm = re.fullmatch(r"--([\w-]+)(\[?=)?.*", form)
            if lm:
                longs[lm.group(1)] = {None: "none", "=": "required",
                                      "[=": "optional"}[lm.group(2)]
    return shorts, longs, flags


def split_line(line, equals_breaks):
    """The words readline hands to the completion function."""
    words = line.split(" ")
    if not equals_breaks:
        return words
    out = []
    for word in words:
        parts = word.split("=")
        out.append(parts[0])
        for part in parts[1:]:
            out += ["=", part] if part else ["="]
    return out


def cases(shorts, longs, flags):
    """(line, expected completions, compopt options expected, "=" breaks)."""
    every = sorted(FILES + DIRS + [".hidden"])
    long_forms = {"--" + n + ("=" if kind == "required" else "")
                  for n, kind in longs.items()}
    options = {"-" + s for s in shorts} | long_forms

    def more_flags(typed, before):
        return {before + typed} | {before + typed + f for f in flags
                                   if f not in typed}

    return [
        ("qz -", options, set(), True),
        ("qz --", long_forms, set(), True),
        ("qz --fr", {"--freeze-state="}, {"-o nospace"}, True),
        ("qz --tr", {"--traditional", "--trace="}, set(), True),
        ("qz --de", {f for f in long_forms if f.startswith("--de")}, set(),
         True),
        ("qz -Q", {"-Q"}, set(), True),
        ("qz -sQ", {"-sQ"}, set(), True),
        # Operands and file arguments.
        ("qz ", set(every), {"-o filenames"}, True),
        ("qz al", {"alpha.qz"}, {"-o filenames"}, True),
        ("qz -F ", set(every), {"-o filenames"}, True),
        ("qz -R be", {"beta.qzf"}, {"-o filenames"}, True),
        ("qz --rel be", {"beta.qzf"}, {"-o filenames"}, True),
        ("qz --reload-state=be", {"beta.qzf"}, {"-o filenames"}, True),
        ("qz --reload-state=be", {"--reload-state=beta.qzf"}, set(), False),
        ("qz --debugfile=", set(every), {"-o filenames"}, True),
        ("qz --depfile=al", {"alpha.qz"}, {"-o filenames"}, True),
        ("qz -o w", {"with space.qz"}, {"-o filenames"}, True),
        ("qz -Fb", {"-Fbeta.qzf"}, set(), True),
        ("qz -sF be", {"beta.qzf"}, {"-o filenames"}, True),
        ("qz -I ", set(DIRS), {"-o filenames"}, True),
        ("qz --include=", set(DIRS), {"-o filenames"}, True),
        ("qz -Il", {"-Ilib"}, set(), True),
        # -D takes "-I" as the name to define, so a file operand follows.
        ("qz -D -I al", {"alpha.qz"}, {"-o filenames"}, True),
        ("qz -- -", {"--odd.qz"}, {"-o filenames"}, True),
        ("qz a.qz -- --", {"--odd.qz"}, {"-o filenames"}, True),
        # Debug flags: attached to -d, or after --debug=; a separate word
        # after -d or --debug is an operand.
        ("qz -d", more_flags("", "-d"), set(), True),
        ("qz -dae", more_flags("ae", "-d"), set(), True),
        ("qz -dV", {"-dV"}, set(), True),
        ("qz -dz", set(), set(), True),
        ("qz --debug=q", more_flags("q", ""), set(), True),
        ("qz --debug=q", more_flags("q", "--debug="), set(), False),
        ("qz -d be", {"beta.qzf"}, {"-o filenames"}, True),
        ("qz --debug be", {"beta.qzf"}, {"-o filenames"}, True),
        # Names and numbers: nothing to offer.
        ("qz -D ", set(), set(), True),
        ("qz --define=", set(), set(), True),
        ("qz -t al", set(), set(), True),
        ("qz -H ", set(), set(), True),
        ("qz -L5 al", {"alpha.qz"}, {"-o filenames"}, True),
        ("qz --de=al", set(), set(), True),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("--script", required=True)
    opts = ap.parse_args()
    bash = shutil.which("bash")
    if bash is None:
        print("no bash: the completion test is skipped")
        return 77
    script = os.path.abspath(opts.script)
    shorts, longs, flags = help_interface(opts.qz)
    problems = []
    if len(shorts) < 10 or len(longs) < 20 or len(flags) < 10:
        problems.append(f"--help shows only {len(shorts)} short and "
                        f"{len(longs)} long options and {len(flags)} flags")
    with tempfile.TemporaryDirectory() as work:
        for name in FILES + [".hidden"]:
            open(os.path.join(work, name), "w").close()
        for name in DIRS:
            os.mkdir(os.path.join(work, name))
        for line, want, want_opts, breaks in cases(shorts, longs, flags):
            words = split_line(line, breaks)
            env = dict(os.environ, LC_ALL="C")
            if not breaks:
                env["COMP_WORDBREAKS"] = " \t\n\"'><;|&("
            res = subprocess.run([bash, "--norc", "--noprofile", "-c", DRIVER,
                                  "check", script] + words, cwd=work,
                                 capture_output=True, env=env)
            label = f"{line!r}" + ("" if breaks else " (\"=\" not a break)")
            err = res.stderr.decode(errors="replace")
            if res.returncode != 0:
                problems.append(f"{label}: bash exited {res.returncode}: "
                                f"{err.strip()}")
                continue
            got = res.stdout.decode(errors="replace").split("\0")[:-1]
            if len(got) != len(set(got)):
                problems.append(f"{label}: a completion is offered twice: "
                                f"{sorted(got)}")
            if set(got) != want:
                problems.append(f"{label}: completions {sorted(got)}, "
                                f"expected {sorted(want)}")
            got_opts = set(re.findall(r"^compopt (.*)$", err, re.M))
            if got_opts != want_opts:
                problems.append(f"{label}: compopt {sorted(got_opts)}, "
                                f"expected {sorted(want_opts)}")
            if "complete -F _qz qz" not in err:
                problems.append(f"{label}: the script does not register _qz "
                                "for qz")
            other = [l for l in err.splitlines()
                     if not l.startswith(("compopt ", "complete "))]
            if other:
                problems.append(f"{label}: messages from bash: {other}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
