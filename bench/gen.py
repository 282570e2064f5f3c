#!/usr/bin/env python3
"""Writes the benchmark workloads for qz and its peers.

Usage: bench/gen.py [--quick] OUTDIR

Everything is derived from a fixed seed with a generator defined here, so the
same mode always yields byte-identical files on every machine and Python
version. OUTDIR/manifest.json lists the workloads: the input of each program,
which peers take part, and a digest of the exact output qz must produce (and
of the whitespace-separated words the peers must produce), so that bench/run
can check every program's output before it times anything.

The prose vocabulary avoids every builtin name and every word the C
preprocessor predefines, so prose never contains a macro call for any of the
programs.
"""
import argparse
import hashlib
import json
import os
import sys

GEN_VERSION = 3
MIB = 1024 * 1024

# (workload, full size, quick size): sizes in bytes for W1, W4, W5, counts for
# the others; W7 is a series of list lengths.
SIZES = {
    "W1": (64 * MIB, 4 * MIB),
    "W2": (2_000_000, 100_000),
    "W3": (1_000_000, 50_000),
    "W4": (256 * MIB, 16 * MIB),
    "W5": (10 * MIB, 1 * MIB),
    "W6": (1_000_000, 50_000),
    "W7": ([1000, 2000, 4000, 8000], [250, 500, 1000, 2000]),
    "W8": (100_000, 100_000),
    "W9": (0, 0),
    "W10": (10_000_000, 500_000),
}

# The limits qz is meant to stay within; measure.py says whether it did.
# "cat", "gpp", "cpp": most qz may take as a multiple of that program's time;
# "rss_mib": peak resident memory must stay under it; "speedup": the row must
# be at least that many times faster than the row it names.
TARGETS = {
    "W1": {"cat": 4, "gpp": 1 / 8, "cpp": 1 / 8},
    "W2": {"gpp": 1 / 2, "cpp": 1 / 2},
    "W4": {"cat": 4, "rss_mib": 16},
    "W6": {"rss_mib": 16},
    "W10": {"rss_mib": 16},
}

# Workloads whose instruction count callgrind measures (repeatable where
# times are not).
CALLGRIND = {"W1", "W2"}

NOUNS = """time year people way day thing woman life child world school family
student group country problem hand part place week company question work
night point home water room mother area money story fact month lot study book
eye job business issue side kind head house service friend father hour game
line member car city community president team minute idea kid body back
parent face level office door health person art war history party result
morning reason research girl guy moment air teacher education river garden
window bridge market letter voice island forest winter summer village road
stone field harbor kitchen table lamp mountain valley meadow candle ship
""".split()
ADJECTIVES = """good new first last long great little own other old right big
high different small large next early young important few public bad same
able quiet green bright calm distant narrow gentle sudden hollow steady
silver golden careful patient curious honest simple ancient""".split()
VERBS = """walks runs carries builds writes reads finds keeps holds brings
follows watches opens closes turns leaves moves waits grows falls rises seems
tells asks shows makes takes gives paints sings""".split()
GERUNDS = """walking running carrying building writing reading finding keeping
holding bringing following watching opening closing turning moving waiting
growing falling rising telling asking showing making taking giving painting
singing""".split()
SMALL = """the a an of to in on at by with from over under near after before
and but or so yet because while although when where""".split()
ALL_WORDS = NOUNS + ADJECTIVES + VERBS + GERUNDS + SMALL

# Names that must never occur as a word of the generated prose.
FORBIDDEN = set("""define undefine pushdef popdef defn builtin indir ifdef ifelse
shift dumpdef dnl changequote changecom divert divnum undivert errprint
qzexit qzwrap include sinclude syscmd esyscmd sysval maketemp mkstemp len
index substr translit regexp patsubst format eval incr decr traceon traceoff
debugmode debugfile unix linux proc f loop count done para
each""".split())
assert not FORBIDDEN & set(ALL_WORDS)


class Rng:
    """64-bit linear congruential generator; the high bits are used."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state * 6364136223846793005 +
                      1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return self.state >> 33

    def below(self, n):
        return self.next() % n

    def pick(self, seq):
        return seq[self.next() % len(seq)]


def sentence(rng):
    n = 6 + rng.below(9)
    words = []
    for i in range(n):
        kind = rng.below(10)
        if kind < 3:
            w = rng.pick(NOUNS)
        elif kind < 5:
            w = rng.pick(SMALL)
        elif kind < 7:
            w = rng.pick(ADJECTIVES)
        elif kind < 9:
            w = rng.pick(VERBS)
        else:
            w = rng.pick(GERUNDS)
        words.append(w)
    words[0] = words[0].capitalize()
    out = []
    i = 0
    while i < n:
        r = rng.below(24)
        if r == 0 and i + 3 < n:
            out.append("(" + words[i] + " " + words[i + 1] + ")")
            i += 2
            continue
        w = words[i]
        if i + 1 < n:
            if r in (1, 2, 3):
                w += ","
            elif r == 4:
                w += ";"
            elif r == 5:
                w += ":"
            elif r == 6:
                w += " -"
        out.append(w)
        i += 1
    return " ".join(out) + rng.pick([".", ".", ".", ".", "?", "!"])


def paragraph(rng):
    """A few wrapped lines of prose, ending with a newline."""
    text = " ".join(sentence(rng) for _ in range(2 + rng.below(5)))
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > 72:
            lines.append(line)
            line = word
        else:
            line = line + " " + word if line else word
    lines.append(line)
    return "\n".join(lines) + "\n"


class Digest:
    """Exact digest of a text and digest of its whitespace-separated words."""

    def __init__(self):
        self.exact = hashlib.sha256()
        self.words = hashlib.sha256()
        self.size = 0

    def add(self, text):
        data = text.encode("ascii")
        self.exact.update(data)
        self.size += len(data)
        words = text.split()
        if words:
            self.words.update((" ".join(words) + " ").encode("ascii"))

    def record(self):
        return {"size": self.size, "sha256": self.exact.hexdigest(),
                "words_sha256": self.words.hexdigest()}


class Out:
    """Buffered writer that also digests what it writes."""

    def __init__(self, path):
        self.f = open(path, "w", encoding="ascii", newline="\n")
        self.buf = []
        self.pending = 0
        self.size = 0

    def write(self, text):
        self.buf.append(text)
        self.pending += len(text)
        self.size += len(text)
        if self.pending > 4 * MIB:
            self.flush()

    def flush(self):
        self.f.write("".join(self.buf))
        self.buf, self.pending = [], 0

    def close(self):
        self.flush()
        self.f.close()


def prose(rng, target, sinks, digest=None):
    """Writes at least target bytes of prose, paragraphs separated by blank
    lines, to every sink."""
    pool = [paragraph(rng) for _ in range(3000)]
    written = 0
    while written < target:
        p = pool[rng.below(len(pool))] + "\n"
        for s in sinks:
            s.write(p)
        if digest:
            digest.add(p)
        written += len(p)


def gen_w1(d, size, rng):
    out = Out(os.path.join(d, "w1.txt"))
    dg = Digest()
    prose(rng, size, [out], dg)
    out.close()
    return {"id": "W1", "title": f"prose, {mib(size)}, no macro calls",
            "qz": "w1.txt", "cat": "w1.txt",
            "peers": {"gpp": "w1.txt", "cpp": "w1.txt"},
            "expect": dg.record()}


def gen_w2(d, calls, rng):
    qz = Out(os.path.join(d, "w2.qz"))
    cpp = Out(os.path.join(d, "w2.c"))
    qz.write("define(`f', `$2 $1')dnl\n")
    cpp.write("#define f(a,b) b a\n")
    dg = Digest()
    per_line = 8
    pool = []
    for _ in range(4096):
        pairs = [(rng.pick(ALL_WORDS), rng.pick(ALL_WORDS))
                 for _ in range(per_line)]
        pool.append(pairs)
    left = calls
    while left > 0:
        pairs = pool[rng.below(len(pool))][:left]
        left -= len(pairs)
        line = " ".join(f"f({a},{b})" for a, b in pairs) + "\n"
        qz.write(line)
        cpp.write(line)
        dg.add(" ".join(f"{b} {a}" for a, b in pairs) + "\n")
    qz.close()
    cpp.close()
    return {"id": "W2", "title": f"{calls:,} calls of a two-argument macro",
            "qz": "w2.qz", "cat": "w2.qz",
            "peers": {"gpp": "w2.c", "cpp": "w2.c"},
            "expect": dg.record()}


def gen_w3(d, n, rng):
    with open(os.path.join(d, "w3.qz"), "w") as f:
        f.write("define(`count', `ifelse(`$1', `$2', `', `eval($1 * 3 + 1)\n"
                "count(incr($1), `$2')')')dnl\n")
        f.write(f"count(0, {n})dnl\n")
    dg = Digest()
    step = 10000
    for lo in range(0, n, step):
        dg.add("".join(f"{3 * i + 1}\n" for i in range(lo, min(n, lo + step))))
    return {"id": "W3", "title": f"counting loop, {n:,} iterations",
            "qz": "w3.qz", "cat": "w3.qz", "peers": {}, "cat_baseline": False,
            "expect": dg.record()}


def gen_w4(d, size, rng):
    out = Out(os.path.join(d, "w4.qz"))
    dg = Digest()
    out.write("divert(1)dnl\n")
    prose(rng, size, [out], dg)
    out.write("divert(0)dnl\nundivert(1)dnl\n")
    out.close()
    return {"id": "W4", "title": f"{mib(size)} into a diversion, released",
            "qz": "w4.qz", "cat": "w4.qz", "peers": {},
            "expect": dg.record()}


W5_MACRO = """define(`proc', `format(`%-6s %6d %04x', `para', len(`$1'), index(`$1', `e'))
patsubst(`$1', `\\([a-z]+\\)ing\\>', `\\1ed')
translit(`$1', `a-z', `A-Z')
regexp(`$1', `\\(\\w+\\), \\(\\w+\\)', `\\2 before \\1')
')dnl
"""


def w5_expected(p):
    """What proc(`p') expands to, computed independently."""
    import re
    e = p.find("e")
    fmt = f"{'para':<6} {len(p):6d} {e & 0xFFFFFFFF:04x}"
    sub = re.sub(r"([a-z]+)ing\b", r"\1ed", p)
    up = p.upper()
    m = re.search(r"(\w+), (\w+)", p)
    rx = f"{m.group(2)} before {m.group(1)}" if m else ""
    return f"{fmt}\n{sub}\n{up}\n{rx}\n\n"


def gen_w5(d, size, rng):
    out = Out(os.path.join(d, "w5.qz"))
    out.write(W5_MACRO)
    dg = Digest()
    pool = [paragraph(rng) for _ in range(3000)]
    written = 0
    while written < size:
        p = pool[rng.below(len(pool))]
        out.write("proc(`" + p + "')\n")
        dg.add(w5_expected(p))
        written += len(p)
    out.close()
    return {"id": "W5", "title": f"patsubst, regexp, translit, format "
            f"over {mib(size)}",
            "qz": "w5.qz", "cat": "w5.qz", "peers": {},
            "expect": dg.record()}


def gen_w6(d, n, rng, wid="W6"):
    name = wid.lower() + ".qz"
    with open(os.path.join(d, name), "w") as f:
        f.write("define(`loop', `ifelse(`$1', `0', `done\n"
                "', `loop(decr(`$1'))')')dnl\n")
        f.write(f"loop({n})dnl\n")
    dg = Digest()
    dg.add("done\n")
    return {"id": wid, "title": f"tail-recursive loop, {n:,} iterations",
            "qz": name, "cat": name, "peers": {}, "cat_baseline": False,
            "expect": dg.record(), "memory": True}


def gen_w7(d, sizes, rng):
    """One row per list length: a macro that prints its first argument and
    calls itself on shift($@)."""
    rows = []
    for n in sizes:
        name = f"w7-{n}.qz"
        with open(os.path.join(d, name), "w") as f:
            f.write("define(`each', `ifelse(`$#', `1', `<$1>\n"
                    "', `<$1>\neach(shift($@))')')dnl\n")
            f.write("each(" + ",".join(f"x{i}" for i in range(1, n + 1)) +
                    ")dnl\n")
        dg = Digest()
        dg.add("".join(f"<x{i}>\n" for i in range(1, n + 1)))
        rows.append({"id": "W7", "key": f"W7-{n}",
                     "title": f"list recursion with `shift` and `$@`, "
                     f"{n:,} items",
                     "qz": name, "cat": name, "peers": {},
                     "cat_baseline": False, "series": "W7", "n": n,
                     "expect": dg.record()})
    return rows


def w8_body(rng):
    return " ".join(rng.pick(ALL_WORDS) for _ in range(3 + rng.below(6)))


def gen_w8(d, n, rng):
    """n definitions; the same state re-read, and reloaded from the frozen
    file that measure.py has qz write from them."""
    bodies = [w8_body(rng) for _ in range(n)]
    out = Out(os.path.join(d, "w8-defs.qz"))
    for i, body in enumerate(bodies, 1):
        out.write(f"define(`m{i:06d}', `{body}')dnl\n")
    out.close()
    probe = [1, n // 2, n]
    with open(os.path.join(d, "w8-use.qz"), "w") as f:
        f.write("".join(f"m{i:06d}\n" for i in probe))
    dg = Digest()
    dg.add("".join(bodies[i - 1] + "\n" for i in probe))
    common = {"id": "W8", "peers": {}, "cat_baseline": False,
              "expect": dg.record()}
    return [dict(common, key="W8-read",
                 title=f"re-reading {n:,} definitions",
                 qz=["w8-defs.qz", "w8-use.qz"], cat="w8-defs.qz"),
            dict(common, key="W8-frozen",
                 title=f"`-R` of the frozen file of {n:,} definitions",
                 setup=[["-F", "w8.frz", "w8-defs.qz"]],
                 qz=["-R", "w8.frz", "w8-use.qz"], cat="w8.frz",
                 speedup={"over": "W8-read", "min": 10})]


def gen_w9(d, _n, rng):
    open(os.path.join(d, "w9-empty.txt"), "w").close()
    return {"id": "W9", "title": "start-up, an empty input",
            "qz": "w9-empty.txt", "cat": "w9-empty.txt", "peers": {},
            "expect": Digest().record()}


def gen_w10(d, n, rng):
    return gen_w6(d, n, rng, "W10")


def mib(size):
    return f"{size // MIB} MiB" if size % MIB == 0 else f"{size:,} bytes"


GENERATORS = [("W1", gen_w1), ("W2", gen_w2), ("W3", gen_w3), ("W4", gen_w4),
              ("W5", gen_w5), ("W6", gen_w6), ("W7", gen_w7), ("W8", gen_w8),
              ("W9", gen_w9), ("W10", gen_w10)]


def qz_files(w):
    args = w["qz"] if isinstance(w["qz"], list) else [w["qz"]]
    made = {s[s.index("-F") + 1] for s in w.get("setup", []) if "-F" in s}
    return {a for a in args if not a.startswith("-")} - made


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quick", action="store_true",
                    help="much smaller workloads, for a fast check")
    ap.add_argument("outdir")
    opts = ap.parse_args()
    mode = "quick" if opts.quick else "full"
    os.makedirs(opts.outdir, exist_ok=True)
    manifest_path = os.path.join(opts.outdir, "manifest.json")
    params = {"version": GEN_VERSION, "mode": mode,
              "sizes": {k: v[1 if opts.quick else 0] for k, v in SIZES.items()}}
    try:
        with open(manifest_path) as f:
            old = json.load(f)
        files = set()
        for w in old["workloads"]:
            files |= qz_files(w) | set(w["peers"].values())
        if old["params"] == params and all(
                os.path.exists(os.path.join(opts.outdir, p)) for p in files):
            print(f"gen: {mode} workloads in {opts.outdir} are up to date",
                  file=sys.stderr)
            return 0
    except (OSError, ValueError, KeyError):
        pass
    workloads = []
    for i, (wid, gen) in enumerate(GENERATORS):
        print(f"gen: {wid}", file=sys.stderr)
        rng = Rng(0x9E3779B97F4A7C15 + i)
        made = gen(opts.outdir, params["sizes"][wid], rng)
        for w in made if isinstance(made, list) else [made]:
            w.setdefault("key", w["id"])
            if w["id"] in TARGETS:
                w["targets"] = TARGETS[w["id"]]
            w["callgrind"] = w["id"] in CALLGRIND
            workloads.append(w)
    with open(manifest_path, "w") as f:
        json.dump({"params": params, "workloads": workloads}, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
