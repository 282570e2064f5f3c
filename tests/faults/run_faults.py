#!/usr/bin/env python3
"""Runs qz with chosen library calls made to fail (faultshim, LD_PRELOAD).

Case files use the format of tests/run_cases.py (=== name, args:, status:,
--- file NAME, --- stdout, --- stderr, modifiers noeol/esc/re) with these
additions:

    fault: CALL@TARGET#N:ERRNO   the fault to inject (see faultshim.c)
    leaves: REGEX                files that may remain in tmp/ afterwards
                                 (by default tmp/ must end up empty)
    --- after                    shell script run in the case directory
                                 afterwards; it must exit 0 (to inspect the
                                 files qz wrote or left alone)
    sweep: CALL@TARGET           instead of one fault: count the matching
                                 calls in a clean run, then make each of
                                 them fail in turn ("#N!" for malloc, "#N"
                                 sticky for the others; at most 100 of them,
                                 spread evenly) and check the invariants
                                 below; stdout/stderr/status then describe
                                 the clean run

Every fault case must really reach its fault (the shim's log says so) and
must leave no temporary file behind. In a sweep of writes, every run must
end with a non-zero status and a diagnostic. In a sweep of allocations,
every run must end with status 0 and exactly the clean run's output (or a
new warning, for failures that are warnings by design), or with a non-zero
status and a diagnostic. A failure is never reported as success, and never
a crash.

Usage: run_faults.py --qz QZ --shim SHIM FILE...  (the files: tests/faults/cases/*.t)
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

PASSED_THROUGH = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


class Case:
    def __init__(self, name, origin):
        self.name = name
        self.origin = origin
        self.args = []
        self.fault = None
        self.sweep = None
        self.leaves = None
        self.status = 0
        self.files = []
        self.stdin = b""
        self.stdout = None
        self.stderr = (b"", False)
        self.after = None


def decode(lines, mods):
    text = "".join(lines)
    if "noeol" in mods and text.endswith("\n"):
        text = text[:-1]
    data = text.encode("utf-8", "surrogateescape")
    if "esc" in mods:
        data = data.decode("latin-1").encode("latin-1").decode(
            "unicode_escape").encode("latin-1")
    return data


def parse(path):
    cases, case, section, body = [], None, None, []

    def close(trim=False):
        nonlocal section, body
        if section is None:
            return
        if trim:
            while body and body[-1].strip("\r\n") == "":
                body.pop()
        kind, arg, mods = section
        data = decode(body, mods)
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

    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.readlines()
    for lineno, line in enumerate(lines, 1):
        if line.startswith("=== "):
            close(trim=True)
            case = Case(line[4:].strip(), f"{path}:{lineno}")
            cases.append(case)
        elif case is None:
            continue
        elif line.startswith("--- "):
            close()
            words = line[4:].split()
            if words[0] == "end":
                continue
            if words[0] == "file":
                section = ("file", words[1], set(words[2:]))
            else:
                section = (words[0], None, set(words[1:]))
        elif section is not None:
            body.append(line)
        elif line.strip() and not line.strip().startswith("#"):
            key, _, value = line.strip().partition(":")
            value = value.strip()
            if key == "args":
                case.args = shlex.split(value)
            elif key == "fault":
                case.fault = value
            elif key == "sweep":
                case.sweep = value
            elif key == "leaves":
                case.leaves = value
            elif key == "status":
                case.status = int(value)
            else:
                sys.exit(f"{path}:{lineno}: unknown header {key!r}")
    close(trim=True)
    if not cases:
        sys.exit(f"{path}: no case found")
    return cases


class Run:
    def __init__(self, status, stdout, stderr, log, leftovers):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.log = log
        self.leftovers = leftovers
        self.after = None  # what the after script said when it failed


MAX_SWEEP = 100
injected_runs = 0
calls_failed = set()


def run_qz(case, qz, shim, fault, timeout=60):
    work = tempfile.mkdtemp(prefix="qzf-")
    try:
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)
        for name, data in case.files:
            target = os.path.join(work, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
        log = os.path.join(work, ".fault.log")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LC_ALL": "C",
            "HOME": work,
            "TMPDIR": tmp,
            "LD_PRELOAD": shim,
            "QZ_FAULT": fault,
            "QZ_FAULT_LOG": log,
        }
        for name in PASSED_THROUGH:
            if name in os.environ:
                env[name] = os.environ[name]
        # The shim comes before the sanitizer runtime in the library list.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + \
            ":verify_asan_link_order=0"
        proc = subprocess.run(["qz"] + case.args, executable=qz, cwd=work,
                              env=env, input=case.stdin,
                              capture_output=True, timeout=timeout)
        try:
            with open(log) as f:
                log_text = f.read()
        except FileNotFoundError:
            log_text = ""
        if "\nfault " in "\n" + log_text:
            global injected_runs
            injected_runs += 1
            calls_failed.add(fault.split("@")[0].split("#")[0].split(":")[0])
        leftovers = []
        for dirpath, dirnames, filenames in os.walk(tmp):
            for n in dirnames + filenames:
                leftovers.append(os.path.relpath(os.path.join(dirpath, n), tmp))
        run = Run(proc.returncode, proc.stdout, proc.stderr, log_text,
                  sorted(leftovers))
        if case.after is not None:
            after = subprocess.run(["sh", "-c", case.after], cwd=work,
                                   capture_output=True, timeout=timeout)
            if after.returncode != 0:
                run.after = show(after.stdout + after.stderr)
        return run
    finally:
        shutil.rmtree(work, ignore_errors=True)


def show(data):
    return data.decode("utf-8", "backslashreplace")


def same(expected, actual):
    pattern, is_re = expected
    if is_re:
        return re.fullmatch(pattern, actual, re.S) is not None
    return pattern == actual


def check_leftovers(case, run):
    if not run.leftovers:
        return []
    if case.leaves and all(re.fullmatch(case.leaves, p)
                           for p in run.leftovers):
        return []
    return [f"temporary files left behind: {run.leftovers}"]


def check_one(case, qz, shim):
    run = run_qz(case, qz, shim, case.fault)
    problems = []
    if "\nfault " not in "\n" + run.log:
        problems.append(f"the fault {case.fault} was never reached")
    if run.status != case.status:
        problems.append(f"exit status: expected {case.status}, got {run.status}")
    if case.stdout is not None and not same(case.stdout, run.stdout):
        problems.append("stdout:\n" + show(run.stdout))
    if not same(case.stderr, run.stderr):
        problems.append("stderr: expected\n" + show(case.stderr[0]) +
                        "got\n" + show(run.stderr))
    if run.after is not None:
        problems.append("the after script failed:\n" + run.after)
    return problems + check_leftovers(case, run)


def check_sweep(case, qz, shim):
    clean = run_qz(case, qz, shim, case.sweep + "#0")
    problems = []
    if clean.status != case.status:
        problems.append(f"clean run: exit status {clean.status}")
    if case.stdout is not None and not same(case.stdout, clean.stdout):
        problems.append("clean run: stdout:\n" + show(clean.stdout))
    if not same(case.stderr, clean.stderr):
        problems.append("clean run: stderr:\n" + show(clean.stderr))
    m = re.search(r"^total \S+ (\d+)$", clean.log, re.M)
    total = int(m.group(1)) if m else 0
    if total == 0:
        problems.append(f"no call matches {case.sweep}")
    # A failed write loses data: it must always fail the run. A failed
    # allocation may be one that qz handles as a warning.
    memory = case.sweep.split("@")[0] == "malloc"
    once = "!" if memory else ""
    # Every call when there are few; otherwise the first and last ones and
    # an even spread between, MAX_SWEEP runs in all.
    points = list(range(1, total + 1))
    if total > MAX_SWEEP:
        step = (total - 20) / (MAX_SWEEP - 20)
        points = sorted(set(list(range(1, 11)) +
                            [int(10 + i * step) for i in range(MAX_SWEEP - 20)]
                            + list(range(total - 9, total + 1))))
    for n in points:
        run = run_qz(case, qz, shim, f"{case.sweep}#{n}{once}")
        where = f"{case.sweep} failing at call {n} of {total}"
        if run.status < 0:
            problems.append(f"{where}: killed by signal {-run.status}")
        elif run.status == 0 and not memory:
            problems.append(f"{where}: status 0, as if all was written")
        elif run.status == 0:
            # Some failures are warnings by design (a command whose output
            # cannot be read, say): then a new diagnostic must say so.
            said = set(re.findall(rb"^qz:.*$", run.stderr, re.M)) - \
                set(re.findall(rb"^qz:.*$", clean.stderr, re.M))
            if (run.stdout != clean.stdout or run.stderr != clean.stderr) \
                    and not said:
                problems.append(f"{where}: status 0 but the output differs:\n"
                                + show(run.stderr))
        elif run.status == 2:
            # An internal error: a diagnostic too must come out without
            # memory, as "memory exhausted" does.
            problems.append(f"{where}: status 2:\n" + show(run.stderr))
        elif not re.search(rb"^qz:", run.stderr, re.M):
            problems.append(f"{where}: status {run.status} without a "
                            "diagnostic")
        for p in check_leftovers(case, run):
            problems.append(f"{where}: {p}")
        if len(problems) > 5:
            break
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("--shim", required=True)
    ap.add_argument("--only")
    ap.add_argument("-v", "--verbose", action="store_true")
    ap.add_argument("files", nargs="+")
    opts = ap.parse_args()
    qz = os.path.abspath(opts.qz)
    shim = os.path.abspath(opts.shim)
    failed = total = 0
    for path in opts.files:
        for case in parse(path):
            if opts.only and opts.only not in case.name:
                continue
            total += 1
            if case.sweep:
                problems = check_sweep(case, qz, shim)
            else:
                problems = check_one(case, qz, shim)
            if problems:
                failed += 1
                print(f"FAIL {case.name} ({case.origin})")
                for p in problems:
                    print("  " + p.rstrip("\n").replace("\n", "\n  "))
            elif opts.verbose:
                print(f"ok   {case.name}")
    if opts.verbose:
        print(f"faults injected in {injected_runs} runs; calls made to fail: "
              + ", ".join(sorted(calls_failed)))
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
