#!/usr/bin/env python3
"""Builds the packages with cpack and checks what they hold.

    check_package.py --cpack CPACK --build BUILD_DIR [--config CONFIG]
                     --source SOURCE_DIR --qz BUILD/qz

Runs cpack on the build tree into a scratch directory, then:

- the .deb: its control fields, read with `dpkg-deb --info` (name,
  version, architecture, maintainer, a summary and a one-paragraph
  description, and dependencies that name the package of every shared
  library the binary needs); its files, which must be exactly the
  program, the compressed manual page, the bash completion, the editor
  files, the copyright file and the changelog, all owned by root;
  unpacked with `dpkg -x` into a scratch root, the installed qz must
  print what the built one prints for --version and pass the bundled
  examples, the
  manual page must be the source's, compressed without a name or time
  stamp, the copyright file must carry the text of LICENSE, the editor
  files must be those of editor/, and where vim is installed, the
  directory of the Vim files must be on its 'runtimepath';
  `lintian`, where it is installed, must report no error;
- the .tar.gz: the installed tree under one top directory, whose qz runs.

Exits 0 when all is well, 1 with a list of the problems, 77 (skipped)
where dpkg, dpkg-deb or dpkg-shlibdeps (needed to build the .deb) is
missing.
"""
import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

# Below share/, and below editor/ in the sources.
EDITOR_FILES = {"vim/vimfiles/syntax/qz.vim": "vim/syntax/qz.vim",
                "vim/vimfiles/ftdetect/qz.vim": "vim/ftdetect/qz.vim",
                "qz/textmate/qz.tmLanguage.json":
                    "textmate/qz.tmLanguage.json"}
DEB_FILES = {"usr/bin/qz", "usr/share/man/man1/qz.1.gz",
             "usr/share/bash-completion/completions/qz",
             "usr/share/doc/qz/copyright", "usr/share/doc/qz/changelog.gz"} | \
    {"usr/share/" + f for f in EDITOR_FILES}
TREE_FILES = {"bin/qz", "share/man/man1/qz.1",
              "share/bash-completion/completions/qz",
              "share/doc/qz/copyright"} | {"share/" + f for f in EDITOR_FILES}


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True,
                          errors="replace", **kw)


def control_fields(text):
    """Fields of a control file; continuation lines keep their newline."""
    fields, name = {}, None
    for line in text.splitlines():
        if line.startswith((" ", "\t")) and name:
            fields[name] += "\n" + line[1:]
        elif ":" in line:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def license_parts(path):
    """(holder, text after the copyright line) of LICENSE."""
    with open(path) as f:
        text = f.read()
    m = re.search(r"^Copyright \(c\) \d+ (.+)\n\n", text, re.M)
    if not m:
        raise ValueError(f"{path}: no copyright line")
    return m.group(1), text[m.end():].rstrip("\n")


def needed_packages(qz):
    """Debian packages of the shared libraries qz needs directly."""
    elf = run(["readelf", "-d", qz])
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", elf.stdout)
    listing = run(["ldd", qz]).stdout
    paths = dict(re.findall(r"^\s*(\S+) => (/\S+)", listing, re.M))
    # The loader is listed by its path alone, without "=>".
    for path in re.findall(r"^\s*(/\S+) \(", listing, re.M):
        paths.setdefault(os.path.basename(path), path)
    packages = {}
    for lib in needed:
        path = paths.get(lib)
        owner = None
        for candidate in filter(None, [path, path and os.path.realpath(path)]):
            res = run(["dpkg", "-S", candidate])
            if res.returncode == 0:
                owner = res.stdout.split(":")[0].split(",")[0].strip()
                break
        packages[lib] = owner
    return packages


def check_control(deb, qz, version, problems):
    info = run(["dpkg-deb", "--info", deb, "control"])
    if info.returncode != 0:
        problems.append(f"dpkg-deb --info failed: {info.stderr.strip()}")
        return
    f = control_fields(info.stdout)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    for field, want in (("Package", "qz"), ("Version", version),
                        ("Architecture", arch)):
        if f.get(field) != want:
            problems.append(f"control: {field} is {f.get(field)!r}, "
                            f"expected {want!r}")
    if not re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>",
                        f.get("Maintainer", "")):
        problems.append(f"control: Maintainer {f.get('Maintainer')!r} is not "
                        "a name with an address")
    for field in ("Section", "Priority", "Homepage", "Installed-Size"):
        if not f.get(field):
            problems.append(f"control: no {field}")
    summary, _, body = f.get("Description", "").partition("\n")
    if not summary or len(summary) > 80:
        problems.append(f"control: Description summary {summary!r}")
    lines = body.splitlines()
    if len(lines) < 3 or "." in (l.strip() for l in lines):
        problems.append("control: the description is not one paragraph: "
                        f"{body!r}")
    depends = {d.split()[0] for d in f.get("Depends", "").split(", ") if d}
    needed = needed_packages(qz)
    if not needed:
        problems.append("readelf found no shared library that qz needs")
    for lib, owner in sorted(needed.items()):
        if owner is None:
            problems.append(f"dpkg -S finds no package for {lib}")
        elif owner not in depends:
            problems.append(f"control: Depends {f.get('Depends', '')!r} lacks "
                            f"{owner}, which holds {lib}")


def check_listing(deb, problems):
    listing = run(["dpkg-deb", "--contents", deb]).stdout.splitlines()
    files = set()
    for line in listing:
        cols = line.split()
        if len(cols) < 6:
            continue
        if cols[1] != "root/root":
            problems.append(f"not owned by root: {line}")
        name = cols[5].removeprefix("./")
        if not cols[0].startswith("d"):
            files.add(name)
    if files != DEB_FILES:
        problems.append(f"the .deb holds {sorted(files)}, expected "
                        f"{sorted(DEB_FILES)}")


def run_examples(qz, source, problems):
    """The bundled examples, run by the case runner with this qz."""
    runner = os.path.join(source, "tests", "run_cases.py")
    for case in sorted(glob.glob(os.path.join(source, "examples", "*",
                                              "example.t"))):
        res = run([sys.executable, runner, "--qz", qz, "--files-from",
                   os.path.dirname(case), case])
        if res.returncode != 0:
            problems.append(f"{case} with {qz}:\n{res.stdout}{res.stderr}")


def check_unpacked(root, qz, source, problems):
    installed = os.path.join(root, "usr", "bin", "qz")
    want = run([qz, "--version"]).stdout
    got = run([installed, "--version"])
    if got.returncode != 0 or got.stdout != want or not want:
        problems.append(f"installed qz --version printed {got.stdout!r}, "
                        f"status {got.returncode}")
        return
    run_examples(installed, source, problems)

    page = os.path.join(root, "usr", "share", "man", "man1", "qz.1.gz")
    with open(page, "rb") as f:
        raw = f.read()
    # Byte 3 holds the flags (8: a file name follows), bytes 4-7 the time.
    if raw[3] & 8 or raw[4:8] != b"\0\0\0\0":
        problems.append("the manual page was compressed with its name or "
                        "time stamp (gzip without -n)")
    with open(os.path.join(source, "doc", "qz.1"), "rb") as f:
        if gzip.decompress(raw) != f.read():
            problems.append(f"{page} is not doc/qz.1")
    if shutil.which("man"):
        env = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80",
                   LC_ALL="C")
        manned = run(["man", "-l", page], env=env)
        if "qz - text macro processor" not in manned.stdout:
            problems.append(f"man -l does not render {page}: "
                            f"{manned.stderr.strip()!r}")

    doc = os.path.join(root, "usr", "share", "doc", "qz")
    holder, text = license_parts(os.path.join(source, "LICENSE"))
    with open(os.path.join(doc, "copyright")) as f:
        copyright_fields = control_fields(f.read().replace("\n\n", "\n"))
    lic = copyright_fields.get("License", "")
    name, _, body = lic.partition("\n")
    body = "\n".join("" if l == "." else l for l in body.splitlines())
    if name != "Expat" or body != text:
        problems.append("the copyright file does not carry LICENSE under "
                        f"\"License: Expat\" (it says {name!r})")
    if holder not in copyright_fields.get("Copyright", ""):
        problems.append(f"the copyright file does not name {holder}")

    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        first = f.readline()
    version = want.splitlines()[0].split()[-1]
    if not first.startswith(f"qz ({version}) "):
        problems.append(f"the changelog starts with {first.strip()!r}, not "
                        f"with version {version}")

    completion = os.path.join(root, "usr", "share", "bash-completion",
                              "completions", "qz")
    with open(completion) as a, \
            open(os.path.join(source, "completion", "qz.bash")) as b:
        if a.read() != b.read():
            problems.append(f"{completion} is not completion/qz.bash")
    check_editor_files(root, source, problems)


def check_editor_files(root, source, problems):
    """The editor files are editor/'s, the Vim ones where Vim looks."""
    for installed, original in EDITOR_FILES.items():
        path = os.path.join(root, "usr", "share", installed)
        with open(path, "rb") as a, \
                open(os.path.join(source, "editor", original), "rb") as b:
            if a.read() != b.read():
                problems.append(f"{path} is not editor/{original}")
    vim = shutil.which("vim")
    if not vim:
        print("vim is not installed: its runtime path is not checked")
        return
    # The runtime path of Vim as installed here, system vimrc included,
    # without the user's own.
    home = os.path.join(root, "home")
    os.makedirs(home, exist_ok=True)
    out = os.path.join(home, "rtp.txt")
    run([vim, "-N", "-i", "NONE", "-n", "-es", "-c",
         f"call writefile(split(&runtimepath, ','), '{out}')", "-c", "qall!"],
        stdin=subprocess.DEVNULL, env={"PATH": os.environ["PATH"],
                                       "HOME": home, "LC_ALL": "C"})
    try:
        with open(out) as f:
            runtime = f.read().split()
    except OSError:
        problems.append("vim did not say its 'runtimepath'")
        return
    if "/usr/share/vim/vimfiles" not in runtime:
        problems.append("/usr/share/vim/vimfiles, where the .deb puts the Vim "
                        f"files, is not on Vim's 'runtimepath': {runtime}")


def check_lintian(deb, problems):
    if not shutil.which("lintian"):
        print("lintian is not installed: not run")
        return
    res = run(["lintian", "--no-tag-display-limit", deb])
    errors = [l for l in res.stdout.splitlines() if l.startswith("E:")]
    if errors or res.returncode not in (0, 2):
        problems.append("lintian:\n" + res.stdout + res.stderr)
    else:
        print(f"lintian: no error{': ' + res.stdout if res.stdout else ''}")


def check_tarball(tgz, qz, work, problems):
    with tarfile.open(tgz) as tar:
        members = tar.getmembers()
        tops = {m.name.split("/")[0] for m in members}
        files = {m.name.split("/", 1)[1] for m in members
                 if not m.isdir() and "/" in m.name}
        if len(tops) != 1 or files != TREE_FILES:
            problems.append(f"{tgz} holds {sorted(files)} under "
                            f"{sorted(tops)}, expected {sorted(TREE_FILES)} "
                            "under one directory")
            return
        if hasattr(tarfile, "tar_filter"):
            tar.extractall(work, filter="tar")
        else:
            tar.extractall(work)
    installed = os.path.join(work, tops.pop(), "bin", "qz")
    got = run([installed, "--version"]).stdout
    if got != run([qz, "--version"]).stdout:
        problems.append(f"qz from {tgz} printed {got!r} for --version")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--config", default="")
    ap.add_argument("--source", required=True)
    ap.add_argument("--qz", required=True)
    opts = ap.parse_args()
    for tool in ("dpkg", "dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            print(f"no {tool}: the package test is skipped")
            return 77
    version = run([opts.qz, "--version"]).stdout.split("\n")[0].split()[-1]
    problems = []
    work = tempfile.mkdtemp(prefix="qz-package-")
    try:
        argv = [opts.cpack, "--config",
                os.path.join(opts.build, "CPackConfig.cmake"), "-B", work]
        if opts.config:
            argv += ["-C", opts.config]
        res = run(argv)
        if res.returncode != 0:
            print(f"{' '.join(argv)} failed:\n{res.stdout}{res.stderr}")
            return 1
        debs = glob.glob(os.path.join(work, "*.deb"))
        tgzs = glob.glob(os.path.join(work, "*.tar.gz"))
        if len(debs) != 1 or len(tgzs) != 1:
            print(f"cpack made {debs + tgzs}, not one .deb and one .tar.gz")
            return 1
        deb, tgz = debs[0], tgzs[0]
        check_control(deb, opts.qz, version, problems)
        check_listing(deb, problems)
        root = os.path.join(work, "root")
        res = run(["dpkg", "-x", deb, root])
        if res.returncode != 0:
            problems.append(f"dpkg -x failed: {res.stderr.strip()}")
        else:
            check_unpacked(root, opts.qz, opts.source, problems)
        check_lintian(deb, problems)
        check_tarball(tgz, opts.qz, os.path.join(work, "tree"), problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
