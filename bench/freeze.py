#!/usr/bin/env python3
"""Measures what freezing saves: reading a library's sources against `-R`.

Usage: bench/freeze.py [--quick] [--qz PATH] [--runs N] [--out DIR]
                       [--lib FILE [--use FILE]]

Without --lib it writes the library of bench/genlib.py into DIR (default
build/bench/freeze), freezes it with `qz -F`, checks that reading the
sources and reloading the frozen file both make use.qz print exactly what
genlib.py expects, and then times three commands with hyperfine, each piped
into `wc -c`:

    qz lib.qz use.qz            the library read from its sources
    qz -R lib.qzf use.qz        the frozen state reloaded
    qz -F lib.qzf lib.qz        freezing it, a one-off cost

It prints a Markdown table with the median times and qz's peak resident
memory, and the saving per run; the same goes to DIR/results.md and, with
the raw numbers, DIR/results.json. With --lib another library is measured
the same way, in its own directory, and --use names the file that uses it
(by default an empty one): the two ways must then print the same text.
Unless --qz is given, a release qz is built first with the release preset.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import genlib  # noqa: E402
import measure  # noqa: E402

ROOT = os.path.dirname(HERE)


def prepare_tools(build):
    for pkgs in (["hyperfine", "time"],) + ((["g++", "make", "cmake"],)
                                            if build else ()):
        if subprocess.run([os.path.join(ROOT, ".ci", "apt-ensure")] + pkgs)\
                .returncode != 0:
            sys.exit(f"freeze: could not install {' '.join(pkgs)}")


def build_release(log):
    print(f"freeze: building release qz (log in {log})", file=sys.stderr)
    with open(log, "w") as f:
        for argv in (["cmake", "--preset", "release"],
                     ["cmake", "--build", "--preset", "release", "-j",
                      str(os.cpu_count() or 2), "--target", "qz"]):
            if subprocess.run(argv, cwd=ROOT, stdout=f, stderr=f).returncode:
                sys.exit(f"freeze: the release build failed, see {log}")
    return os.path.join(ROOT, "build", "release", "qz")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quick", action="store_true",
                    help="the library at a tenth of its size")
    ap.add_argument("--qz", help="time this qz instead of building one")
    ap.add_argument("--runs", type=int, help="timed runs (default 5, quick 3)")
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "bench",
                                                  "freeze"))
    ap.add_argument("--lib", help="measure this library instead")
    ap.add_argument("--use", help="with --lib: the file that uses it")
    opts = ap.parse_args()
    opts.runs = opts.runs or (3 if opts.quick else 5)
    opts.warmup = 1
    os.makedirs(opts.out, exist_ok=True)
    out = os.path.abspath(opts.out)
    prepare_tools(build=not opts.qz)
    qz = os.path.abspath(opts.qz) if opts.qz else \
        build_release(os.path.join(out, "build.log"))

    if opts.lib:
        data = os.path.dirname(os.path.abspath(opts.lib))
        lib = os.path.basename(opts.lib)
        use = os.path.abspath(opts.use) if opts.use else \
            os.path.join(out, "empty.qz")
        if not opts.use:
            open(use, "w").close()
        manifest = {"library": lib, "macros": None, "expect": None,
                    "source_bytes": None}
    else:
        data = os.path.join(out, "quick" if opts.quick else "full")
        subprocess.run([sys.executable, os.path.join(HERE, "genlib.py")] +
                       (["--quick"] if opts.quick else []) + [data],
                       check=True)
        with open(os.path.join(data, "lib.json")) as f:
            manifest = json.load(f)
        lib, use = manifest["library"], manifest["use"]
    # The frozen files go beside the generated library, never beside one
    # given with --lib.
    keep = out if opts.lib else data
    frozen = os.path.join(keep, os.path.splitext(lib)[0] + ".qzf")
    scratch = os.path.join(keep, "scratch.qzf")

    problems = []
    res = subprocess.run([qz, "-F", frozen, lib], cwd=data,
                         capture_output=True, stdin=subprocess.DEVNULL)
    if res.returncode != 0 or res.stderr:
        sys.exit(f"freeze: qz -F {frozen} {lib} failed: "
                 f"{res.stderr.decode(errors='replace')}")
    runs = {"sources": [lib, use], "frozen": ["-R", frozen, use],
            "freezing": ["-F", scratch, lib]}
    outputs = {}
    for name in ("sources", "frozen"):
        status, size, sha, stderr = measure.digest_of_run([qz] + runs[name],
                                                          data)
        outputs[name] = (size, sha)
        if status != 0 or stderr:
            problems.append(f"{name}: status {status}, "
                            f"{stderr.decode(errors='replace').strip()}")
    exp = manifest["expect"]
    if outputs["sources"] != outputs["frozen"]:
        problems.append("the frozen state prints other text than the sources")
    if exp and outputs["sources"] != (exp["size"], exp["sha256"]):
        problems.append("the output is not what genlib.py expects")
    if problems:
        sys.exit("freeze: wrong output, not timed:\n" + "\n".join(problems))

    with open(os.path.join(out, "hyperfine.log"), "w") as log:
        times = measure.hyperfine(
            [(name, f"{shlex.quote(qz)} {shlex.join(args)} | wc -c")
             for name, args in runs.items()],
            data, types.SimpleNamespace(**vars(opts)), log)
    if not times:
        sys.exit(f"freeze: hyperfine failed, see {out}/hyperfine.log")
    rss = {name: measure.peak_rss_kib(qz, {"qz": args}, data)
           for name, args in runs.items()}

    sizes = (f"{manifest['macros']:,} macros, " if manifest["macros"] else "")
    src = manifest["source_bytes"] or os.path.getsize(os.path.join(data, lib))
    title = (f"{lib} ({sizes}{src / 1024:,.0f} KiB of sources, frozen file "
             f"{os.path.getsize(frozen) / 1024:,.0f} KiB)")
    rows = [("read the sources", f"qz {lib} {use}", "sources"),
            ("`-R` of the frozen file", f"qz -R {os.path.basename(frozen)} "
             f"{use}", "frozen"),
            ("freeze it (once)", f"qz -F {os.path.basename(frozen)} {lib}",
             "freezing")]
    lines = [title, "", "| | Command | Time | Peak RSS |", "|---|---|---|---|"]
    for label, cmd, key in rows:
        lines.append(f"| {label} | `{cmd}` | {measure.fmt_time(times.get(key))}"
                     f" | {measure.fmt_rss(rss[key])} |")
    t_src, t_frz = times.get("sources"), times.get("frozen")
    if t_src and t_frz:
        lines += ["", f"Saved per run: {measure.fmt_time(t_src - t_frz)}; "
                  f"`-R` is {t_src / t_frz:.3g} times as fast as reading the "
                  f"sources. Load average (1 min) {measure.loadavg()}, "
                  f"{os.cpu_count()} cores, {opts.runs} runs or more each."]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(out, "results.md"), "w") as f:
        f.write(text)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump({"manifest": manifest, "times": times, "rss_kib": rss,
                   "frozen_bytes": os.path.getsize(frozen)}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
