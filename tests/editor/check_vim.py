#!/usr/bin/env python3
"""Opens a .qz file in Vim with the syntax files of editor/vim.

    check_vim.py --source SOURCE_DIR [--vim VIM]

Runs Vim without a window (`vim -Nu NONE -es`) with editor/vim first on
'runtimepath', turns on file-type detection and syntax highlighting and
edits the sample of highlight_cases.py as sample.qz. Nothing may go wrong
while the files load; the file type and the syntax must be qz, and the
file type of a new file new.qz too; and, read
back with synID() character by character, every character of the sample
must be highlighted as its marks say: the highlight group a character ends
up in (String, Comment, Statement, Identifier, Number or none) gives its
mark, and its syntax item must be one of the items of that mark, so that
a quote, a comment and a builtin name are told apart both by item and by
colour.

Exits 0 when all is well, 1 with a list of the problems, 77 (skipped)
where there is no vim.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import highlight_cases

# The highlight group of each mark, and the syntax items that may give it.
MARKS = {"String": "q", "Comment": "c", "Statement": "b", "Identifier": "a",
         "Number": "n", "": "."}
ITEMS = {"q": {"qzQuote"}, "c": {"qzComment", "qzDnlText"},
         "b": {"qzBuiltin", "qzDnl", "qzQuotedDnl"}, "a": {"qzArgRef"},
         "n": {"qzNumber"}, ".": {""}}

SETTINGS = {"filetype": "the file type of sample.qz",
            "syntax": "the syntax of sample.qz",
            "new-file": "the file type of a new file new.qz"}

SCRIPT = r'''
set nocompatible
let v:errmsg = ''
let s:out = []
try
  filetype on
  syntax on
  edit sample.qz
catch
  call add(s:out, 'error ' . v:exception)
endtry
if v:errmsg != ''
  call add(s:out, 'error ' . v:errmsg)
endif
call add(s:out, 'filetype ' . &filetype)
call add(s:out, 'syntax ' . get(b:, 'current_syntax', ''))
" The standard group an item is linked to: Vim links some of those on in
" turn (String and Number to Constant), which would hide the difference.
let s:standard = ['String', 'Comment', 'Statement', 'Identifier', 'Number']
let s:groups = {}
function s:Group(item)
  let l:name = a:item
  while l:name != '' && index(s:standard, l:name) < 0
    let l:name = matchstr(execute('highlight ' . l:name), 'links to \zs\S\+')
  endwhile
  return l:name
endfunction
for s:line in range(1, line('$'))
  let s:chars = []
  for s:col in range(1, strlen(getline(s:line)))
    let s:item = synIDattr(synID(s:line, s:col, 1), 'name')
    if !has_key(s:groups, s:item)
      let s:groups[s:item] = s:Group(s:item)
    endif
    call add(s:chars, s:item . '/' . s:groups[s:item])
  endfor
  call add(s:out, 'line ' . join(s:chars, ' '))
endfor
" A new file is detected by its name as well.
edit new.qz
call add(s:out, 'new-file ' . &filetype)
call writefile(s:out, 'result.txt')
qall!
'''


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--vim", default="vim")
    opts = ap.parse_args()
    vim = shutil.which(opts.vim)
    if not vim:
        print(f"no {opts.vim}: the Vim syntax test is skipped")
        return 77
    lines = highlight_cases.sample_lines(opts.source)
    runtime = os.path.join(os.path.abspath(opts.source), "editor", "vim")
    problems = []
    work = tempfile.mkdtemp(prefix="qz-vim-")
    try:
        with open(os.path.join(work, "sample.qz"), "w") as f:
            f.write("".join(text + "\n" for text, _ in lines))
        with open(os.path.join(work, "check.vim"), "w") as f:
            f.write(SCRIPT)
        # HOME and VIMINIT point away from the user's own setup, so that
        # only Vim's runtime and editor/vim take part.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": work, "LC_ALL": "C", "TERM": "dumb"}
        res = subprocess.run(
            [vim, "-Nu", "NONE", "-i", "NONE", "-n", "-es",
             "--cmd", "set runtimepath^=" + runtime.replace(",", r"\,"),
             "-S", "check.vim"],
            cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
            text=True, errors="replace", timeout=120)
        try:
            with open(os.path.join(work, "result.txt")) as f:
                result = f.read().splitlines()
        except OSError:
            print(f"vim wrote no result (status {res.returncode}):\n"
                  f"{res.stdout}{res.stderr}")
            return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    got, strays = [], set()
    for entry in result:
        kind, _, rest = entry.partition(" ")
        if kind == "error":
            problems.append(f"loading the Vim files: {rest}")
        elif kind in SETTINGS and rest != "qz":
            problems.append(f"{SETTINGS[kind]} is {rest!r}, not 'qz'")
        elif kind == "line":
            marks = ""
            for char in rest.split(" ") if rest else []:
                item, _, group = char.partition("/")
                mark = MARKS.get(group, "?")
                if mark != "?" and item not in ITEMS[mark]:
                    strays.add(f"syntax item {item!r} is highlighted as "
                               f"{group or 'nothing'}")
                marks += mark
            got.append(marks)
    problems += sorted(strays)
    problems += highlight_cases.compare(lines, got, "Vim")
    version = subprocess.run([vim, "--version"], capture_output=True,
                             text=True, errors="replace").stdout
    print(version.splitlines()[0] if version else vim)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
