#!/usr/bin/env python3
"""Measures what freezing saves: reading a library's sources against `-R`.

Usage: bench/freeze.py [--quick] [--qz PATH] [--runs N] [--out DIR]
                       [--w11 | --lib FILE [--use FILE]]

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
With --w11 the library is that of the benchmark W11 (bench/gen.py): its
file is cut where the library ends, before the first section, into
w11-lib.qz and w11-use.qz, and the text must be what gen.py expects of
W11; its trace output, which the library switches on, is discarded with
--debugfile= in every run.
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
import gen  # noqa: E402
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


def w11_library(data, quick):
    """Writes W11's file cut in two; returns a manifest like genlib.py's."""
    os.makedirs(data, exist_ok=True)
    index = [wid for wid, _ in gen.GENERATORS].index("W11")
    w = dict(gen.GENERATORS)["W11"](data, gen.SIZES["W11"][1 if quick else 0],
                                    gen.Rng(0x9E3779B97F4A7C15 + index))
    with open(os.path.join(data, "w11.qz")) as f:
        lines = f.readlines()
    cut = next(i for i, line in enumerate(lines)
               if line.startswith(("section(", "entry(")))
    for name, part in (("w11-lib.qz", lines[:cut]), ("w11-use.qz",
                                                     lines[cut:])):
        with open(os.path.join(data, name), "w") as f:
            f.writelines(part)
    return {"library": "w11-lib.qz", "use": "w11-use.qz", "macros": None,
            "source_bytes": sum(map(len, lines[:cut])), "expect": w["expect"]}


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
    ap.add_argument("--w11", action="store_true",
                    help="the library of the benchmark W11")
    opts = ap.parse_args()
    opts.runs = opts.runs or (3 if opts.quick else 5)
    opts.warmup = 1
    os.makedirs(opts.out, exist_ok=True)
    out = os.path.abspath(opts.out)
    prepare_tools(build=not opts.qz)
    qz = os.path.abspath(opts.qz) if opts.qz else \
        build_release(os.path.join(out, "build.log"))

    qz_opts = []
    if opts.w11:
        data = os.path.join(out, "w11-" + ("quick" if opts.quick else "full"))
        manifest = w11_library(data, opts.quick)
        lib, use = manifest["library"], manifest["use"]
        qz_opts = ["--debugfile="]
    elif opts.lib:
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
    res = subprocess.run([qz] + qz_opts + ["-F", frozen, lib], cwd=data,
                         capture_output=True, stdin=subprocess.DEVNULL)
    if res.returncode != 0 or res.stderr:
        sys.exit(f"freeze: qz -F {frozen} {lib} failed: "
                 f"{res.stderr.decode(errors='replace')}")
    runs = {"sources": qz_opts + [lib, use],
            "frozen": qz_opts + ["-R", frozen, use],
            "freezing": qz_opts + ["-F", scratch, lib]}
    # Each run's output is checked against the generator's expectation, or
    # without one against the sources' own output; the check run also gives
    # the peak memory.
    exp = manifest["expect"]
    if not exp:
        _, size, sha, _ = measure.digest_of_run([qz] + runs["sources"], data)
        exp = {"size": size, "sha256": sha}
    rss = {}
    for name, args in runs.items():
        want = exp
        if name == "freezing":
            _, size, sha, _ = measure.digest_of_run([qz] + args, data)
            want = {"size": size, "sha256": sha}
        bad, _, rss[name] = measure.check_qz(qz, {"qz": args, "expect": want},
                                             data)
        problems += [f"{name}: {p}" for p in bad]
    if problems:
        sys.exit("freeze: wrong output, not timed:\n" + "\n".join(problems))

    with open(os.path.join(out, "hyperfine.log"), "w") as log:
        times = measure.hyperfine(
            [(name, f"{shlex.quote(qz)} {shlex.join(args)} | wc -c")
             for name, args in runs.items()],
            data, types.SimpleNamespace(**vars(opts)), log)
    if not times:
        sys.exit(f"freeze: hyperfine failed, see {out}/hyperfine.log")

    sizes = (f"{manifest['macros']:,} macros, " if manifest["macros"] else "")
    src = manifest["source_bytes"] or os.path.getsize(os.path.join(data, lib))
    title = (f"{lib} ({sizes}{src / 1024:,.0f} KiB of sources, frozen file "
             f"{os.path.getsize(frozen) / 1024:,.0f} KiB)")
    shown = {"sources": f"{lib} {use}",
             "frozen": f"-R {os.path.basename(frozen)} {use}",
             "freezing": f"-F {os.path.basename(frozen)} {lib}"}
    prefix = "".join(o + " " for o in qz_opts)
    rows = [(label, f"qz {prefix}{shown[key]}", key) for label, key in (
        ("read the sources", "sources"), ("`-R` of the frozen file", "frozen"),
        ("freeze it (once)", "freezing"))]
    lines = [title, "", "| | Command | Time | Peak RSS |", "|---|---|---|---|"]
    for label, cmd, key in rows:
        lines.append(f"| {label} | `{cmd}` | {measure.fmt_time(times.get(key))}"
                     f" | {measure.fmt_rss(rss[key])} |")
    t_src, t_frz = times.get("sources"), times.get("frozen")
    if t_src and t_frz:
        if t_src > t_frz:
            verdict = (f"Saved per run: {measure.fmt_time(t_src - t_frz)}; "
                       f"`-R` is {t_src / t_frz:.3g} times as fast as "
                       "reading the sources.")
        else:
            verdict = (f"`-R` saved nothing: it took "
                       f"{measure.fmt_time(t_frz - t_src)} more per run.")
        lines += ["", f"{verdict} Load average (1 min) {measure.loadavg()}, "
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
