#!/usr/bin/env python3
"""Runs the examples of a Markdown document through qz and checks the output.

An example is an indented code block (the input), a line "prints", and a
second indented code block (the exact standard output). Each example runs as
"qz example.qz" in a fresh temporary directory and must exit 0 with nothing
on standard error. A comment line

    <!-- file NAME: TEXT -->

anywhere in the document creates the file NAME holding TEXT and a newline in
the directory of every example (for examples that include other files).
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

FILE_COMMENT = re.compile(r"^<!-- file (\S+): (.*) -->$")


def blocks(lines):
    """Yields ("code", text, lineno) and ("line", text, lineno) items."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("    "):
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or
                                      (lines[i].strip() == "" and
                                       i + 1 < len(lines) and
                                       lines[i + 1].startswith("    "))):
                body.append(lines[i][4:] if lines[i].strip() else "\n")
                i += 1
            yield ("code", "".join(body), start + 1)
            continue
        if line.strip():
            yield ("line", line.strip(), i + 1)
        i += 1


def examples(path):
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    files = []
    for line in lines:
        m = FILE_COMMENT.match(line.strip())
        if m:
            files.append((m.group(1), m.group(2) + "\n"))
    items = list(blocks(lines))
    found = []
    for k in range(len(items) - 2):
        a, b, c = items[k:k + 3]
        if a[0] == "code" and b == ("line", "prints", b[2]) and c[0] == "code":
            found.append((a[2], a[1], c[1]))
    return files, found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("document")
    opts = ap.parse_args()
    qz = os.path.abspath(opts.qz)
    files, found = examples(opts.document)
    if not found:
        sys.exit(f"{opts.document}: no example found")
    failed = 0
    for lineno, source, expected in found:
        work = tempfile.mkdtemp(prefix="qz-doc-")
        try:
            for name, text in files:
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
            with open(os.path.join(work, "example.qz"), "w") as f:
                f.write(source)
            proc = subprocess.run(
                [qz, "example.qz"], cwd=work, capture_output=True,
                stdin=subprocess.DEVNULL, timeout=60,
                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                     "LC_ALL": "C", "HOME": work,
                     "TMPDIR": work})
        finally:
            shutil.rmtree(work, ignore_errors=True)
        actual = proc.stdout.decode("utf-8", "backslashreplace")
        problems = []
        if proc.returncode != 0:
            problems.append(f"exit status {proc.returncode}\n")
        if proc.stderr:
            problems.append("stderr: " +
                            proc.stderr.decode("utf-8", "backslashreplace"))
        if actual != expected:
            problems += difflib.unified_diff(
                expected.splitlines(keepends=True),
                actual.splitlines(keepends=True), "documented", "actual")
        if problems:
            failed += 1
            print(f"FAIL example at {opts.document}:{lineno}")
            sys.stdout.write("".join(p if p.endswith("\n") else p + "\n"
                                     for p in problems))
    print(f"{len(found) - failed}/{len(found)} examples of "
          f"{os.path.basename(opts.document)} passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
