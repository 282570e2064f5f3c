#!/usr/bin/env python3
"""Checks that the #include lines of src/ and lib/ only point down the layers.

Every module is named below with its layer; a module may include modules of
its own layer or of a lower one, never of a higher one, and the includes
between modules must not form a cycle. A file whose module is not listed, or
a quoted include that names no file of src/ or lib/, is an error too, so a
new module is one more line in MODULES. A project header included with
angle brackets is an error as well: the compiler would look for it among
the system headers first, and this check would not see it.

Usage: check_layers.py [ROOT]   (ROOT defaults to the parent of this file's
directory). Prints one line per fault; exits 1 when there is any.
"""
import os
import re
import sys

# Layers, lowest first.
LAYERS = ["lib", "ground", "services", "engine", "builtins", "freeze", "driver"]

# Module -> layer. A module is a header and its sources: NAME.h, NAME.cpp,
# and NAME_*.cpp for a module spread over several files.
MODULES = {
    # Support that stands alone (lib/).
    "c-ctype": "lib",
    "c-stack": "lib",
    "clean-temp": "lib",
    "closein": "lib",
    "closeout": "lib",
    "execute": "lib",
    "fatal-signal": "lib",
    "fd-safer": "lib",
    "obstack": "lib",
    "program": "lib",
    "raw-write": "lib",
    "read-buffer": "lib",
    "replace-file": "lib",
    "spawn-pipe": "lib",
    "stdout-guard": "lib",
    "tmpdir": "lib",
    "wait-process": "lib",
    "xalloc": "lib",
    # The shared types and the ground.
    "qz": "ground",
    "diag": "ground",
    "argref": "ground",
    "stats": "ground",
    # Services the engine stands on.
    "origin": "services",
    "symtab": "services",
    "debug": "services",
    "output": "services",
    "path": "services",
    "depfile": "services",
    "textrun": "services",
    "input": "services",
    "scanner": "services",
    # The expansion engine.
    "macro": "engine",
    "fuzz_charge": "engine",
    "backtrace": "engine",
    "profile": "engine",
    # Builtins and what only they use.
    "builtin": "builtins",
    "eval": "builtins",
    "format": "builtins",
    "pattern": "builtins",
    "freeze": "freeze",
    "driver": "driver",
}

# Files whose module is not their own name.
FILE_MODULES = {
    "main.cpp": "driver",
}

DIRS = ("src", "lib")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)


def module_of(filename):
    if filename in FILE_MODULES:
        return FILE_MODULES[filename]
    stem = filename.rsplit(".", 1)[0]
    if stem in MODULES:
        return stem
    head = stem.split("_", 1)[0]
    return head if head in MODULES else None


def find_cycle(graph):
    """One cycle of GRAPH (module -> set of modules) as a list, or None."""
    state = {}
    stack = []

    def visit(m):
        state[m] = "open"
        stack.append(m)
        for n in sorted(graph.get(m, ())):
            if state.get(n) == "open":
                return stack[stack.index(n):] + [n]
            if n not in state:
                found = visit(n)
                if found:
                    return found
        stack.pop()
        state[m] = "done"
        return None

    for m in sorted(graph):
        if m not in state:
            found = visit(m)
            if found:
                return found
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..")
    faults = []
    for m, layer in MODULES.items():
        if layer not in LAYERS:
            faults.append(f"module {m}: unknown layer {layer}")
    files = {}
    for d in DIRS:
        for name in sorted(os.listdir(os.path.join(root, d))):
            if name.endswith((".h", ".cpp")):
                if name in files:
                    faults.append(f"{d}/{name}: name also used in {files[name]}")
                files[name] = d
    graph = {}
    for name, d in sorted(files.items()):
        path = f"{d}/{name}"
        src = module_of(name)
        if src is None:
            faults.append(f"{path}: module not in the layer list")
            continue
        graph.setdefault(src, set())
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for target in ANGLED_INCLUDE.findall(text):
            if target in files:
                faults.append(f"{path}: includes <{target}>, a header of "
                              f"{files[target]}/, with angle brackets")
        for target in INCLUDE.findall(text):
            if target not in files:
                faults.append(f"{path}: includes \"{target}\", "
                              "which is no file of src/ or lib/")
                continue
            dst = module_of(target)
            if dst is None:
                continue  # reported as a file of its own
            if d == "lib" and files[target] != "lib":
                faults.append(f"{path}: lib/ includes src/{target}")
            if LAYERS.index(MODULES[dst]) > LAYERS.index(MODULES[src]):
                faults.append(f"{path}: includes \"{target}\" of layer "
                              f"{MODULES[dst]}, above its own layer "
                              f"{MODULES[src]}")
            if dst != src:
                graph[src].add(dst)
    cycle = find_cycle(graph)
    if cycle:
        faults.append("include cycle: " + " -> ".join(cycle))
    for fault in faults:
        print(fault)
    if not faults:
        print(f"layers: {len(files)} files, {len(graph)} modules, "
              "includes point down")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
