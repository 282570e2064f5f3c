#!/usr/bin/env python3
"""Runs qz on inputs too big for the ordinary cases: texts and diversions of
more than 2 GiB and files of more than 2^31 lines.

Inputs and expected outputs are streamed, never held whole: each is a list
of pieces (BYTES, COUNT), the bytes repeated COUNT times. A case is skipped
when the machine has less memory available than it needs; when every case
is skipped the script exits 77, which CTest reports as a skipped test.
Each case runs in a fresh temporary directory (its TMPDIR too), where its
runs can leave files for the next run of the same case.

Usage: big_inputs.py --qz PATH [NAME...]   (names select cases by substring)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading

GIB = 1 << 30
BLOCK = 1 << 20


class Stream:
    """Reads a list of (bytes, count) pieces as one byte stream."""

    def __init__(self, pieces):
        self.pieces = [(unit, count) for unit, count in pieces if count > 0]
        self.index = 0
        self.offset = 0  # into the current piece, counted in bytes

    def read(self, n):
        out = []
        while n > 0 and self.index < len(self.pieces):
            unit, count = self.pieces[self.index]
            size = len(unit) * count
            take = min(n, size - self.offset)
            start = self.offset % len(unit)
            reps = (start + take + len(unit) - 1) // len(unit)
            out.append((unit * reps)[start:start + take])
            self.offset += take
            n -= take
            if self.offset == size:
                self.index += 1
                self.offset = 0
        return b"".join(out)


def length(pieces):
    return sum(len(unit) * count for unit, count in pieces)


class Run:
    def __init__(self, args, stdin=(), stdout=(), stderr="", status=0):
        self.args = args
        self.stdin = list(stdin)
        self.stdout = list(stdout)
        self.stderr = stderr  # a regular expression for the whole of it
        self.status = status


class Case:
    def __init__(self, name, need_gib, runs, before=None, after=None):
        self.name = name
        self.need_gib = need_gib
        self.runs = runs
        self.before = before  # writes input files into the case directory
        self.after = after  # check of the case directory, returns an error


def mem_available():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def feed(pipe, pieces):
    stream = Stream(pieces)
    try:
        while True:
            block = stream.read(BLOCK)
            if not block:
                break
            pipe.write(block)
    except BrokenPipeError:
        pass
    finally:
        try:
            pipe.close()
        except BrokenPipeError:
            pass


def run(qz, directory, r):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
           "TMPDIR": os.path.join(directory, "tmp")}
    os.makedirs(env["TMPDIR"], exist_ok=True)
    proc = subprocess.Popen(["qz"] + r.args, executable=qz, cwd=directory,
                            env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, bufsize=0)
    writer = threading.Thread(target=feed, args=(proc.stdin, r.stdin))
    writer.start()
    errors = []
    err_chunks = []
    reader = threading.Thread(
        target=lambda: err_chunks.append(proc.stderr.read()))
    reader.start()

    expected = Stream(r.stdout)
    total = length(r.stdout)
    seen = 0
    mismatch = None
    while True:
        got = proc.stdout.read(BLOCK)
        if not got:
            break
        if mismatch is None:
            want = expected.read(len(got))
            if got != want:
                at = next((i for i in range(min(len(got), len(want)))
                           if got[i] != want[i]), min(len(got), len(want)))
                mismatch = (f"stdout differs at byte {seen + at}: got "
                            f"{got[at:at + 40]!r}, expected "
                            f"{want[at:at + 40]!r}")
        seen += len(got)
    writer.join()
    reader.join()
    status = proc.wait()
    stderr = b"".join(err_chunks).decode("utf-8", "replace")

    if mismatch:
        errors.append(mismatch)
    elif seen != total:
        errors.append(f"stdout has {seen} bytes, expected {total}")
    if status != r.status:
        errors.append(f"status {status}, expected {r.status}")
    if not re.fullmatch(r.stderr, stderr, re.S):
        errors.append(f"stderr {stderr!r} does not match {r.stderr!r}")
    return errors


def no_temporary_files(directory):
    left = os.listdir(os.path.join(directory, "tmp"))
    return f"temporary files left: {left}" if left else None


LINES = (1 << 31) + 5  # lines before the last one
BIG = (1 << 31) + 16  # bytes of a quoted text
ONES = 1 << 31  # eval(-2147483648, 1) is a minus sign and this many 1s
EVAL = b"eval(-2147483648, 1)"
QUOTED = [(b"`", 1), (b"x", BIG), (b"'", 1)]
TOO_LONG = r"qz:stdin:2: ERROR: text of %d bytes too long for regular expressions in `%s'\n"
ROW = b"y" * 1023 + b"\n"
ROWS = (1 << 21) + 1
DIVERTED = len(ROW) * ROWS  # just over 2 GiB


REFUSED = r"qz: cannot freeze: %s holds %d bytes, more than 2147483647\n"


def absent(directory, name):
    """A refused freeze leaves no frozen file."""
    found = os.path.exists(os.path.join(directory, name))
    return f"{name} was written" if found else None


def write_file(directory, name, pieces):
    stream = Stream(pieces)
    with open(os.path.join(directory, name), "wb") as f:
        while block := stream.read(BLOCK):
            f.write(block)


CASES = [
    Case("eval in radix 1 writes 2^31 digits, to a diversion file too", 4, [
        Run(["-"], stdin=[(b"divert(1)" + EVAL + b"divert(0)start\n", 1),
                          (EVAL + b"\n", 1)],
            stdout=[(b"start\n-", 1), (b"1", ONES), (b"\n-", 1),
                    (b"1", ONES)]),
    ]),
    # The definition of t is read from t.qz, written before the runs; its
    # body is a quoted string (BIG bytes and the quotes), read in bulk
    # wherever t is used. A frozen file cannot carry it: its record lengths
    # are 32-bit.
    Case("texts of more than 2 GiB: whole, measured, refused", 10, [
        Run(["-F", "t.frz", "t.qz", "-"], stdin=[(b"len(t) t\n", 1)],
            stdout=[(b"%d " % BIG, 1), (b"x", BIG), (b"\n", 1)],
            status=1, stderr=REFUSED % ("the definition of `t'", BIG + 2)),
        Run(["t.qz", "-"],
            stdin=[(b"substr(t, 2147483647) index(t`'y, y)\nregexp(t, x)\n",
                    1)],
            stdout=[(b"x" * (BIG - 2147483647) + b" %d\n" % BIG, 1)],
            status=1, stderr=TOO_LONG % (BIG, "regexp")),
        Run(["t.qz", "-"], stdin=[(b"format(`%s', t)\n", 1)],
            status=1,
            stderr=r"qz:stdin:1: ERROR: formatted text longer than 2147483647 "
                   r"bytes\n"),
    ], before=lambda d: write_file(
        d, "t.qz", [(b"define(`t', `", 1)] + QUOTED + [(b"')", 1)]),
       after=lambda d: absent(d, "t.frz")),
    Case("the line counter goes past 2^31", 1, [
        Run(["-dl", "-tfoo", "-"],
            stdin=[(b"define(`foo')", 1), (b"\n", LINES - 1),
                   (b"__line__ foo index(`a')\n", 1)],
            stdout=[(b"\n", LINES - 1), (b"%d  0\n" % LINES, 1)],
            stderr=(r"qztrace:%d: -1- foo\n"
                    r"qz:stdin:%d: Warning: too few arguments to builtin "
                    r"`index'\n") % (LINES, LINES)),
    ]),
    Case("a diversion of more than 2 GiB is refused by -F", 1, [
        Run(["-F", "state.frz", "-"],
            stdin=[(b"divert(1)", 1), (ROW, ROWS)],
            status=1, stderr=REFUSED % ("diversion 1", DIVERTED)),
    ], after=lambda d: absent(d, "state.frz")),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qz", required=True)
    parser.add_argument("names", nargs="*")
    opts = parser.parse_args()
    qz = os.path.abspath(opts.qz)

    ran = failed = 0
    for case in CASES:
        if opts.names and not any(n in case.name for n in opts.names):
            continue
        available = mem_available()
        if available < case.need_gib * GIB:
            print(f"SKIP {case.name}: needs {case.need_gib} GiB, "
                  f"{available / GIB:.1f} GiB available")
            continue
        ran += 1
        with tempfile.TemporaryDirectory(prefix="qz-big-") as directory:
            errors = []
            if case.before is not None:
                case.before(directory)
            for r in case.runs:
                errors += run(qz, directory, r)
                if errors:
                    break
            if not errors:
                error = no_temporary_files(directory)
                if error is None and case.after is not None:
                    error = case.after(directory)
                if error:
                    errors.append(error)
        if errors:
            failed += 1
            print(f"FAIL {case.name}")
            for e in errors:
                print(f"  {e}")
        else:
            print(f"ok   {case.name}")
        sys.stdout.flush()
    if ran == 0:
        print("every case skipped")
        return 77
    print(f"{ran - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
