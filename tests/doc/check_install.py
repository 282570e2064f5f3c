#!/usr/bin/env python3
"""Installs the build into a temporary prefix and uses what got installed.

    check_install.py --cmake CMAKE --build BUILD_DIR [--config CONFIG]
                     --source SOURCE_DIR

Runs `cmake --install BUILD_DIR --prefix TMP`, then checks that TMP/bin/qz
runs (--version, --help, a small input), that TMP/share/man/man1/qz.1 is
the manual page of the source tree and TMP/share/bash-completion/completions/qz
its completion script, that the editor files of editor/ are in
TMP/share/vim/vimfiles (syntax, ftdetect) and TMP/share/qz/textmate, and
that TMP/share/doc/qz/copyright carries the licence; when man is
installed, `man qz` must find and render the installed page. The prefix is
removed afterwards.
Exits 0 when all is well, 1 with a list of the problems otherwise.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

# Below PREFIX/share, and below editor/ in the sources.
EDITOR_FILES = [("vim/vimfiles/syntax/qz.vim", "vim/syntax/qz.vim"),
                ("vim/vimfiles/ftdetect/qz.vim", "vim/ftdetect/qz.vim"),
                ("qz/textmate/qz.tmLanguage.json",
                 "textmate/qz.tmLanguage.json")]


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True,
                          errors="replace", **kw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--config", default="")
    ap.add_argument("--source", required=True)
    opts = ap.parse_args()
    problems = []
    prefix = tempfile.mkdtemp(prefix="qz-install-")
    try:
        argv = [opts.cmake, "--install", opts.build, "--prefix", prefix]
        if opts.config:
            argv += ["--config", opts.config]
        res = run(argv)
        if res.returncode != 0:
            print(f"{' '.join(argv)} failed:\n{res.stdout}{res.stderr}")
            return 1
        qz = os.path.join(prefix, "bin", "qz")
        page = os.path.join(prefix, "share", "man", "man1", "qz.1")
        source_page = os.path.join(opts.source, "doc", "qz.1")
        if not os.access(qz, os.X_OK):
            problems.append(f"{qz} was not installed as an executable")
        if not os.path.isfile(page):
            problems.append(f"{page} was not installed")
        elif not filecmp.cmp(page, source_page, shallow=False):
            problems.append(f"{page} differs from {source_page}")
        completion = os.path.join(prefix, "share", "bash-completion",
                                  "completions", "qz")
        source_completion = os.path.join(opts.source, "completion", "qz.bash")
        if not os.path.isfile(completion) or not filecmp.cmp(
                completion, source_completion, shallow=False):
            problems.append(f"{completion} is not {source_completion}")
        for installed, source in EDITOR_FILES:
            here = os.path.join(prefix, "share", installed)
            there = os.path.join(opts.source, "editor", source)
            if not os.path.isfile(here) or not filecmp.cmp(
                    here, there, shallow=False):
                problems.append(f"{here} is not {there}")
        copyright_file = os.path.join(prefix, "share", "doc", "qz", "copyright")
        with open(os.path.join(opts.source, "LICENSE")) as f:
            grant = f.read().split("\n\n")[2].split()
        try:
            with open(copyright_file) as f:
                words = f.read().split()
        except OSError as e:
            problems.append(f"{copyright_file}: {e.strerror}")
            words = []
        # The licence's first paragraph, word for word, however indented.
        if words and " ".join(grant) not in " ".join(words):
            problems.append(f"{copyright_file} lacks the text of LICENSE")
        if not problems:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                   "LC_ALL": "C", "HOME": prefix,
                   "TMPDIR": tempfile.gettempdir()}
            for key, value in os.environ.items():
                if key.endswith("SAN_OPTIONS"):
                    env[key] = value
            version = run([qz, "--version"], env=env)
            first = version.stdout.splitlines()[:1]
            if version.returncode != 0 or not first or \
                    not first[0].startswith("qz (ZYX QZ) "):
                problems.append(f"installed qz --version printed {first!r}")
            usage = run([qz, "--help"], env=env)
            if usage.returncode != 0 or not usage.stdout.startswith(
                    f"Usage: {qz} [OPTION]... [FILE]...\n"):
                problems.append("installed qz --help printed "
                                f"{usage.stdout[:80]!r}")
            text = run([qz], env=env,
                       input="define(`where', `installed')where: eval(6 * 7)\n")
            if (text.returncode, text.stdout, text.stderr) != \
                    (0, "installed: 42\n", ""):
                problems.append(f"installed qz printed {text.stdout!r} and "
                                f"{text.stderr!r}, status {text.returncode}")
            if shutil.which("man"):
                manned = run(["man", "-M", os.path.join(prefix, "share", "man"),
                              "qz"], env=dict(env, MANPAGER="cat", PAGER="cat",
                                              MANWIDTH="80"))
                if manned.returncode != 0 or \
                        "qz - text macro processor" not in manned.stdout:
                    problems.append("man does not show the installed page: "
                                    f"{manned.stderr.strip()!r}")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
