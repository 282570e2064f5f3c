#!/usr/bin/env python3
"""Writes a large macro library, a file that uses it, and what that prints.

Usage: bench/genlib.py [--quick] OUTDIR

The library is what bench/freeze measures: the time to read its sources
against the time to reload its frozen state. It is shaped like a real one:
`lib.qz` includes five parts, and the parts define

- lib-core.qz: loop and list macros (forloop, foreach, join, map);
- lib-words.qz: text macros, each a short phrase;
- lib-funcs.qz: macros with arguments that call format, eval and substr;
- lib-tables.qz: tables of squares and hexadecimal numbers, built while
  the library is read by forloop calls that define one macro per entry;
- lib-names.qz: capitalised forms of words, built by foreach and
  translit while the library is read.

Everything is derived from a fixed seed, so the same mode gives the same
files on every machine. OUTDIR/use.qz calls macros of every part, and
OUTDIR/lib.json holds the sizes, the number of macros and the exact text
that use.qz must print after the library, computed here independently of
qz.
"""
import argparse
import hashlib
import json
import os
import sys

from gen import ADJECTIVES, NOUNS, Rng, SMALL, VERBS

# (full, quick): text macros, macros with arguments, table entries (each
# gives a square and a hexadecimal macro), words given a capitalised form.
SIZES = {"words": (20_000, 2_000), "funcs": (5_000, 500),
         "table": (10_000, 1_000), "names": (2_000, 200)}
# Items per foreach call: the list is copied once per item, so long lists
# cost their square.
NAMES_PER_CALL = 40

CORE = """\
divert(-1)
# forloop(var, from, to, text): text once for every number from `from' to
# `to', with var defined as the number.
define(`forloop', `ifelse(`$#', `0', ``$0'',
  `pushdef(`$1', `$2')_forloop(`$1', `$3', `$4')popdef(`$1')')')
define(`_forloop', `ifelse(eval($1 <= `$2'), 1,
  `$3`'define(`$1', incr($1))$0(`$1', `$2', `$3')')')
# foreach(var, `a, b, c', text): text once for every item of the list.
define(`foreach', `ifelse(`$#', `0', ``$0'', `$2', `', ,
  `pushdef(`$1')_foreach(`$1', `$3', $2)popdef(`$1')')')
define(`_foreach', `define(`$1', `$3')$2`'ifelse(eval($# > 3), 1,
  `$0(`$1', `$2', shift(shift(shift($@))))')')
# join(sep, items...) and map(name, items...).
define(`join', `ifelse(`$#', `0', ``$0'', eval($# > 2), 1,
  `$2`'$1`'$0(`$1', shift(shift($@)))', `$2')')
define(`map', `ifelse(`$#', `0', ``$0'', eval($# > 1), 1,
  `$1(`$2')`'ifelse(eval($# > 2), 1, `,$0(`$1', shift(shift($@)))')')')
divert(0)dnl
"""


def phrase(rng):
    words = [rng.pick(ADJECTIVES), rng.pick(NOUNS), rng.pick(VERBS),
             rng.pick(SMALL), rng.pick(NOUNS)]
    return " ".join(words[:3 + rng.below(3)])


def wrap(lines):
    """A library part: definitions only, their newlines thrown away."""
    return "divert(-1)\n" + "".join(lines) + "divert(0)dnl\n"


def generate(sizes, rng):
    """{file name: text}, the macro count, and the expected output."""
    n_words, n_funcs = sizes["words"], sizes["funcs"]
    n_table, n_names = sizes["table"], sizes["names"]
    files = {"lib-core.qz": CORE}

    words = [phrase(rng) for _ in range(n_words)]
    files["lib-words.qz"] = wrap(
        f"define(`w{i:05d}', `{w}')\n" for i, w in enumerate(words))

    # f(name, n): the name padded to the width of this macro, and n times
    # its factor; a different width and factor for each macro.
    funcs = [(4 + rng.below(12), 1 + rng.below(97)) for _ in range(n_funcs)]
    files["lib-funcs.qz"] = wrap(
        f"define(`f{i:04d}', `format(`%-{w}s|%6d', substr(`$1', 0, {w}), "
        f"eval(`$2' * {k}))')\n" for i, (w, k) in enumerate(funcs))

    files["lib-tables.qz"] = wrap([
        f"forloop(`i', 1, {n_table}, `define(`sq'i, eval(i * i))')\n",
        f"forloop(`i', 1, {n_table}, `define(`hex'i, eval(i, 16, 4))')\n"])

    # Distinct lower-case names: a noun and a number.
    names = [f"{rng.pick(NOUNS)}{i}" for i in range(n_names)]
    calls = []
    for lo in range(0, n_names, NAMES_PER_CALL):
        chunk = ", ".join(names[lo:lo + NAMES_PER_CALL])
        calls.append(f"foreach(`n', `{chunk}', "
                     "`define(`cap_'n, translit(substr(n, 0, 1), `a-z', "
                     "`A-Z')`'substr(n, 1))')\n")
    files["lib-names.qz"] = wrap(calls)

    files["lib.qz"] = "".join(f"include(`{name}')dnl\n" for name in (
        "lib-core.qz", "lib-words.qz", "lib-funcs.qz", "lib-tables.qz",
        "lib-names.qz"))

    # use.qz: a few calls into every part; expected is what they print.
    use, expected = [], []
    for i in (0, n_words // 2, n_words - 1):
        use.append(f"w{i:05d}\n")
        expected.append(words[i] + "\n")
    for i in (0, n_funcs - 1):
        w, k = funcs[i]
        use.append(f"f{i:04d}(`benchmark', 12)\n")
        expected.append(f"{'benchmark'[:w]:<{w}}|{12 * k:6d}\n")
    for i in (1, n_table // 3, n_table):
        use.append(f"sq{i} hex{i}\n")
        expected.append(f"{i * i} {i:04x}\n")
    for i in (0, n_names - 1):
        use.append(f"cap_{names[i]}\n")
        expected.append(names[i].capitalize() + "\n")
    use.append("join(`+', map(`indir', `sq1', `sq2', `sq3'))\n")
    expected.append("1+4+9\n")
    files["use.qz"] = "".join(use)

    # The core's six, and every definition the parts make.
    count = 6 + n_words + n_funcs + 2 * n_table + n_names
    return files, count, "".join(expected)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quick", action="store_true", help="a tenth the size")
    ap.add_argument("outdir")
    opts = ap.parse_args()
    sizes = {k: v[1 if opts.quick else 0] for k, v in SIZES.items()}
    files, count, expected = generate(sizes, Rng(0x51ED27A1B0C3D4E5))
    os.makedirs(opts.outdir, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(opts.outdir, name), "w", encoding="ascii",
                  newline="\n") as f:
            f.write(text)
    data = expected.encode("ascii")
    manifest = {
        "mode": "quick" if opts.quick else "full", "sizes": sizes,
        "macros": count, "library": "lib.qz", "use": "use.qz",
        "source_bytes": sum(len(t) for n, t in files.items() if n != "use.qz"),
        "expect": {"size": len(data),
                   "sha256": hashlib.sha256(data).hexdigest()}}
    with open(os.path.join(opts.outdir, "lib.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
