#!/usr/bin/env python3
"""Builds a small project that uses qz --depfile with a real build tool.

    depfile_builds.py --qz BUILD/qz --example examples/generated-header \
                      [--cmake CMAKE] TOOL

TOOL is make, ninja, cmake-make or cmake-ninja (CMake with its Makefile or
its Ninja generator). The example is copied into a scratch directory and
built with a stand-in qz first on PATH that counts its runs and then runs
the qz under test. Then:

  - building again runs nothing;
  - touching a file that no rule names runs nothing;
  - changing the file that an included file includes runs qz again, and the
    header shows the change;
  - deleting that file, after taking its include out, still builds.

With make and ninja a second project, whose output's name holds a "%",
includes files whose names hold a blank, "$", "#", ":", a backslash and a
"%": touching any of them runs qz again, and deleting one (with
--phony-deps, for make) still builds.

Every modification time is set explicitly, each later than the clock and
than the one before, so that the result depends neither on the timestamp
resolution of the file system or the tool nor on the speed of the machine.
Exits 0 when all is well, 1 with the problem otherwise, and 77 (skipped)
when the tool is not installed.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

# Names that make and ninja read back only when qz escapes them; the output
# too has one ("%" makes a target a pattern unless escaped).
SPECIAL_NAMES = ["a b.qz", "c$d.qz", "e#f.qz", "g:h.qz", "i\\j.qz", "k%l.qz"]
NAMES_OUTPUT = "out%1.txt"

NAMES_MAKEFILE = """\
all: out%1.txt
.PHONY: all
out\\%1.txt: main.qz
\tqz --depfile=out%1.txt.d --phony-deps main.qz > out%1.txt
-include out%1.txt.d
"""

NAMES_NINJA = """\
rule qz
  command = qz --depfile=out%1.txt.d main.qz > out%1.txt
  depfile = out%1.txt.d
  deps = gcc
build out%1.txt: qz main.qz
"""


class Failure(Exception):
    pass


class Build:
    """One scratch directory, the stand-in qz and the clock of the files."""

    def __init__(self, work, qz):
        self.work = work
        self.log = os.path.join(work, "runs.log")
        bindir = os.path.join(work, "bin")
        os.mkdir(bindir)
        wrapper = os.path.join(bindir, "qz")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n"
                    f"echo run >> {shlex.quote(self.log)}\n"
                    f'exec {shlex.quote(os.path.abspath(qz))} "$@"\n')
        os.chmod(wrapper, 0o755)
        self.env = dict(os.environ)
        self.env["PATH"] = bindir + os.pathsep + self.env.get("PATH", "")
        # Settings of a make that runs this test must not reach ours.
        for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEFILES"):
            self.env.pop(name, None)
        # Later than the clock now and than any file a build writes.
        self.stamp = time.time() + 1000

    def age_tree(self, top):
        """Makes every file under TOP older than anything built later."""
        past = time.time() - 1000
        for dirpath, _, filenames in os.walk(top):
            for name in filenames:
                os.utime(os.path.join(dirpath, name), (past, past))

    def touch(self, path, text=None):
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
        self.stamp += 100
        os.utime(path, (self.stamp, self.stamp))

    def runs(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return len(f.readlines())

    def run(self, argv, cwd):
        res = subprocess.run(argv, cwd=cwd, env=self.env, capture_output=True,
                             text=True, errors="replace")
        if res.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed with status "
                          f"{res.returncode}:\n{res.stdout}{res.stderr}")

    def expect(self, step, build, runs, output=None, text=None):
        build()
        if self.runs() != runs:
            raise Failure(f"{step}: qz ran {self.runs()} times in all, "
                          f"expected {runs}")
        if output is not None:
            with open(output) as f:
                got = f.read()
            if text not in got:
                raise Failure(f"{step}: {output} lacks {text!r}:\n{got}")


def example_steps(b, src, build, output):
    b.expect("first build", build, 1, output, '"2.4.1"')
    b.expect("second build", build, 1)
    b.touch(os.path.join(src, "notes.txt"), "not read by qz\n")
    b.touch(os.path.join(src, "example.t"))
    b.expect("a file that nothing reads touched", build, 1)
    number = os.path.join(src, "number.qz")
    b.touch(number, "define(`MAJOR', `2')define(`MINOR', `4')"
                    "define(`PATCH', `2')dnl\n")
    b.expect("the file included by an included file changed", build, 2,
             output, '"2.4.2"')
    os.remove(number)
    b.touch(os.path.join(src, "release.qz"),
            "define(`NAME', `app')define(`MAJOR', `3')define(`MINOR', `0')"
            "define(`PATCH', `0')dnl\n")
    b.expect("that file deleted and its include taken out", build, 3,
             output, '"3.0.0"')


def names_project(b, tool, number):
    """A fresh project including every special name; returns its build."""
    top = os.path.join(b.work, f"names-{number}")
    os.mkdir(top)
    with open(os.path.join(top, "main.qz"), "w") as f:
        f.write("".join(f"include(`{n}')" for n in SPECIAL_NAMES) + "\n")
    for n in SPECIAL_NAMES:
        with open(os.path.join(top, n), "w") as f:
            f.write(f"[{n}]\n")
    build_file, text = (("Makefile", NAMES_MAKEFILE) if tool == "make"
                        else ("build.ninja", NAMES_NINJA))
    with open(os.path.join(top, build_file), "w") as f:
        f.write(text)
    b.age_tree(top)

    def build():
        b.run([tool], top)

    runs = b.runs()
    b.expect("names: first build", build, runs + 1,
             os.path.join(top, NAMES_OUTPUT), "[e#f.qz]")
    b.expect("names: second build", build, runs + 1)
    return top, build


def names_steps(b, tool):
    # A touched file stays newer than the output built after it, so each
    # name gets a project of its own.
    for number, n in enumerate(SPECIAL_NAMES):
        top, build = names_project(b, tool, number)
        b.touch(os.path.join(top, n))
        b.expect(f"names: {n!r} touched", build, b.runs() + 1)
    for number, gone in enumerate([SPECIAL_NAMES[0], "k%l.qz"]):
        top, build = names_project(b, tool, len(SPECIAL_NAMES) + number)
        os.remove(os.path.join(top, gone))
        b.touch(os.path.join(top, "main.qz"), "".join(
            f"include(`{n}')" for n in SPECIAL_NAMES if n != gone) + "\n")
        b.expect(f"names: {gone!r} deleted", build, b.runs() + 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qz", required=True)
    ap.add_argument("--example", required=True)
    ap.add_argument("--cmake", default="cmake")
    ap.add_argument("tool", choices=["make", "ninja", "cmake-make",
                                     "cmake-ninja"])
    opts = ap.parse_args()

    needed = {"make": "make", "ninja": "ninja", "cmake-make": "make",
              "cmake-ninja": "ninja"}[opts.tool]
    if shutil.which(needed) is None:
        print(f"{needed} is not installed: skipped")
        return SKIP
    work = tempfile.mkdtemp(prefix="qz-depfile-")
    try:
        b = Build(work, opts.qz)
        src = os.path.join(work, "src")
        shutil.copytree(opts.example, src)
        b.age_tree(src)
        if opts.tool.startswith("cmake-"):
            tree = os.path.join(work, "build")
            generator = ("Unix Makefiles" if opts.tool == "cmake-make"
                         else "Ninja")
            b.run([opts.cmake, "-S", src, "-B", tree, "-G", generator], work)
            output = os.path.join(tree, "version.h")

            def build():
                b.run([opts.cmake, "--build", tree], work)
        else:
            output = os.path.join(src, "version.h")

            def build():
                b.run([opts.tool], src)
        example_steps(b, src, build, output)
        if not opts.tool.startswith("cmake-"):
            names_steps(b, opts.tool)
    except Failure as e:
        print(f"{opts.tool}: {e}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{opts.tool}: qz ran exactly when a file it read had changed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
