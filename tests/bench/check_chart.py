#!/usr/bin/env python3
"""Checks the benchmark chart that bench/chart.py draws from results.

    check_chart.py --chart bench/chart.py

Draws the chart of a made-up set of results (the shape bench/measure.py
writes) and reads the SVG back: it must be well-formed; there must be one
bar for every program timed on a workload with a cat baseline and none
for a peer that does not take part, a skipped one or a wrong output; the
bars must stand on one line, with heights on one log scale of the ratios
to cat; W7's line must have a point per list length on a log scale of its
times; the workloads left out must be named. Where rsvg-convert is
installed the SVG must also render to a PNG.

Exits 0 when all is well, 1 with a list of the problems otherwise.
"""
import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def row(wid, title, times, peers=(), **extra):
    return dict({"id": wid, "key": extra.pop("key", wid), "title": title,
                 "times": times, "peers": list(peers), "problems": [],
                 "cat_baseline": True}, **extra)


RESULTS = {
    "mode": "full",
    "skipped": {"gpp": "not installed"},
    "rows": [
        row("W1", "prose, 64 MiB, no macro calls",
            {"qz": 0.435, "cat": 0.0914, "cpp": 8.25}, ["gpp", "cpp"]),
        row("W2", "2,000,000 calls of a two-argument macro",
            {"qz": 1.29, "cat": 0.165, "cpp": 4.49}, ["gpp", "cpp"]),
        row("W3", "counting loop", {"qz": 2.59, "cat": 0.0042},
            cat_baseline=False),
        row("W4", "256 MiB into a diversion", {"qz": 2.76, "cat": 1.41}),
        row("W5", "text builtins", {"qz": 2.72, "cat": 0.0804},
            problems=["output differs"]),
        row("W7", "list recursion, 1,000 items", {"qz": 0.132, "cat": 0.009},
            key="W7-1000", series="W7", n=1000, cat_baseline=False),
        row("W7", "list recursion, 2,000 items", {"qz": 0.432, "cat": 0.009},
            key="W7-2000", series="W7", n=2000, cat_baseline=False),
        row("W7", "list recursion, 4,000 items", {"qz": 1.69, "cat": 0.006},
            key="W7-4000", series="W7", n=4000, cat_baseline=False),
        row("W7", "list recursion, 8,000 items", {"qz": 6.8, "cat": 0.007},
            key="W7-8000", series="W7", n=8000, cat_baseline=False),
        row("W9", "start-up, an empty input", {"qz": 0.0085, "cat": 0.0117}),
    ],
}
# (workload, program) pairs that must have a bar.
BARS = {("W1", "qz"), ("W1", "cpp"), ("W2", "qz"), ("W2", "cpp"),
        ("W4", "qz"), ("W9", "qz")}


def one_scale(pairs, what, problems):
    """pairs of (log value, pixel position): one linear map for all."""
    (l0, p0), (l1, p1) = min(pairs), max(pairs)
    if l1 == l0:
        problems.append(f"{what}: every value is the same")
        return
    k = (p1 - p0) / (l1 - l0)
    for lv, pos in pairs:
        if abs(p0 + k * (lv - l0) - pos) > 0.6:
            problems.append(f"{what}: {10 ** lv:.4g} at {pos:.1f}, not on the "
                            f"log scale of the others ({p0 + k * (lv - l0):.1f})")
    return k


def check(svg_text, problems):
    root = ET.fromstring(svg_text)
    if root.tag != SVG + "svg" or not root.get("viewBox"):
        problems.append(f"root element {root.tag} without a viewBox")
    words = " ".join(t.text or "" for t in root.iter(SVG + "text"))

    bars = [r for r in root.iter(SVG + "rect")
            if "bar" in r.get("class", "").split()]
    got = {(b.get("data-row"), b.get("class").split()[1]) for b in bars}
    if got != BARS or len(bars) != len(BARS):
        problems.append(f"bars for {sorted(got)}, expected {sorted(BARS)}")
    by_key = {r["key"]: r for r in RESULTS["rows"]}
    bottoms, heights = set(), []
    for b in bars:
        r = by_key[b.get("data-row")]
        ratio = r["times"][b.get("class").split()[1]] / r["times"]["cat"]
        if not math.isclose(float(b.get("data-ratio")), ratio, rel_tol=1e-5):
            problems.append(f"{b.get('data-row')}: ratio {b.get('data-ratio')},"
                            f" expected {ratio:.6g}")
        y, h = float(b.get("y")), float(b.get("height"))
        bottoms.add(round(y + h, 1))
        heights.append((math.log10(ratio), h))
    if len(bottoms) != 1:
        problems.append(f"the bars stand on different lines: {sorted(bottoms)}")
    if heights and (one_scale(heights, "bar heights", problems) or 0) <= 0:
        problems.append("a larger ratio does not give a taller bar")
    for note in ("skipped", "wrong output"):
        if note not in words:
            problems.append(f"no {note!r} in place of a bar")

    lines = [p for p in root.iter(SVG + "polyline")
             if p.get("class") == "growth"]
    if len(lines) != 1:
        problems.append(f"{len(lines)} W7 lines, expected 1")
    else:
        pts = [tuple(map(float, p.split(",")))
               for p in lines[0].get("points").split()]
        series = [r for r in RESULTS["rows"] if r.get("series") == "W7"]
        if len(pts) != len(series):
            problems.append(f"the W7 line has {len(pts)} points for "
                            f"{len(series)} lengths")
        else:
            if any(b[0] <= a[0] for a, b in zip(pts, pts[1:])):
                problems.append("the W7 points do not go left to right")
            # Up the page is a smaller y.
            k = one_scale([(math.log10(r["times"]["qz"]), y)
                           for r, (_, y) in zip(series, pts)],
                          "W7 times", problems)
            if k is not None and k >= 0:
                problems.append("a longer W7 time is drawn lower")
            one_scale([(math.log10(r["n"]), x)
                       for r, (x, _) in zip(series, pts)],
                      "W7 lengths", problems)
    if not re.search(r"Not drawn: W3\b", words):
        problems.append("W3, which has no cat baseline, is not named as left "
                        "out")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--chart", required=True)
    opts = ap.parse_args()
    problems = []
    with tempfile.TemporaryDirectory() as work:
        results = os.path.join(work, "results.json")
        svg = os.path.join(work, "chart.svg")
        with open(results, "w") as f:
            json.dump(RESULTS, f)
        res = subprocess.run([sys.executable, opts.chart, results, svg,
                              "--subtitle", "made-up figures"],
                             capture_output=True, text=True)
        if res.returncode != 0:
            print(f"chart.py failed:\n{res.stdout}{res.stderr}")
            return 1
        with open(svg, encoding="utf-8") as f:
            try:
                check(f.read(), problems)
            except ET.ParseError as e:
                problems.append(f"the SVG is not well-formed: {e}")
        if shutil.which("rsvg-convert"):
            png = os.path.join(work, "chart.png")
            res = subprocess.run(["rsvg-convert", "-o", png, svg],
                                 capture_output=True, text=True)
            head = b""
            if res.returncode == 0:
                with open(png, "rb") as f:
                    head = f.read(8)
            if head != b"\x89PNG\r\n\x1a\n":
                problems.append(f"rsvg-convert cannot render it: "
                                f"{res.stderr.strip()}")
        else:
            print("rsvg-convert is not installed: the rendering is not checked")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
