#!/usr/bin/env python3
"""Draws the benchmark results as an SVG bar chart.

Usage: bench/chart.py RESULTS.json OUT.svg [--subtitle TEXT]

RESULTS.json is what bench/measure.py writes. The left panel has one group
of bars per workload that has a `cat` baseline: the time of qz, gpp and
cpp -P as a multiple of cat's on the same input, on a log scale, with
cat's own time as the 1x line. The right panel draws W7's times against
the length of its list on log-log axes, with the slopes of linear and of
quadratic growth from its first point for comparison. Only the standard
library is used; the SVG needs no fonts or scripts beyond a sans-serif
face.
"""
import argparse
import json
import math
import sys
from html import escape

WIDTH, HEIGHT = 980, 490
PROGRAMS = [("qz", "qz", "#2b6cb0"), ("gpp", "gpp", "#dd8a2b"),
            ("cpp", "cpp -P", "#4a9a4a")]
SERIES = "W7"
FONT = "font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\""


def text(x, y, s, size=12, anchor="start", weight="normal", fill="#222",
         extra=""):
    return (f'<text x="{x:.1f}" y="{y:.1f}" font-size="{size}" '
            f'text-anchor="{anchor}" font-weight="{weight}" fill="{fill}"'
            f'{extra}>{escape(s)}</text>')


def ratio_label(r):
    return f"{r:.2g}x" if r < 10 else f"{r:.0f}x"


def time_label(t):
    if t < 1:
        return f"{t * 1000:.3g} ms"
    return f"{t:.3g} s" if t < 1000 else f"{t:,.0f} s"


def count_label(n):
    return f"{n / 1000:g}k" if n >= 1000 and n % 100 == 0 else f"{n:,}"


def decades(lo, hi):
    """Powers of ten that bracket [lo, hi], at least one decade apart."""
    a = math.floor(math.log10(lo) + 1e-9)
    b = math.ceil(math.log10(hi) - 1e-9)
    return a, max(b, a + 1)


def wrap(s, width):
    lines, line = [], ""
    for word in s.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return lines + [line] if line else lines


def bar_panel(rows, skipped, x0, y0, w, h):
    """Bars of program time / cat time per workload, log scale."""
    groups = []
    for row in rows:
        t = row.get("times", {})
        if not row.get("cat_baseline", True) or not t.get("cat") or \
                row.get("series"):
            continue
        bars = []
        for key, _, _ in PROGRAMS:
            if key == "qz" or key in row.get("peers", []):
                if key in skipped and key != "qz":
                    bars.append((key, None, "skipped"))
                elif t.get(key) and not (key == "qz" and row.get("problems")):
                    bars.append((key, t[key] / t["cat"], None))
                else:
                    bars.append((key, None, "wrong output" if key == "qz"
                                 else "not timed"))
        groups.append((row, bars))
    out = [f'<g class="bars">']
    ratios = [r for _, bars in groups for _, r, _ in bars if r]
    if not ratios:
        out.append(text(x0 + w / 2, y0 + h / 2, "no workload with a cat "
                        "baseline was measured", anchor="middle"))
        return out + ["</g>"]
    a, b = decades(min(ratios + [1]), max(ratios + [1]))
    # The top is the first 1, 2 or 5 times a power of ten with room above
    # the tallest bar for its label.
    ceiling = next(m * 10.0 ** e for e in range(a, b + 1) for m in (1, 2, 5)
               if m * 10.0 ** e >= max(ratios) * 1.15)
    plot_top, plot_bottom = y0 + 20, y0 + h - 60
    def y_of(r):
        return plot_bottom - (math.log10(r) - a) / (math.log10(ceiling) - a) * \
            (plot_bottom - plot_top)
    # Grid: every decade, and 2 and 5 within it.
    for e in range(a, b + 1):
        for m in (1, 2, 5):
            v = m * 10.0 ** e
            if v > ceiling * 1.0001:
                break
            y = y_of(v)
            major = m == 1 or v >= ceiling
            out.append(f'<line x1="{x0}" y1="{y:.1f}" x2="{x0 + w}" '
                       f'y2="{y:.1f}" stroke="{"#bbb" if major else "#e4e4e4"}"'
                       f' stroke-width="1"/>')
            if major:
                label = "cat = 1x" if e == 0 else ratio_label(v)
                out.append(text(x0 - 6, y + 4, label, 11, "end",
                                fill="#222" if e == 0 else "#555"))
    y1 = y_of(1)
    out.append(f'<line class="cat" x1="{x0}" y1="{y1:.1f}" x2="{x0 + w}" '
               f'y2="{y1:.1f}" stroke="#222" stroke-width="1.5" '
               'stroke-dasharray="6 4"/>')
    gw = w / len(groups)
    bw = min(28, (gw - 20) / len(PROGRAMS))
    for i, (row, bars) in enumerate(groups):
        gx = x0 + i * gw + (gw - bw * len(bars)) / 2
        for j, (key, r, note) in enumerate(bars):
            colour = dict((k, c) for k, _, c in PROGRAMS)[key]
            bx = gx + j * bw
            if r is None:
                out.append(text(bx + bw / 2, plot_bottom - 4, note, 9,
                                "middle", fill="#777",
                                extra=f' transform="rotate(-90 {bx + bw / 2:.1f}'
                                f' {plot_bottom - 4:.1f})" dx="4" dy="3"'))
                continue
            top = y_of(r)
            out.append(f'<rect class="bar {key}" data-row="{row["key"]}" '
                       f'data-ratio="{r:.6g}" x="{bx + 1:.1f}" y="{top:.1f}" '
                       f'width="{bw - 2:.1f}" height="{plot_bottom - top:.1f}"'
                       f' fill="{colour}"><title>{escape(row["id"])} '
                       f'{escape(dict((k, n) for k, n, _ in PROGRAMS)[key])}: '
                       f'{ratio_label(r)} cat</title></rect>')
            out.append(text(bx + bw / 2, top - 4, ratio_label(r), 10,
                            "middle"))
        cx = x0 + i * gw + gw / 2
        out.append(text(cx, plot_bottom + 16, row["id"], 12, "middle",
                        "bold"))
        for k, line in enumerate(wrap(row["title"], 20)[:3]):
            out.append(text(cx, plot_bottom + 30 + 12 * k, line, 9.5,
                            "middle", fill="#555"))
    out.append(f'<line x1="{x0}" y1="{plot_bottom}" x2="{x0 + w}" '
               f'y2="{plot_bottom}" stroke="#444"/>')
    return out + ["</g>"]


def series_panel(rows, x0, y0, w, h):
    """qz's time against the list length, log-log, with reference slopes."""
    pts = [(r["n"], r["times"]["qz"]) for r in rows
           if r.get("series") == SERIES and r.get("times", {}).get("qz")]
    out = ['<g class="series">',
           text(x0 + w / 2, y0 + 8, f"{SERIES}: time against list length", 12,
                "middle", "bold")]
    if len(pts) < 2:
        out.append(text(x0 + w / 2, y0 + h / 2, "not measured", 12, "middle"))
        return out + ["</g>"]
    n0, t0 = pts[0]
    last = pts[-1][0] / n0
    refs = [("linear, 2x per doubling", 1, "#999"),
            ("quadratic, 4x per doubling", 2, "#c44")]
    values = [t for _, t in pts] + [t0 * last ** p for _, p, _ in refs]
    # Some room below the first point and above the last for their labels.
    a, b = decades(min(values) / 1.5, max(values) * 1.5)
    top, bottom = y0 + 30, y0 + h - 60
    left, right = x0 + 10, x0 + w - 20
    def x_of(n):
        return left + math.log2(n / n0) / math.log2(last) * (right - left)
    def y_of(t):
        return bottom - (math.log10(t) - a) / (b - a) * (bottom - top)
    for e in range(a, b + 1):
        y = y_of(10.0 ** e)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{right}" y2="{y:.1f}"'
                   ' stroke="#ddd"/>')
        out.append(text(left - 6, y + 4, time_label(10.0 ** e), 10, "end",
                        fill="#555"))
    for label, p, colour in refs:
        out.append(f'<line class="ref" x1="{x_of(n0):.1f}" y1="{y_of(t0):.1f}" '
                   f'x2="{x_of(pts[-1][0]):.1f}" '
                   f'y2="{y_of(t0 * last ** p):.1f}" stroke="{colour}" '
                   'stroke-width="1.2" stroke-dasharray="5 4"/>')
    points = " ".join(f"{x_of(n):.1f},{y_of(t):.1f}" for n, t in pts)
    out.append(f'<polyline class="growth" points="{points}" fill="none" '
               f'stroke="{PROGRAMS[0][2]}" stroke-width="2.5"/>')
    for n, t in pts:
        x, y = x_of(n), y_of(t)
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="3.5" '
                   f'fill="{PROGRAMS[0][2]}"/>')
        # Below and right of a point the rising line leaves room; the last
        # one is labelled on its left.
        if n == pts[-1][0]:
            out.append(text(x - 7, y - 6, time_label(t), 10, "end"))
        else:
            out.append(text(x + 7, y + 13, time_label(t), 10))
        out.append(text(x, bottom + 16, count_label(n), 10, "middle",
                        fill="#555"))
    out.append(text((left + right) / 2, bottom + 32, "items in the list", 10,
                    "middle", fill="#555"))
    for k, (label, _, colour) in enumerate(refs):
        ly = bottom + 46 + 13 * k
        out.append(f'<line x1="{left}" y1="{ly - 4}" x2="{left + 22}" '
                   f'y2="{ly - 4}" stroke="{colour}" stroke-dasharray="5 4"/>')
        out.append(text(left + 28, ly, label, 10, fill="#555"))
    return out + ["</g>"]


def chart(results, subtitle=""):
    rows = results.get("rows", [])
    skipped = results.get("skipped", {})
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" '
             f'height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}" {FONT}>',
             f'<rect width="{WIDTH}" height="{HEIGHT}" fill="#fff"/>',
             text(20, 26, "Time as a multiple of cat's on the same input "
                  "(log scale)", 15, weight="bold")]
    load = results.get("load_average")
    if load:
        subtitle += (", " if subtitle else "") + \
            f"load average {load[0]} to {load[-1]}"
    if subtitle:
        parts.append(text(20, 44, subtitle, 11, fill="#555"))
    for k, (key, name, colour) in enumerate(PROGRAMS):
        lx = 420 + 80 * k
        parts.append(f'<rect x="{lx}" y="{56}" width="12" height="12" '
                     f'fill="{colour}"/>')
        parts.append(text(lx + 17, 66, name, 12))
    parts += bar_panel(rows, skipped, 70, 70, 590, HEIGHT - 100)
    parts += series_panel(rows, 740, 70, 220, HEIGHT - 100)
    left_out = [r["id"] for r in rows
                if not r.get("cat_baseline", True) and not r.get("series")]
    left_out = list(dict.fromkeys(left_out))
    if left_out:
        names = ", ".join(left_out[:-1]) + (" and " if len(left_out) > 1
                                              else "") + left_out[-1]
        parts.append(text(20, HEIGHT - 10, f"Not drawn: {names}, whose cat "
                          "reads a small input of another shape, so that "
                          "it is no baseline; see the table.", 10,
                          fill="#555"))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("results")
    ap.add_argument("out")
    ap.add_argument("--subtitle", default="")
    opts = ap.parse_args()
    with open(opts.results) as f:
        results = json.load(f)
    with open(opts.out, "w", encoding="utf-8") as f:
        f.write(chart(results, opts.subtitle))
    return 0


if __name__ == "__main__":
    sys.exit(main())
