#!/usr/bin/env python3
"""Checks and times the workloads that bench/gen.py wrote; prints one table.

Usage: bench/measure.py --qz PATH --data DIR [--quick] [--skip PEER=REASON]

For every workload, first each program runs once and its output is checked
(qz byte for byte against the digest in the manifest, the peers word for
word), then hyperfine times every command, each piped into `wc -c` so that
all of them pay the same for their output, and /usr/bin/time -v reads qz's
peak resident memory. The table goes to standard output and, with the raw
numbers, to DIR/results.md and DIR/results.json; hyperfine's own report is
kept in DIR/hyperfine.log.
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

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


def check_qz(qz, w, data):
    status, size, sha, stderr = digest_of_run([qz, w["qz"]], data)
    exp = w["expect"]
    problems = []
    if status != 0:
        problems.append(f"exit status {status}")
    if stderr:
        first = stderr.decode("utf-8", "replace").splitlines()[0]
        problems.append(f"diagnostics on stderr: {first}")
    if size != exp["size"] or sha != exp["sha256"]:
        problems.append(f"output differs ({size} bytes, expected {exp['size']})")
    return problems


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


def peak_rss_kib(qz, w, data):
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    proc = subprocess.run(["/usr/bin/time", "-v", qz, w["qz"]], cwd=data,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL)
    m = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", proc.stderr)
    return int(m.group(1)) if m else None


def hyperfine(commands, data, opts, log):
    """commands: list of (name, shell command). Returns {name: median s}."""
    fd, out = tempfile.mkstemp(suffix=".json")
    os.close(fd)
    argv = ["hyperfine", "--style", "basic", "--warmup", str(opts.warmup),
            "--export-json", out]
    argv += ["--runs", str(opts.runs)] if opts.quick else \
        ["--min-runs", str(opts.runs)]
    for name, cmd in commands:
        argv += ["-n", name, cmd]
    log.write(f"\n$ (cd {data} && {shlex.join(argv)})\n")
    log.flush()
    proc = subprocess.run(argv, cwd=data, stdout=log, stderr=log,
                          stdin=subprocess.DEVNULL)
    try:
        if proc.returncode != 0:
            return {}
        with open(out) as f:
            results = json.load(f)["results"]
        return {r["command"]: r["median"] for r in results}
    finally:
        os.unlink(out)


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


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--qz", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--runs", type=int)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--skip", action="append", default=[],
                    metavar="PEER=REASON", help="leave a peer out")
    opts = ap.parse_args()
    if opts.runs is None:
        opts.runs = 3 if opts.quick else 5
    qz = os.path.abspath(opts.qz)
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
    log = open(os.path.join(data, "hyperfine.log"), "w")
    for w in manifest["workloads"]:
        wid = w["id"]
        print(f"measure: {wid} {w['title']}", file=sys.stderr)
        row = {"id": wid, "title": w["title"], "times": {}, "problems": []}
        row["problems"] = check_qz(qz, w, data)
        for p in row["problems"]:
            notes.append(f"{wid}: qz {p}")
        commands = [("qz", f"{shlex.quote(qz)} {w['qz']} | wc -c"),
                    ("cat", f"{peer_command('cat', w['cat'])} | wc -c")]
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
        row["rss_kib"] = peak_rss_kib(qz, w, data)
        row["peers"] = sorted(w["peers"])
        # A workload whose input is a few lines has no cat baseline to speak of.
        row["cat_baseline"] = w.get("cat_baseline", True)
        rows.append(row)
    log.close()

    header = ["Workload", "qz", "cat", "gpp", "cpp -P", "qz/cat",
              "qz/best peer", "qz peak RSS"]
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" for _ in header) + "|"]
    for row in rows:
        t = row["times"]
        qz_t = t.get("qz")
        cells = [f"{row['id']} {row['title']}",
                 fmt_time(qz_t) + (" (wrong output)" if row["problems"] else "")]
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
        cells.append(fmt_rss(row["rss_kib"]))
        lines.append("| " + " | ".join(cells) + " |")
    for peer, reason in sorted(skipped.items()):
        notes.append(f"{peer}: skipped ({reason})")
    table = "\n".join(lines) + "\n"
    if notes:
        table += "\n" + "\n".join(f"- {n}" for n in notes) + "\n"
    sys.stdout.write(table)
    with open(os.path.join(data, "results.md"), "w") as f:
        f.write(table)
    with open(os.path.join(data, "results.json"), "w") as f:
        json.dump({"mode": manifest["params"]["mode"], "rows": rows,
                   "skipped": skipped, "notes": notes}, f, indent=1)
    return 1 if any(r["problems"] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
