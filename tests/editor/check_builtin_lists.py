#!/usr/bin/env python3
"""The editor files name exactly the builtins of qz's table.

    check_builtin_lists.py --source SOURCE_DIR

Reads the names of the builtin table in src/builtin.cpp and compares them
with the keywords of editor/vim/syntax/qz.vim (every `syn keyword` line:
those recognised at the top level must be the table's names, each once,
and the contained ones must be among them) and with the names of the
builtin rule of editor/textmate/qz.tmLanguage.json (one group of names
between word guards). A builtin added to the table, or renamed, fails this
until both files have it.

Exits 0 when all is well, 1 with a list of the problems.
"""
import argparse
import json
import os
import re
import sys

import highlight_cases

# Arguments of :syntax keyword that are not keywords.
VIM_OPTIONS = {"contained", "transparent", "skipwhite", "skipnl",
               "skipempty", "conceal", "display", "fold", "extend"}


def differences(what, names, table):
    extra = sorted(set(names) - set(table))
    missing = [n for n in table if n not in names]
    repeated = sorted({n for n in names if names.count(n) > 1})
    if not (extra or missing or repeated):
        return []
    return [f"{what} differ from the table in src/builtin.cpp: extra "
            f"{extra}, missing {missing}, repeated {repeated}"]


def vim_keywords(path):
    """(top-level keywords, contained keywords) of a Vim syntax file."""
    top, contained = [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) < 3 or words[0] not in ("syn", "syntax") or \
                    words[1] != "keyword":
                continue
            args = words[3:]
            names = [w for w in args if w not in VIM_OPTIONS and "=" not in w]
            (contained if "contained" in args else top).extend(names)
    return top, contained


def textmate_builtins(path, problems):
    with open(path) as f:
        rule = json.load(f).get("repository", {}).get("builtin", {})
    m = re.fullmatch(r"\(\?<!\[A-Za-z0-9_\]\)\(\?:([A-Za-z0-9_|]+)\)"
                     r"\(\?!\[A-Za-z0-9_\]\)", rule.get("match", ""))
    if not m:
        problems.append(f"{path}: repository.builtin.match is not one group "
                        "of names between word guards")
        return None
    return m.group(1).split("|")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    opts = ap.parse_args()
    table = highlight_cases.table_builtins(opts.source)
    editor = os.path.join(opts.source, "editor")
    problems = []

    vim = os.path.join(editor, "vim", "syntax", "qz.vim")
    top, contained = vim_keywords(vim)
    problems += differences(f"the keywords of {vim}", top, table)
    if set(contained) - set(table):
        stray = sorted(set(contained) - set(table))
        problems.append(f"{vim}: contained keywords {stray} are no builtins")

    grammar = os.path.join(editor, "textmate", "qz.tmLanguage.json")
    names = textmate_builtins(grammar, problems)
    if names is not None:
        problems += differences(f"the builtins of {grammar}", names, table)

    print(f"{len(table)} builtins in the table")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
