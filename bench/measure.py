#!/usr/bin/env python3
"""Checks and times the workloads that bench/gen.py wrote; prints one table.

Usage: bench/measure.py --qz PATH --data DIR [--quick] [--runs N] [--rounds N]
                        [--skip PEER=REASON] [--no-callgrind]
                        [--baseline PATH --baseline-name REV]

For every workload, first the setup runs of qz that it names are made (the
frozen file of W8 is written by the qz being measured), then each program
runs once and its output is checked (qz byte for byte against the digest in
the manifest, the peers word for word), then hyperfine times every command,
each piped into `wc -c` so that all of them pay the same for their output,
and /usr/bin/time -v reads qz's peak resident memory. For the workloads
marked so, callgrind counts the instructions qz executes. Under the table come
the notes, the growth per doubling of a series, the speed-up of one row over
another, the targets with whether each was met, and the instruction counts.
With --baseline, a second qz binary (a build of another commit) is checked
and timed beside the first in the same hyperfine run, and the table gets its
time, the current build's time over it, and its peak memory. A command whose
check run took longer than SLOW seconds is not timed again: its check run is
its time, marked "(1 run)". All of it goes to standard output and, with the raw numbers, to
DIR/results.md and DIR/results.json; hyperfine's own report is kept in
DIR/hyperfine.log.
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Seconds beyond which one run is taken as the time (quadratic baselines of
# the longest W7 lists would otherwise take an hour).
SLOW = 20

# Runs of one command in one round of a full-size measurement at most: fast
# commands would otherwise fill hyperfine's three seconds every round.
MAX_RUNS = 30

PEERS = [("cat", "cat"), ("gpp", "gpp"), ("cpp", "cpp -P")]


def peer_command(peer, path):
    return {"cat": f"cat {path}", "gpp": f"gpp {path}",
            "cpp": f"cpp -P {path}"}[peer]


def digest_of_run(argv, cwd):
    """Runs argv, hashing its standard output as it streams."""
    h = hashlib.sha256()
    size = 0
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE,
                                stderr=err, stdin=subprocess.DEVNULL)
        while True:
            chunk = proc.stdout.read(1 << 20)
            if not chunk:
                break
            h.update(chunk)
            size += len(chunk)
        status = proc.wait()
        err.seek(0)
        stderr = err.read()
    return status, size, h.hexdigest(), stderr


def qz_args(w):
    return w["qz"] if isinstance(w["qz"], list) else [w["qz"]]


def run_setup(qz, w, data):
    """The qz runs that make the files a workload reads."""
    problems = []
    for args in w.get("setup", []):
        proc = subprocess.run([qz] + args, cwd=data, capture_output=True,
                              stdin=subprocess.DEVNULL)
        if proc.returncode != 0 or proc.stderr:
            problems.append(f"setup `qz {shlex.join(args)}` failed "
                            f"(status {proc.returncode})")
    return problems


def check_qz(qz, w, data):
    """Runs qz once and compares its output (and debug file) with the
    manifest. Returns (problems, seconds, peak RSS in KiB or None)."""
    debugfile = w.get("debugfile")
    if debugfile:
        # The debug file is appended to: start from nothing.
        try:
            os.unlink(os.path.join(data, debugfile))
        except FileNotFoundError:
            pass
    timer = []
    fd, report = tempfile.mkstemp()
    os.close(fd)
    if os.access("/usr/bin/time", os.X_OK):
        timer = ["/usr/bin/time", "-o", report, "-v"]
    start = time.monotonic()
    status, size, sha, stderr = digest_of_run(timer + [qz] + qz_args(w), data)
    elapsed = time.monotonic() - start
    with open(report, "rb") as f:
        m = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", f.read())
    os.unlink(report)
    rss = int(m.group(1)) if m else None
    exp = w["expect"]
    problems = []
    if status != 0:
        problems.append(f"exit status {status}")
    if stderr:
        first = stderr.decode("utf-8", "replace").splitlines()[0]
        problems.append(f"diagnostics on stderr: {first}")
    if size != exp["size"] or sha != exp["sha256"]:
        problems.append(f"output differs ({size} bytes, expected {exp['size']})")
    if debugfile:
        try:
            with open(os.path.join(data, debugfile), "rb") as f:
                trace = f.read()
        except OSError:
            trace = None
        dexp = w["expect_debug"]
        if trace is None:
            problems.append(f"no debug file {debugfile}")
        elif (len(trace) != dexp["size"] or
              hashlib.sha256(trace).hexdigest() != dexp["sha256"]):
            problems.append(f"debug file differs ({len(trace)} bytes, "
                            f"expected {dexp['size']})")
    return problems, elapsed, rss


def check_peer(peer, path, w, data):
    argv = shlex.split(peer_command(peer, path))
    proc = subprocess.run(argv, cwd=data, capture_output=True,
                          stdin=subprocess.DEVNULL)
    if proc.returncode != 0:
        return [f"exit status {proc.returncode}"]
    words = proc.stdout.split()
    sha = hashlib.sha256(b" ".join(words) + b" ").hexdigest() if words else \
        hashlib.sha256().hexdigest()
    if sha != w["expect"]["words_sha256"]:
        return ["output words differ"]
    return []


def callgrind_instructions(qz, w, data):
    """Instructions qz executes on the workload, as callgrind counts them."""
    if shutil.which("valgrind") is None:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        proc = subprocess.run(
            ["valgrind", "--tool=callgrind",
             f"--callgrind-out-file={tmp}/callgrind.out", qz] + qz_args(w),
            cwd=data, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            stdin=subprocess.DEVNULL)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    return int(m.group(1)) if m and proc.returncode == 0 else None


def loadavg():
    try:
        with open("/proc/loadavg") as f:
            return f.read().split()[0]
    except OSError:
        return "?"


def hyperfine(commands, data, opts, log):
    """commands: list of (name, shell command). Returns {name: median s}.

    The machine may be shared, and its load can change within a minute: the
    runs are made in rounds over all the commands, in turn forwards and
    backwards, so that a busy spell slows every command alike; each time is
    the median of all rounds' runs."""
    rounds = max(1, opts.rounds)
    per_round = max(1, -(-opts.runs // rounds))
    samples = {name: [] for name, _ in commands}
    for r in range(rounds):
        order = commands if r % 2 == 0 else commands[::-1]
        fd, out = tempfile.mkstemp(suffix=".json")
        os.close(fd)
        argv = ["hyperfine", "--style", "basic",
                "--warmup", str(opts.warmup if r == 0 else 0),
                "--export-json", out]
        argv += ["--runs", str(per_round)] if opts.quick else \
            ["--min-runs", str(per_round),
             "--max-runs", str(max(per_round, MAX_RUNS))]
        for name, cmd in order:
            argv += ["-n", name, cmd]
        log.write(f"\n$ (cd {data} && {shlex.join(argv)})\n")
        log.flush()
        proc = subprocess.run(argv, cwd=data, stdout=log, stderr=log,
                              stdin=subprocess.DEVNULL)
        try:
            if proc.returncode != 0:
                return {}
            with open(out) as f:
                for res in json.load(f)["results"]:
                    samples[res["command"]] += res["times"]
        finally:
            os.unlink(out)
    return {name: statistics.median(ts) for name, ts in samples.items() if ts}


def fmt_time(t):
    if t is None:
        return "-"
    if t < 1:
        return f"{t * 1000:.3g} ms"
    return f"{t:.3g} s"


def fmt_ratio(a, b):
    if a is None or b is None or b <= 0:
        return "-"
    r = a / b
    return f"{r:.3g}x" if r < 100 else f"{r:.0f}x"


def fmt_rss(kib):
    if kib is None:
        return "-"
    return f"{kib / 1024:.1f} MiB"


def peer_name(peer):
    return dict(PEERS)[peer]


def target_lines(rows, by_key):
    """One line per target: the measured value, the limit, met or missed."""
    lines = []
    for row in rows:
        tg = row.get("targets", {})
        t = row["times"]
        qz_t = t.get("qz")
        for peer in ("cat", "gpp", "cpp"):
            if peer not in tg:
                continue
            limit = tg[peer]
            lim = f"{limit:g}x" if limit >= 1 else f"1/{1 / limit:g}"
            if qz_t is None or t.get(peer) is None:
                lines.append(f"{row['id']}: qz/{peer_name(peer)} at most {lim}:"
                             " not measured")
                continue
            r = qz_t / t[peer]
            verdict = "met" if r <= limit else \
                f"missed by {r / limit:.2g}x"
            lines.append(f"{row['id']}: qz/{peer_name(peer)} {fmt_ratio(qz_t, t[peer])}"
                         f", at most {lim}: {verdict}")
        if "rss_mib" in tg:
            kib = row.get("rss_kib")
            if kib is None:
                lines.append(f"{row['id']}: peak RSS under {tg['rss_mib']} MiB: "
                             "not measured")
            else:
                ok = kib / 1024 < tg["rss_mib"]
                lines.append(f"{row['id']}: peak RSS {fmt_rss(kib)}, under "
                             f"{tg['rss_mib']} MiB: {'met' if ok else 'missed'}")
        if "base" in tg:
            limit = tg["base"]
            b = t.get("base")
            if qz_t is None or b is None:
                lines.append(f"{row['id']}: qz/baseline at most {limit:g}: "
                             "not measured")
            else:
                verdict = "met" if qz_t / b <= limit else \
                    f"missed by {qz_t / b / limit:.2g}x"
                lines.append(f"{row['id']}: qz/baseline {fmt_ratio(qz_t, b)}, "
                             f"at most {limit:g}: {verdict}")
        if "max_s" in tg:
            verdict = "not measured" if qz_t is None else \
                "met" if qz_t < tg["max_s"] else \
                f"missed by {qz_t / tg['max_s']:.2g}x"
            lines.append(f"{row['key']}: {fmt_time(qz_t)}, under "
                         f"{tg['max_s']:g} s: {verdict}")
        at = row.get("at_most")
        if at:
            other = by_key.get(at["of"])
            fast = other["times"].get("qz") if other else None
            if qz_t and fast:
                r = qz_t / fast
                verdict = "met" if r <= at["max"] else \
                    f"missed by {r / at['max']:.2g}x"
                lines.append(f"{row['id']}: {row['title']} takes {r:.3g}x "
                             f"{other['title']}, at most {at['max']}x: {verdict}")
            else:
                lines.append(f"{row['id']}: {row['title']}: not measured")
    # Growth per doubling of a series.
    series = {}
    for row in rows:
        if "series" in row and "growth_max" in row.get("targets", {}):
            series.setdefault(row["series"], []).append(row)
    for sname, members in series.items():
        limit = members[0]["targets"]["growth_max"]
        worst = None
        for a, b in zip(members, members[1:]):
            ta, tb = a["times"].get("qz"), b["times"].get("qz")
            if ta and tb and (worst is None or tb / ta > worst):
                worst = tb / ta
        verdict = "not measured" if worst is None else \
            "met" if worst <= limit else f"missed by {worst / limit:.2g}x"
        shown = "-" if worst is None else f"{worst:.2f}x"
        lines.append(f"{sname}: worst time per doubling {shown}, at most "
                     f"{limit:g}x: {verdict}")
    return lines


def baseline_lines(rows, name):
    """Rows without a target of their own that are slower or bigger than the
    baseline by more than 5%."""
    worse = []
    for row in rows:
        if "base" in row.get("targets", {}):
            continue
        qz_t, b = row["times"].get("qz"), row["times"].get("base")
        if qz_t and b and qz_t > 1.05 * b:
            worse.append(f"{row['key']} time {fmt_ratio(qz_t, b)}")
        kib, bkib = row.get("rss_kib"), row.get("base_rss_kib")
        if kib and bkib and kib > 1.05 * bkib:
            worse.append(f"{row['key']} peak RSS {fmt_ratio(kib, bkib)}")
    return [f"every other workload within 5% of {name}: " +
            ("met" if not worse else "missed: " + ", ".join(worse))]


def growth_lines(rows, name="qz", label="qz"):
    """Time ratio between consecutive sizes of each series."""
    series = {}
    for row in rows:
        if "series" in row:
            series.setdefault(row["series"], []).append(row)
    lines = []
    for sname, members in series.items():
        steps = []
        for a, b in zip(members, members[1:]):
            ta, tb = a["times"].get(name), b["times"].get(name)
            if ta and tb:
                steps.append(f"{a['n']:,} to {b['n']:,}: {tb / ta:.2f}x")
        if steps:
            lines.append(f"{sname} ({label}): time per doubling, " +
                         "; ".join(steps) + " (2x is linear, 4x quadratic)")
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--qz", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--runs", type=int)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--rounds", type=int, default=3,
                    help="rounds the runs are spread over")
    ap.add_argument("--skip", action="append", default=[],
                    metavar="PEER=REASON", help="leave a peer out")
    ap.add_argument("--no-callgrind", action="store_true",
                    help="do not count instructions")
    ap.add_argument("--baseline", help="a qz binary to compare with")
    ap.add_argument("--baseline-name", default="baseline",
                    help="what the baseline was built from")
    opts = ap.parse_args()
    if opts.runs is None:
        opts.runs = 3 if opts.quick else 5
    qz = os.path.abspath(opts.qz)
    base = os.path.abspath(opts.baseline) if opts.baseline else None
    data = opts.data
    skipped = dict(s.partition("=")[::2] for s in opts.skip)
    for peer, _ in PEERS:
        if peer not in skipped and shutil.which(peer) is None:
            skipped[peer] = "not installed"
    if shutil.which("hyperfine") is None:
        sys.exit("measure: hyperfine is not installed")
    with open(os.path.join(data, "manifest.json")) as f:
        manifest = json.load(f)

    rows = []
    notes = []
    load_start = loadavg()
    log = open(os.path.join(data, "hyperfine.log"), "w")
    for w in manifest["workloads"]:
        wid = w["id"]
        print(f"measure: {wid} {w['title']}", file=sys.stderr)
        row = {k: w[k] for k in ("id", "key", "title", "series", "n",
                                 "targets", "at_most", "callgrind") if k in w}
        row["times"] = {}
        row["rss_kib"] = None
        row["problems"] = run_setup(qz, w, data)
        once = {}
        if not row["problems"]:
            row["problems"], once["qz"], row["rss_kib"] = check_qz(qz, w,
                                                                   data)
        for p in row["problems"]:
            notes.append(f"{wid}: qz {p}")
        args = " ".join(shlex.quote(a) for a in qz_args(w))
        commands = [("cat", f"{peer_command('cat', w['cat'])} | wc -c")]
        if once.get("qz", 0) <= SLOW:
            commands.append(("qz", f"{shlex.quote(qz)} {args} | wc -c"))
        if base:
            bad = run_setup(base, w, data)
            if not bad:
                bad, once["base"], row["base_rss_kib"] = check_qz(base, w,
                                                                  data)
            for p in bad:
                notes.append(f"{wid}: baseline {p}")
            row["base_problems"] = bad
            if once.get("base", 0) <= SLOW:
                commands.append(("base", f"{shlex.quote(base)} {args} | wc -c"))
            if w.get("setup"):
                # The files the setup made must be those of the build timed.
                run_setup(qz, w, data)
        for peer in ("gpp", "cpp"):
            path = w["peers"].get(peer)
            if path is None or peer in skipped:
                continue
            bad = check_peer(peer, path, w, data)
            if bad:
                notes.append(f"{wid}: {peer} {'; '.join(bad)}, not timed")
                continue
            commands.append((peer, f"{peer_command(peer, path)} | wc -c"))
        row["times"] = hyperfine(commands, data, opts, log)
        if not row["times"]:
            notes.append(f"{wid}: hyperfine failed, see {data}/hyperfine.log")
        row["single"] = []
        for name, secs in once.items():
            if secs > SLOW:
                row["times"][name] = secs
                row["single"].append(name)
        if w.get("callgrind") and not opts.no_callgrind:
            print(f"measure: {wid} under callgrind", file=sys.stderr)
            row["instructions"] = callgrind_instructions(qz, w, data)
            if base:
                row["base_instructions"] = callgrind_instructions(base, w,
                                                                  data)
        row["peers"] = sorted(w["peers"])
        # A workload whose input is a few lines has no cat baseline to speak of.
        row["cat_baseline"] = w.get("cat_baseline", True)
        rows.append(row)
    log.close()
    load_end = loadavg()

    header = ["Workload", "qz", "cat", "gpp", "cpp -P", "qz/cat",
              "qz/best peer", "qz peak RSS"]
    if base:
        header[2:2] = [opts.baseline_name, f"qz/{opts.baseline_name}"]
        header += [f"{opts.baseline_name} peak RSS"]
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" for _ in header) + "|"]

    def timed(row, name):
        t = row["times"].get(name)
        mark = " (1 run)" if name in row.get("single", []) else ""
        return fmt_time(t) + mark

    for row in rows:
        t = row["times"]
        qz_t = t.get("qz")
        cells = [f"{row['id']} {row['title']}",
                 timed(row, "qz") + (" (wrong output)" if row["problems"] else "")]
        if base:
            cells.append(timed(row, "base") +
                         (" (wrong output)" if row.get("base_problems") else ""))
            cells.append(fmt_ratio(qz_t, t.get("base")))
        cells.append(fmt_time(t.get("cat")))
        best = None
        for peer in ("gpp", "cpp"):
            if peer not in row["peers"]:
                cells.append("n/a")
            elif peer in skipped:
                cells.append("skipped")
            else:
                cells.append(fmt_time(t.get(peer)))
                if t.get(peer) is not None and (best is None or t[peer] < best):
                    best = t[peer]
        cells.append(fmt_ratio(qz_t, t.get("cat")) if row["cat_baseline"]
                     else "-")
        cells.append(fmt_ratio(qz_t, best))
        cells.append(fmt_rss(row.get("rss_kib")))
        if base:
            cells.append(fmt_rss(row.get("base_rss_kib")))
        lines.append("| " + " | ".join(cells) + " |")
    for peer, reason in sorted(skipped.items()):
        notes.append(f"{peer}: skipped ({reason})")
    notes += growth_lines(rows)
    if base:
        notes += growth_lines(rows, "base", opts.baseline_name)
    notes.append(f"load average (1 min) {load_start} at the start, "
                 f"{load_end} at the end, on {os.cpu_count()} cores")
    table = "\n".join(lines) + "\n"
    table += "\n" + "\n".join(f"- {n}" for n in notes) + "\n"
    by_key = {r["key"]: r for r in rows}
    targets = target_lines(rows, by_key)
    if base:
        targets += baseline_lines(rows, opts.baseline_name)
    if targets:
        table += "\nTargets:\n\n" + "\n".join(f"- {t}" for t in targets) + "\n"
    counted = [r for r in rows if "instructions" in r]

    def count(n):
        return f"{n:,}" if n else "failed"

    if counted:
        table += "\nInstructions executed by qz (callgrind):\n\n" + "\n".join(
            f"- {r['id']} {r['title']}: " + count(r["instructions"]) +
            (f"; {opts.baseline_name}: {count(r.get('base_instructions'))}"
             if base else "")
            for r in counted) + "\n"
    sys.stdout.write(table)
    with open(os.path.join(data, "results.md"), "w") as f:
        f.write(table)
    with open(os.path.join(data, "results.json"), "w") as f:
        json.dump({"mode": manifest["params"]["mode"], "rows": rows,
                   "skipped": skipped, "notes": notes, "targets": targets,
                   "load_average": [load_start, load_end]}, f, indent=1)
    return 1 if any(r["problems"] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
