#!/usr/bin/env python3
"""Runs qz end-to-end cases written as data.

A case file holds any number of cases:

    === name of the case
    args: -D x=1 in.txt        argv after argv[0] ("qz"), split like a shell
    sh: printf a | qz -        or: a shell command line, qz found on PATH
    env: NAME=VALUE            extra environment (repeatable)
    status: 1                  expected exit status (default 0); -N for signal N
    --- file in.txt            a file created in the case directory
    --- stdin
    --- stdout
    --- stderr
    --- after                  shell script run in the case directory afterwards;
                               it must exit 0 (use it to inspect files)

A section's text runs up to the next line starting with "--- " or "=== ";
blank lines just before a "=== " line or the end of the file separate cases
and are not part of the text. To keep trailing blank lines, end the section
with a "--- end" line.
Modifiers after a section name: "noeol" drops the final newline, "esc"
decodes backslash escapes (\\n, \\t, \\xHH, \\\\), "re" (stdout/stderr only)
makes the text a regular expression that must match the whole output.
Absent stdout/stderr sections expect empty output. Each case runs in a fresh
temporary directory with TMPDIR pointing at its "tmp" subdirectory.

The environment of qz is minimal (PATH, LC_ALL=C, HOME, TMPDIR, plus "env:"
lines); sanitizer settings (ASAN_OPTIONS and the like) are passed through.
With --files-from DIR, the files and subdirectories of DIR (except
example.t) are copied into every case directory first.
"""
import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# Sanitizer runtimes read these; a sanitized build must see them in every case.
PASSED_THROUGH = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                  "MSAN_OPTIONS", "TSAN_OPTIONS")


class Case:
    def __init__(self, name, origin):
        self.name = name
        self.origin = origin
        self.args = None
        self.sh = None
        self.env = {}
        self.status = 0
        self.files = []  # (name, bytes)
        self.stdin = None
        self.stdout = (b"", False)
        self.stderr = (b"", False)
        self.after = None


def decode_text(lines, mods):
    text = "".join(lines)
    if "noeol" in mods and text.endswith("\n"):
        text = text[:-1]
    data = text.encode("utf-8", "surrogateescape")
    if "esc" in mods:
        data = data.decode("latin-1").encode("latin-1").decode(
            "unicode_escape").encode("latin-1")
    return data


def parse(path):
    cases = []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.readlines()
    case = None
    section = None
    body = []

    def close_section(trim=False):
        nonlocal section, body
        if section is None:
            return
        if trim:
            while body and body[-1].strip("\r\n") == "":
                body.pop()
        kind, arg, mods = section
        data = decode_text(body, mods)
        if kind == "file":
            case.files.append((arg, data))
        elif kind == "stdin":
            case.stdin = data
        elif kind in ("stdout", "stderr"):
            setattr(case, kind, (data, "re" in mods))
        elif kind == "after":
            case.after = data.decode("latin-1")
        else:
            sys.exit(f"{path}: unknown section {kind!r} in {case.name}")
        section, body = None, []

    for lineno, line in enumerate(lines, 1):
        if line.startswith("=== "):
            close_section(trim=True)
            case = Case(line[4:].strip(), f"{path}:{lineno}")
            cases.append(case)
            continue
        if case is None:
            continue  # commentary before the first case
        if line.startswith("--- "):
            close_section()
            words = line[4:].split()
            kind = words[0]
            if kind == "end":
                continue
            arg = None
            if kind == "file":
                arg = words[1]
                mods = set(words[2:])
            else:
                mods = set(words[1:])
            section = (kind, arg, mods)
            continue
        if section is not None:
            body.append(line)
            continue
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        key, _, value = stripped.partition(":")
        value = value.strip()
        if key == "args":
            case.args = shlex.split(value)
        elif key == "sh":
            case.sh = value
        elif key == "env":
            k, _, v = value.partition("=")
            case.env[k] = v
        elif key == "status":
            case.status = int(value)
        else:
            sys.exit(f"{path}:{lineno}: unknown header {key!r}")
    close_section(trim=True)
    for case in cases:
        if case.args is not None and case.sh is not None:
            sys.exit(f"{case.origin}: a case takes args: or sh:, not both")
    if not cases:
        sys.exit(f"{path}: no case found (a case starts with a line '=== name')")
    return cases


def show(data):
    return data.decode("utf-8", "backslashreplace").splitlines(keepends=True)


def compare(label, expected, actual):
    pattern, is_re = expected
    if is_re:
        if re.fullmatch(pattern, actual, re.S):
            return []
        return [f"--- {label} does not match the pattern\n", "pattern:\n"] + \
            show(pattern) + ["\nactual:\n"] + show(actual) + ["\n"]
    if pattern == actual:
        return []
    diff = difflib.unified_diff(show(pattern), show(actual),
                                f"expected {label}", f"actual {label}")
    return [d if d.endswith("\n") else d + "\\ no newline\n" for d in diff]


def run_case(case, qz, files_from, timeout):
    report = []
    work = tempfile.mkdtemp(prefix="qz-case-")
    try:
        bindir = os.path.join(work, ".bin")
        os.mkdir(bindir)
        os.symlink(qz, os.path.join(bindir, "qz"))
        os.mkdir(os.path.join(work, "tmp"))
        if files_from:
            for entry in os.listdir(files_from):
                src = os.path.join(files_from, entry)
                if entry == "example.t":
                    continue
                if os.path.isdir(src):
                    shutil.copytree(src, os.path.join(work, entry))
                elif os.path.isfile(src):
                    shutil.copy(src, work)
        for name, data in case.files:
            target = os.path.join(work, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
        env = {
            "PATH": bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "LC_ALL": "C",
            "HOME": work,
            "TMPDIR": os.path.join(work, "tmp"),
        }
        for name in PASSED_THROUGH:
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(case.env)
        if case.sh is not None:
            cmd, argv0 = ["/bin/sh", "-c", case.sh], None
        else:
            cmd, argv0 = ["qz"] + (case.args or []), qz
        try:
            proc = subprocess.run(
                cmd, executable=argv0, cwd=work, env=env,
                input=case.stdin if case.stdin is not None else b"",
                capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return [f"--- timed out after {timeout} s\n"]
        status = proc.returncode
        if status != case.status:
            report.append(f"--- exit status: expected {case.status}, got {status}\n")
        report += compare("stdout", case.stdout, proc.stdout)
        report += compare("stderr", case.stderr, proc.stderr)
        if case.after is not None:
            try:
                after = subprocess.run(["/bin/sh", "-c", case.after], cwd=work,
                                       env=env, capture_output=True,
                                       timeout=timeout)
            except subprocess.TimeoutExpired:
                return report + [f"--- after-script timed out after {timeout} s\n"]
            if after.returncode != 0:
                report.append(f"--- after-script failed ({after.returncode})\n")
                report += show(after.stdout + after.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("--files-from")
    ap.add_argument("--only", help="run only cases whose name contains this")
    ap.add_argument("--timeout", type=float, default=120,
                    help="seconds a case may run (default 120)")
    ap.add_argument("-v", "--verbose", action="store_true",
                    help="also list the cases that pass")
    ap.add_argument("files", nargs="+")
    opts = ap.parse_args()
    qz = os.path.abspath(opts.qz)
    failed = total = 0
    for path in opts.files:
        for case in parse(path):
            if opts.only and opts.only not in case.name:
                continue
            total += 1
            report = run_case(case, qz, opts.files_from, opts.timeout)
            if not report and opts.verbose:
                sys.stdout.write(f"ok   {case.name}\n")
            if report:
                failed += 1
                sys.stdout.write(f"FAIL {case.name} ({case.origin})\n")
                sys.stdout.write("".join(report))
                if not report[-1].endswith("\n"):
                    sys.stdout.write("\n")
    print(f"{total - failed}/{total} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
