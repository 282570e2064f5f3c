#!/usr/bin/env python3
"""Runs the shell sessions shown in a Markdown document and checks them.

    check_sessions.py --qz BUILD/qz --root SOURCE_DIR README.md

A session is an indented code block whose first line starts with "$ ".
Every line starting with "$ " is a command; the lines after it, up to the
next command, are what it prints (standard output and standard error
together), and it must exit with status 0. Each session starts in a fresh
copy of the source tree's examples/ directory, standing in for the root of
a clone, with the qz under test first on PATH. Two commands are handled
here instead of by the shell:

    $ cd DIR         changes the directory for the rest of the session;
    $ cat FILE       followed by the file's text: when FILE exists (one of
                     the examples' files) the text shown must be its text,
                     otherwise FILE is created with that text.

The manual page's checker runs its EXAMPLES through run_session too.
Exits 0 when every session gives what is shown, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def markdown_sessions(path):
    """(line number, lines) of every indented code block that is a session."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found, i = [], 0
    while i < len(lines):
        if not lines[i].startswith("    "):
            i += 1
            continue
        start, body = i, []
        while i < len(lines) and (lines[i].startswith("    ") or (
                not lines[i].strip() and i + 1 < len(lines) and
                lines[i + 1].startswith("    "))):
            body.append(lines[i][4:])
            i += 1
        if body[0].startswith("$ "):
            found.append((start + 1, body))
    return found


def run_session(lines, qz, root):
    """Runs one session; returns a list of problems (empty when all is well)."""
    problems = []
    work = tempfile.mkdtemp(prefix="qz-session-")
    try:
        shutil.copytree(os.path.join(root, "examples"),
                        os.path.join(work, "examples"))
        for junk in ("example.t", "__pycache__"):
            for dirpath, dirnames, filenames in os.walk(work):
                if junk in filenames:
                    os.remove(os.path.join(dirpath, junk))
        bindir = os.path.join(work, ".bin")
        os.mkdir(bindir)
        os.symlink(os.path.abspath(qz), os.path.join(bindir, "qz"))
        os.mkdir(os.path.join(work, ".tmp"))
        env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", ""),
               "LC_ALL": "C", "HOME": work,
               "TMPDIR": os.path.join(work, ".tmp")}
        for key, value in os.environ.items():
            if key.endswith("SAN_OPTIONS"):
                env[key] = value
        cwd = work
        i = 0
        while i < len(lines):
            command = lines[i]
            if not command.startswith("$ "):
                problems.append(f"{command!r} is neither a command nor "
                                "the output of one")
                break
            j = i + 1
            while j < len(lines) and not lines[j].startswith("$ "):
                j += 1
            shown = "".join(line + "\n" for line in lines[i + 1:j])
            i = j
            m = re.fullmatch(r"\$ (cd|cat) (\S+)", command)
            if m and m.group(1) == "cd":
                cwd = os.path.normpath(os.path.join(cwd, m.group(2)))
                if not os.path.isdir(cwd) or shown:
                    problems.append(f"{command}: no such directory, or "
                                    "output shown after it")
                    break
                continue
            if m:
                target = os.path.join(cwd, m.group(2))
                if os.path.exists(target):
                    with open(target, encoding="utf-8") as f:
                        real = f.read()
                    if real != shown:
                        problems.append(f"{command} shows {shown!r}, the "
                                        f"file holds {real!r}")
                else:
                    with open(target, "w", encoding="utf-8") as f:
                        f.write(shown)
                continue
            res = subprocess.run(["/bin/sh", "-c", command[2:]], cwd=cwd,
                                 env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=60)
            printed = res.stdout.decode("utf-8", "backslashreplace")
            if res.returncode != 0 or printed != shown:
                problems.append(f"{command} exited with {res.returncode} and "
                                f"printed {printed!r}; shown: {shown!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("--root", required=True, help="the source tree")
    ap.add_argument("document")
    opts = ap.parse_args()
    found = markdown_sessions(opts.document)
    if not found:
        print(f"{opts.document}: no session found")
        return 1
    failed = 0
    for lineno, lines in found:
        problems = run_session(lines, opts.qz, opts.root)
        if problems:
            failed += 1
            print(f"FAIL session at {opts.document}:{lineno}")
            for p in problems:
                print(f"  {p}")
    print(f"{len(found) - failed}/{len(found)} sessions of "
          f"{os.path.basename(opts.document)} passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
