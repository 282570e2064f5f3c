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

GEN_VERSION = 6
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
    "W7": ([1000, 2000, 4000, 8000, 16000, 32000, 64000],
           [250, 500, 1000, 2000]),
    "W8": (100_000, 100_000),
    "W9": (0, 0),
    "W10": (10_000_000, 500_000),
    "W11": (700, 70),
    "W12": (8000, 800),
}

# The limits qz is meant to stay within; measure.py says whether it did.
# "cat", "gpp", "cpp", "base": most qz may take as a multiple of that
# program's time (base: the build bench/run --baseline compares with);
# "rss_mib": peak resident memory must stay under it; "growth_max": most time
# may grow per doubling of a series; "max_s": seconds the row may take. A row's
# "at_most" limits its time to a multiple of another row's.
TARGETS = {
    "W1": {"cat": 2.5, "gpp": 1 / 12, "cpp": 1 / 8, "rss_mib": 16},
    "W2": {"gpp": 1 / 5, "cpp": 1 / 5},
    "W3": {"base": 0.6},
    "W4": {"cat": 3, "rss_mib": 16},
    "W5": {"base": 0.5},
    "W6": {"base": 0.6, "rss_mib": 16},
    "W7": {"growth_max": 2.3},
    "W10": {"rss_mib": 16},
    "W11": {"base": 0.35},
    "W12": {"base": 0.4},
}

# Workloads whose instruction count callgrind measures (repeatable where
# times are not).
CALLGRIND = {"W1", "W2", "W11", "W12"}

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
        if n == 64000:
            rows[-1]["targets"] = {"max_s": 1}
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
                 qz=["w8-defs.qz", "w8-use.qz"], cat="w8-defs.qz",
                 at_most={"of": "W8-frozen", "max": 4}),
            dict(common, key="W8-frozen",
                 title=f"`-R` of the frozen file of {n:,} definitions",
                 setup=[["-F", "w8.frz", "w8-defs.qz"]],
                 qz=["-R", "w8.frz", "w8-use.qz"], cat="w8.frz")]


def gen_w9(d, _n, rng):
    open(os.path.join(d, "w9-empty.txt"), "w").close()
    return {"id": "W9", "title": "start-up, an empty input",
            "qz": "w9-empty.txt", "cat": "w9-empty.txt", "peers": {},
            "expect": Digest().record()}


def gen_w10(d, n, rng):
    return gen_w6(d, n, rng, "W10")


W11_LIBRARY = r"""changequote([,])dnl
define([m_if], defn([ifelse]))dnl
define([m_ifdef], defn([ifdef]))dnl
define([m_define], defn([define]))dnl
define([m_pushdef], defn([pushdef]))dnl
define([m_popdef], defn([popdef]))dnl
define([m_defn], defn([defn]))dnl
define([m_shift], defn([shift]))dnl
define([m_eval], defn([eval]))dnl
define([m_incr], defn([incr]))dnl
define([m_decr], defn([decr]))dnl
define([m_len], defn([len]))dnl
define([m_index], defn([index]))dnl
define([m_translit], defn([translit]))dnl
define([m_format], defn([format]))dnl
define([m_divert], defn([divert]))dnl
define([lib_count], [0])dnl
define([lib_bump], [m_define([lib_count], m_incr(lib_count))])dnl
define([lib_down], [m_if([$1], [0], [], [$0(m_decr([$1]))])])dnl
define([lib_foreach], [m_pushdef([$1])_lib_foreach($@)m_popdef([$1])])dnl
define([_lib_foreach], [m_define([$1], [[$3]])$2[]m_if([$#], [3], [],
  [$0([$1], [$2], m_shift(m_shift(m_shift($@))))])])dnl
define([lib_raw], [changequote({,}){[$1]}changequote([,])])dnl
define([kind_0], [<$1>])dnl
define([kind_1], [{$1}])dnl
define([kind_2], [($1)])dnl
define([_item], [lib_bump()m_pushdef([cur_item], m_defn([it]))dnl
m_ifdef([$1], [[$1]=$1[]], [m_translit([$1], [a-f], [A-F])[]])dnl
m_if(m_index([$1], [9]), [-1], [], [!])dnl
m_if(m_eval(lib_count % 4), [0], [lib_raw([$1])])dnl
m_if(m_eval(lib_count % 5), [0], [
], [ ])m_popdef([cur_item])])dnl
define([_entry_plain], [m_format([%-12s|%5d|], [$1], lib_count)dnl
m_translit([$2], [a-z], [A-Z])
])dnl
define([_entry_x], [[$1]:indir([kind_]m_eval(m_len([$2]) % 3), [$2]):dnl
m_index([$2], [x])
])dnl
define([entry], [lib_bump()m_pushdef([cur], [$1])m_define([prev], m_defn([cur]))dnl
lib_down(m_len([$2]))dnl
m_if(m_index([$2], [x]), [-1], [_entry_plain], [_entry_x])([$1], [$2])dnl
lib_foreach([it], [_item(it)], $3)
m_popdef([cur])dnl
])dnl
define([section], [m_divert(1)dnl
[<section $1 at ]lib_count[>]
m_divert(0)dnl
])dnl
"""

W11_KINDS = ["plain", "simple", "boxed", "mixed", "fixed", "common", "nexus",
             "relaxed", "lexicon", "ordinary", "vortex", "ample"]
# Macros traced with -daflq: the entry points, and data macros some items
# name; kind_0 to kind_2 are only reached through indir, which is never
# traced on its own.
W11_TRACED_DATA = 52


def w11_data_body(rng):
    """The inner text of a data macro: prose words in nested quotes."""
    words = [rng.pick(ALL_WORDS) for _ in range(3 + rng.below(4))]
    i = rng.below(len(words) - 1)
    j = i + 1 + rng.below(len(words) - i - 1)
    words[i] = "[" + words[i]
    words[j] = words[j] + "]"
    if rng.below(3) == 0:
        words[j] = "[" + words[j] + "]"
    return " ".join(words)


def gen_w11(d, n, rng):
    """A generated macro library and a main text that uses it, traced into a
    debug file. n entries, each a foreach over 10 to 50 items."""
    ndata = 3 * n
    names = ["entry", "_entry_plain", "_entry_x", "section", "lib_raw",
             "kind_0", "kind_1", "kind_2"]
    names += [f"d_{k}" for k in range(W11_TRACED_DATA)]
    assert not set(names) & set(ALL_WORDS)
    text = [W11_LIBRARY]
    bodies = [w11_data_body(rng) for _ in range(ndata)]
    text += [f"define([d_{k}], [[{b}]])dnl\n" for k, b in enumerate(bodies)]
    text.append("traceon(" + ", ".join(f"[{x}]" for x in names) + ")dnl\n")
    line = sum(t.count("\n") for t in text) + 1

    out0, out1, trace = [], [], []
    count = 0

    def tr(ln, call):
        trace.append(f"qztrace:w11.qz:{ln}: -1- {call}\n")

    for e in range(n):
        if e % 25 == 0:
            src = f"section([part{e // 25}])dnl\n"
            tr(line, f"section([part{e // 25}])")
            out1.append(f"<section part{e // 25} at {count}>\n")
            text.append(src)
            line += 1
        key = f"key{e}"
        kind = rng.pick(W11_KINDS)
        items = []
        for _ in range(10 + rng.below(41)):
            if rng.below(3) != 0:
                items.append(f"d_{rng.below(ndata)}")
            else:
                items.append("x" + "".join(rng.pick("abcdefghijklm")
                                           for _ in range(3 + rng.below(3)))
                             + str(rng.below(10)))
        arg3 = ", ".join(f"[{v}]" for v in items)
        text.append(f"entry([{key}], [{kind}], [{arg3}])dnl\n")
        tr(line, f"entry([{key}], [{kind}], [{arg3}])")
        count += 1
        if "x" not in kind:
            tr(line, f"_entry_plain([{key}], [{kind}])")
            out0.append(f"{key:<12}|{count:5d}|{kind.upper()}\n")
        else:
            tr(line, f"_entry_x([{key}], [{kind}])")
            wrap = ["<>", "{}", "()"][len(kind) % 3]
            out0.append(f"{key}:{wrap[0]}{kind}{wrap[1]}:{kind.index('x')}\n")
        for v in items:
            count += 1
            if v.startswith("d_"):
                k = int(v[2:])
                s = f"{v}={bodies[k]}"
                if k < W11_TRACED_DATA:
                    tr(line, v)
            else:
                s = v.translate(str.maketrans("abcdef", "ABCDEF"))
            if "9" in v:
                s += "!"
            if count % 4 == 0:
                s += f"[{v}]"
                tr(line, f"lib_raw([{v}])")
            s += "\n" if count % 5 == 0 else " "
            out0.append(s)
        out0.append("\n")
        line += 1
    text.append("undivert(1)dnl\ntotal: lib_count\n")
    out0 += out1
    out0.append(f"total: {count}\n")

    with open(os.path.join(d, "w11.qz"), "w") as f:
        f.write("".join(text))
    dg = Digest()
    dg.add("".join(out0))
    tg = Digest()
    tg.add("".join(trace))
    return {"id": "W11", "title": f"macro library, {n:,} entries, traced",
            "qz": ["-daflq", "--debugfile=w11.trace", "w11.qz"],
            "cat": "w11.qz", "peers": {}, "cat_baseline": False,
            "debugfile": "w11.trace",
            "expect": dg.record(), "expect_debug": tg.record()}


# W12: a large macro library of the kind build tools ship, in 34 files: a
# core of wrappers over the builtins (copied under other names with defn),
# 23 modules of check macros that cache their results, count, pad, build
# names with translit and patsubst, print items in other quotes and record
# what they find in a diversion; the main text is calls of those checks
# with long quoted actions. Most calls are of the library's own macros and
# many start inside an argument of another call.
W12_CORE = r"""divert(-1)
# The core of the library: copies of the builtins under the library's own
# names, and the helpers every module uses. Nothing here prints anything
# while it is read.
changequote([,])
define([lb_define], defn([define]))
define([lb_pushdef], defn([pushdef]))
define([lb_popdef], defn([popdef]))
define([lb_ifelse], defn([ifelse]))
define([lb_ifdef], defn([ifdef]))
define([lb_defn], defn([defn]))
define([lb_eval], defn([eval]))
define([lb_translit], defn([translit]))
define([lb_index], defn([index]))
define([lb_incr], defn([incr]))
define([lb_decr], defn([decr]))
define([lb_patsubst], defn([patsubst]))
define([lb_shift], defn([shift]))
define([lb_len], defn([len]))
define([lb_divert], defn([divert]))
define([lb_changequote], defn([changequote]))
# lb_default(value, default): the value, or the default when it is empty.
define([lb_default], [lb_ifelse([$1], [], [$2], [$1])])
# lb_ifval(value, if-set, if-empty)
define([lb_ifval], [lb_ifelse([$1], [], [$3], [$2])])
# lb_ifset(name, if-set, if-not): whether the macro is defined and not empty.
define([lb_ifset], [lb_ifdef([$1], [lb_ifelse(lb_defn([$1]), [], [$3], [$2])], [$3])])
# lb_append(name, text, separator)
define([lb_append], [lb_define([$1], lb_ifdef([$1], [lb_defn([$1])[$3]])[$2])])
define([lb_upper], [lb_translit([$1], [a-z], [A-Z])])
define([lb_sh], [lb_translit([$1], [-./+], [____])])
define([lb_cpp], [lb_upper(lb_sh([$1]))])
define([lb_cid], [lb_patsubst([$1], [[^a-z0-9]], [_])])
define([lb_squash], [lb_patsubst([$1], [[^a-z0-9]+], [_])])
# lb_count(name): one more, from zero.
define([lb_count], [lb_define([$1], lb_incr(lb_ifdef([$1], [$1], [0])))])
# lb_padding(n): n dots.
define([lb_padding], [lb_ifelse([$1], [0], [], [[.]$0(lb_decr([$1]))])])
# lb_literal(text): the text as it is, brackets and all.
define([lb_literal], [lb_changequote({,}){$1}lb_changequote([,])])
# lb_each(macro, items...): the macro called on each item.
define([lb_each], [lb_ifelse([$#], [1], [], [$#], [2], [$1([$2])],
  [$1([$2])$0([$1], lb_shift(lb_shift($@)))])])
# lb_note(text): nothing; where a check's help text is noted.
define([lb_note], [])
define([lb_warn], [[warning: ]$1[
]])
define([lb_emit], [lb_divert(1)[#define ]$1[ ]lb_default([$2], [1])[
]lb_divert(0)])
define([lb_part], [lb_count([lb_parts])[
=== part ]lb_parts[: ]$1[ ===
]])
define([lb_summary], [[parts: ]lb_default(lb_ifdef([lb_parts], [lb_parts]), [0])[
]])
divert(0)dnl
"""

# One module; P is its prefix and K its number.
W12_MODULE = r"""divert(-1)
# Module K: the checks of this module, P_f0 to P_fLAST, and their helpers.
# A result is cached under lc- and the item's shell name (lb_keyname while a
# check runs): a later check of the same item in any module reads it back.
define([P_compute], [lb_ifelse(lb_index([$1], [.]), [-1],
  [lb_ifelse(lb_eval(lb_len([$1]) % 2), [0], [yes], [no])],
  [lb_ifelse(lb_eval(([$2] + K) % 4), [0], [no], [yes])])])
define([P_cached], [lb_ifdef(lb_keyname, [lb_defn(lb_keyname)[ (cached)]],
  [lb_define(lb_keyname, P_compute([$1], [$2]))lb_defn(lb_keyname)])])
define([P_kind], [lb_ifelse(lb_index([$1], [/]), [-1], [plain], [path])])
# P_say(help, item, result, feature): the line a check prints; an
# item with a suffix is printed in other quotes.
define([P_say], [[checking ]lb_ifelse(lb_index([$2], [.]), [-1], [[$2]],
  [lb_literal([$2])])lb_padding(lb_eval(lb_len([$2]) % 4))[ ]$3[ (]P_kind([$2])[ ]lb_eval([$4] * 100 + K, 10, 4)[)]])
define([P_sub], [[ ]$1[=]lb_eval(P_n * K, 16)UPPER[]lb_ifdef([lv_$1],
  [[ again]])lb_pushdef([lv_$1], [1])])
# The layers a check goes through, as in a library whose checks are built
# on more general ones: each passes everything on.
define([P_probe], [lb_note([$3])P_test([$1], [$2], [$3], [$4], [$5], [$6])])
define([P_test], [lb_note([$3])P_run([$1], [$2], [$3], [$4], [$5], [$6])])
define([P_run], [lb_note([$3])P_check([$1], [$2], [$3], [$4], [$5], [$6])])
# P_check(item, feature, help, if-found, if-not-found, items)
define([P_check], [lb_pushdef([lb_item], [$1])lb_pushdef([lb_keyname], [lc-]lb_sh([$1]))lb_count([P_n])P_say([$3], lb_defn([lb_item]), P_cached([$1], [$2]), [$2])lb_ifval([$6],
  [lb_each([P_sub], $6)])[
]lb_ifelse(P_result, [yes],
  [lb_define([P_found], lb_eval(lb_default(lb_ifdef([P_found], [P_found]), [0]) + 1))$4], [$5])lb_popdef([lb_item])lb_popdef([lb_keyname])])
define([P_result], [lb_defn(lb_keyname)])
define([P_group], [lb_count([P_groups])[== ]$1[ (]P_groups[) ==
]])
define([P_report], [[module K: ]lb_default(lb_ifdef([P_n], [P_n]), [0])[ checks, ]lb_ifdef([P_found], [P_found], [0])[ found]lb_ifset([P_libs], [[, libs: ]P_libs])[
]])
FEATURES
divert(0)dnl
"""

W12_MODULES = 23
W12_FEATURES = 28
W12_PARTS = 9
# One group line before every fourth check.
W12_GROUP = 4
# Checks whose feature is the last one are traced in the first modules.
W12_TRACED_FEATURE_MODULES = 14
W12_FIXED_NAMES = ["lb_part", "lb_summary"]


def w12_item(rng):
    """A header or library name: words joined by / . - and +."""
    parts = [rng.pick(NOUNS)]
    for _ in range(rng.below(3)):
        parts.append(rng.pick("/-+") + rng.pick(ALL_WORDS))
    if rng.below(3) != 0:
        parts.append("." + rng.pick(["h", "hh", "so", "a"]))
    return "".join(parts)


def gen_w12(d, n, rng):
    """The library files, a main file that includes them and the parts of
    its text, each check computed here as the library does it."""
    sub = os.path.join(d, "w12")
    os.makedirs(sub, exist_ok=True)
    files = {"w12/core.qz": W12_CORE}
    prefixes = [f"m{k:02d}" for k in range(W12_MODULES)]
    descs = [[" ".join(rng.pick(ALL_WORDS) for _ in range(2 + rng.below(3)))
              for _ in range(W12_FEATURES)] for _ in prefixes]
    for k, p in enumerate(prefixes):
        # Each check's help text, which goes down the layers with it.
        feats = "".join(
            f"define([{p}_f{j}], [{p}_probe([$1], [{j}], [" +
            " ".join(rng.pick(ALL_WORDS) for _ in range(30 + rng.below(20))) +
            "], [$2], [$3], [$4])])\n" for j in range(W12_FEATURES))
        files[f"w12/{p}.qz"] = W12_MODULE \
            .replace("LAST", str(W12_FEATURES - 1)) \
            .replace("UPPER", "[ ]lb_upper([$1])" if k % 2 == 0 else "") \
            .replace("P_", p + "_").replace("K", str(k)) \
            .replace("FEATURES", feats)
    traced = [f"{p}_group" for p in prefixes] + \
        [f"{p}_report" for p in prefixes] + \
        [f"{p}_f{W12_FEATURES - 1}"
         for p in prefixes[:W12_TRACED_FEATURE_MODULES]] + W12_FIXED_NAMES
    items = [w12_item(rng) for _ in range(max(50, n // 3))]
    subs = NOUNS[:200]

    def sh(s):
        return s.translate(str.maketrans("-./+", "____"))

    cache, seen_sub = {}, set()
    count = {p: {"n": 0, "found": 0, "groups": 0, "libs": []}
             for p in prefixes}
    out, div1, trace = [], [], []
    parts = {}
    per_part = -(-n // W12_PARTS)
    for part in range(W12_PARTS):
        name = f"w12/part{part}.qz"
        text, line = [], 1

        def tr(call):
            trace.append(f"qztrace:{name}:{line}: -1- {call}\n")

        title = " ".join(rng.pick(ALL_WORDS) for _ in range(3))
        text.append(f"lb_part([{title}])dnl\n")
        tr(f"lb_part([{title}])")
        out.append(f"\n=== part {part + 1}: {title} ===\n")
        line += 1
        for e in range(part * per_part, min(n, (part + 1) * per_part)):
            k = rng.below(W12_MODULES)
            p = prefixes[k]
            c = count[p]
            if e % W12_GROUP == 0:
                g = " ".join(rng.pick(ALL_WORDS) for _ in range(2))
                text.append(f"{p}_group([{g}])")
                tr(f"{p}_group([{g}])")
                c["groups"] += 1
                out.append(f"== {g} ({c['groups']}) ==\n")
            j = rng.below(W12_FEATURES)
            item = rng.pick(items)
            word = rng.pick(NOUNS)
            kind = rng.below(6)
            if kind == 0:
                yes = f"lb_emit([HAVE_]lb_cpp([{item}]))"
            elif kind == 1:
                yes = f"lb_append([{p}_libs], [-l{word}], [ ])"
            elif kind == 2:
                yes = f"lb_warn([{item} is {descs[k][j]}, {word} too])"
            elif kind == 3:
                yes = f"lb_define([with_]lb_cid([{item}]), [yes])"
            elif kind == 4:
                yes = f"lb_define([use_]lb_squash([{item}]), [{word}])"
            else:
                yes = ""
            kind_no = rng.below(3)
            if kind_no == 0:
                no = f"lb_warn([no {item}])"
            elif kind_no == 1:
                no = f"lb_emit([NO_]lb_cpp([{item}]), [0])"
            else:
                no = ""
            lst = [rng.pick(subs) for _ in range(rng.below(5))]
            call = (f"{p}_f{j}([{item}], [{yes}], [{no}], "
                    f"[{', '.join(lst)}])")
            text.append(call + "dnl\n")
            if j == W12_FEATURES - 1 and k < W12_TRACED_FEATURE_MODULES:
                tr(call)
            line += 1
            # What the check prints.
            c["n"] += 1
            key = sh(item)
            if key in cache:
                res = cache[key] + " (cached)"
            else:
                if "." not in item:
                    cache[key] = "yes" if len(item) % 2 == 0 else "no"
                else:
                    cache[key] = "no" if (j + k) % 4 == 0 else "yes"
                res = cache[key]
            kd = "path" if "/" in item else "plain"
            out.append(f"checking {item}"
                       f"{'.' * (len(item) % 4)} {res} ({kd} "
                       f"{j * 100 + k:04d})")
            for s in lst:
                upper = " " + s.upper() if k % 2 == 0 else ""
                again = " again" if s in seen_sub else ""
                seen_sub.add(s)
                out.append(f" {s}={c['n'] * k:x}{upper}{again}")
            out.append("\n")
            if cache[key] == "yes":
                c["found"] += 1
                if kind == 0:
                    div1.append(f"#define HAVE_{sh(item).upper()} 1\n")
                elif kind == 1:
                    c["libs"].append(f"-l{word}")
                elif kind == 2:
                    out.append(f"warning: {item} is {descs[k][j]}, "
                               f"{word} too\n")
            elif kind_no == 0:
                out.append(f"warning: no {item}\n")
            elif kind_no == 1:
                div1.append(f"#define NO_{sh(item).upper()} 0\n")
        if part == W12_PARTS - 1:
            for p in prefixes:
                text.append(f"{p}_report[]dnl\n")
                tr(f"{p}_report")
                c = count[p]
                libs = ", libs: " + " ".join(c["libs"]) if c["libs"] else ""
                out.append(f"module {prefixes.index(p)}: {c['n']} checks, "
                           f"{c['found']} found{libs}\n")
                line += 1
            text.append("lb_summary[]dnl\n")
            tr("lb_summary")
            out.append(f"parts: {W12_PARTS}\n")
        files[name] = "".join(text)
    main = ["include(`w12/core.qz')dnl\n"]
    main += [f"include([w12/{p}.qz])dnl\n" for p in prefixes]
    main += [f"include([w12/part{i}.qz])dnl\n" for i in range(W12_PARTS)]
    main.append("undivert(1)dnl\n")
    out += div1
    for name, t in files.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(t)
    with open(os.path.join(d, "w12.qz"), "w") as f:
        f.write("".join(main))
    assert not set(items) & FORBIDDEN
    dg = Digest()
    dg.add("".join(out))
    tg = Digest()
    tg.add("".join(trace))
    args = ["-daflq", "--debugfile=w12.trace"]
    for t in traced:
        args += ["-t", t]
    return {"id": "W12", "title": f"build-tool macro library, {n:,} checks, "
            "34 files, traced",
            "qz": args + ["w12.qz"], "cat": "w12.qz", "peers": {},
            "cat_baseline": False, "debugfile": "w12.trace",
            "files": ["w12.qz"] + list(files),
            "expect": dg.record(), "expect_debug": tg.record()}


def mib(size):
    return f"{size // MIB} MiB" if size % MIB == 0 else f"{size:,} bytes"


GENERATORS = [("W1", gen_w1), ("W2", gen_w2), ("W3", gen_w3), ("W4", gen_w4),
              ("W5", gen_w5), ("W6", gen_w6), ("W7", gen_w7), ("W8", gen_w8),
              ("W9", gen_w9), ("W10", gen_w10),
              ("W11", gen_w11), ("W12", gen_w12)]


def qz_files(w):
    args = w["qz"] if isinstance(w["qz"], list) else [w["qz"]]
    made = {s[s.index("-F") + 1] for s in w.get("setup", []) if "-F" in s}
    named = {a for i, a in enumerate(args)
             if not a.startswith("-") and (i == 0 or args[i - 1] != "-t")}
    return (named | set(w.get("files", []))) - made


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--quick", action="store_true",
                    help="much smaller workloads, for a fast check")
    ap.add_argument("outdir")
    opts = ap.parse_args()
    mode = "quick" if opts.quick else "full"
    os.makedirs(opts.outdir, exist_ok=True)
    manifest_path = os.path.join(opts.outdir, "manifest.json")
    # The targets are written into the manifest too: a change of them makes
    # it out of date.
    params = {"version": GEN_VERSION, "mode": mode,
              "sizes": {k: v[1 if opts.quick else 0] for k, v in SIZES.items()},
              "targets": TARGETS}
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
            if w["id"] in TARGETS or "targets" in w:
                w["targets"] = dict(TARGETS.get(w["id"], {}),
                                    **w.get("targets", {}))
            w["callgrind"] = w["id"] in CALLGRIND
            workloads.append(w)
    with open(manifest_path, "w") as f:
        json.dump({"params": params, "workloads": workloads}, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
