Trace lines and debug messages: the flags, the cut-off length, the debug
stream and where it goes, and the locations of calls of builtins that are
only called with a parenthesis.

=== the flags choose what a traced call shows
args: -tfoo -te in.txt
--- file in.txt
define(`foo', `x+y')dnl
foo(x, y)
foo
define(`e')e(1)
--- stdout
x+y
x+y

--- stderr
qztrace: -1- foo
qztrace: -1- foo
qztrace: -1- e

=== -d alone is aeq: quoted arguments and expansion
args: -d -tfoo -te in.txt
--- file in.txt
define(`foo', `x+y')dnl
foo(x, y)
foo
define(`e')e(1)
--- stdout
x+y
x+y

--- stderr
qztrace: -1- foo(`x', `y') -> `x+y'
qztrace: -1- foo -> `x+y'
qztrace: -1- e(`1')

=== --debug with an empty value is aeq too
args: --debug= -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(x)
--- stdout
x+y
--- stderr
qztrace: -1- foo(`x') -> `x+y'

=== a and e without q show no quotes
args: -dae -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(x, y)
--- stdout
x+y
--- stderr
qztrace: -1- foo(x, y) -> x+y

=== e alone shows the expansion but no arguments
args: -de -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(x, y)
--- stdout
x+y
--- stderr
qztrace: -1- foo -> x+y

=== a alone shows the arguments but no expansion
args: -da -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(x, y)
--- stdout
x+y
--- stderr
qztrace: -1- foo(x, y)

=== q alone quotes nothing
args: -dq -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(x, y)
--- stdout
x+y
--- stderr
qztrace: -1- foo

=== c gives three lines per call, x adds the call id
args: -daeqcx -tfoo -te in.txt
--- file in.txt
define(`foo', `x+y')dnl
foo(x, y)
foo
define(`e')e(1)
--- stdout
x+y
x+y

--- stderr
qztrace: -1- id 3: foo ...
qztrace: -1- id 3: foo(`x', `y') -> ???
qztrace: -1- id 3: foo(...) -> `x+y'
qztrace: -1- id 4: foo ...
qztrace: -1- id 4: foo -> ???
qztrace: -1- id 4: foo -> `x+y'
qztrace: -1- id 6: e ...
qztrace: -1- id 6: e(`1') -> ???
qztrace: -1- id 6: e(...)

=== c without x
args: -dc -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(x, y)
--- stdout
x+y
--- stderr
qztrace: -1- foo ...
qztrace: -1- foo -> ???
qztrace: -1- foo(...)

=== t traces every call, builtins included
args: -dt in.txt
--- file in.txt
define(`foo', `x+y')dnl
foo
--- stdout
x+y
--- stderr
qztrace: -1- define
qztrace: -1- dnl
qztrace: -1- foo

=== f and l put the file and line of the macro name in the header
args: -dfl -tfoo in.txt
--- file in.txt
define(`foo', `x+y')dnl

foo(a,
b)
--- stdout

x+y
--- stderr
qztrace:in.txt:3: -1- foo

=== l alone shows the line only
args: -dl -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo
--- stdout
x+y
--- stderr
qztrace:1: -1- foo

=== V shows everything
args: -dV in.txt
--- file in.txt
define(`foo', `x+y')foo
--- stdout
x+y
--- stderr
qzdebug: input read from in.txt
qztrace:in.txt:1: -1- id 1: define ...
qztrace:in.txt:1: -1- id 1: define(`foo', `x+y') -> ???
qztrace:in.txt:1: -1- id 1: define(...)
qztrace:in.txt:1: -1- id 2: foo ...
qztrace:in.txt:1: -1- id 2: foo -> ???
qztrace:in.txt:1: -1- id 2: foo -> `x+y'
qzdebug:in.txt:2: input exhausted

=== flags given twice apply at once; the last -d wins
args: -dV -dae -tfoo in.txt
--- file in.txt
define(`foo', `x+y')foo(1)
--- stdout
x+y
--- stderr
qztrace: -1- foo(1) -> x+y

=== calls nested in arguments show their level, inner calls first
args: -tfoo -tdefine -daeq in.txt
--- file in.txt
changequote([,])dnl
define([foo], [x+y])dnl
foo(foo(x), y)
--- stdout
x+y
--- stderr
qztrace: -1- define([foo], [x+y])
qztrace: -2- foo([x]) -> [x+y]
qztrace: -1- foo([x+y], [y]) -> [x+y]

=== a builtin passed as an argument shows as its name in angle brackets
args: -tdefine -d in.txt
--- file in.txt
define(`d', defn(`define'))dnl
--- stderr
qztrace: -1- define(`d', <define>)

=== -l cuts arguments and expansions of at least that length
args: -ts -tt -d -l 3 in.txt
--- file in.txt
define(`s', `')dnl
define(`t', `$1')dnl
s(abcdef, abc, ab)dnl
t(ab) t(xyz)
--- stdout
ab xyz
--- stderr
qztrace: -1- s(`abc...', `abc...', `ab')
qztrace: -1- t(`ab') -> `ab'
qztrace: -1- t(`xyz...') -> `xyz...'

=== -l 0 and a negative -l mean no cut-off
args: -ts -d -l 3 -l -2 in.txt
--- file in.txt
define(`s', `')dnl
s(abcdef)dnl
--- stderr
qztrace: -1- s(`abcdef')

=== a failed debugmode leaves the pending trace line alone
args: -d in.txt
--- file in.txt
traceon(`debugmode')debugmode(`y')x
--- stdout
x
--- stderr
qz:in.txt:1: Debugmode: bad debug flags: `y'
qztrace: -1- debugmode(`y')

=== debug messages of a running call come before its trace line
args: -tf -tinclude -daeqi in.txt
--- file inc
x
--- file in.txt
define(`f', `include(`inc')')dnl
f(include(`inc'))
--- stdout
x

--- stderr
qzdebug: input read from in.txt
qzdebug: input read from inc
qztrace: -2- include(`inc')
qzdebug: input reverted to in.txt, line 2
qztrace: -1- f(`x
') -> `include(`inc')'
qzdebug: input read from inc
qztrace: -1- include(`inc')
qzdebug: input reverted to in.txt, line 2
qzdebug: input exhausted

=== the debug prefix takes the file and line flags
args: -I sub -dipfl in.txt
--- file sub/inc
inner
--- file in.txt
a
include(`inc')b
--- stdout
a
inner
b
--- stderr
qzdebug: input read from in.txt
qzdebug:in.txt:2: path search for `inc' found `sub/inc'
qzdebug:in.txt:2: input read from sub/inc
qzdebug:sub/inc:2: input reverted to in.txt, line 2
qzdebug:in.txt:3: input exhausted

=== --debugfile appends trace lines to the file
sh: echo old > dbg; qz -tfoo --debugfile=dbg in.txt && echo --- && cat dbg
--- file in.txt
define(`foo', `bar')foo
--- stdout
bar
---
old
qztrace: -1- foo

=== -o names the debug file before any queued action
sh: qz -tfoo in.txt -o dbg && echo --- && cat dbg
--- file in.txt
define(`foo', `bar')foo
--- stdout
bar
---
qztrace: -1- foo

=== --debugfile without a file goes back to standard error
sh: qz -tfoo -o dbg A --debugfile B && echo --- && cat dbg
--- file A
define(`foo', `bar')foo
--- file B
foo
--- stdout
bar
bar
---
qztrace: -1- foo
--- stderr
qztrace: -1- foo

=== an empty debug file name discards trace output, macros still expand
args: -tfoo --debugfile= in.txt
--- file in.txt
define(`foo', `bar')foo
--- stdout
bar

=== a debug file that is standard output shares its buffer and order
sh: qz -tfoo --debugfile=out in.txt > out; cat out
--- file in.txt
define(`foo', `bar')dnl
a foo b
foo
--- stdout
a qztrace: -1- foo
bar b
qztrace: -1- foo
bar

=== standard error that is the same file as standard output is merged too
sh: qz -tfoo in.txt > out 2>&1; cat out
--- file in.txt
define(`foo', `bar')dnl
a foo b
foo
--- stdout
a qztrace: -1- foo
bar b
qztrace: -1- foo
bar

=== the debug file is not inherited by child processes
args: --debugfile=dbg in.txt
--- file in.txt
syscmd(`ls -l /proc/$$/fd | grep -c dbg')dnl
--- stdout
0

=== the debug file does not take a free standard descriptor
sh: qz --debugfile=dbg in.txt <&-
--- file in.txt
syscmd(`test -e /proc/$PPID/fd/0 && echo open || echo closed')dnl
--- stdout
closed

=== a debug file that cannot be written is reported when it is closed
args: -tfoo --debugfile=/dev/full in.txt
status: 1
--- file in.txt
define(`foo', `bar')foo
--- stdout
bar
--- stderr
qz: error writing to debug stream: No space left on device

=== replacing a debug file that cannot be written reports at the call
args: -tfoo --debugfile=/dev/full in.txt
status: 1
--- file in.txt
define(`foo', `bar')foo debugfile(`dbg')foo
--- stdout
bar bar
--- stderr
qz:in.txt:1: error writing to debug stream: No space left on device
--- after
test "$(cat dbg)" = "qztrace: -1- foo"

=== calls through indir and builtin are not traced on their own
args: -daeqt
--- stdin
indir(`len', `ab')builtin(`len', `abc')
--- stdout
23
--- stderr
qztrace: -1- indir(`len', `ab') -> `2'
qztrace: -1- builtin(`len', `abc') -> `3'

=== a flag change inside a traced call drops the half-built line
args: -d
--- stdin
traceon(`debugmode')debugmode(`aeq')x
debugmode(`aeqc')y
debugmode(`e')z
--- stdout
x
y
z
--- stderr

qztrace: -1- debugmode(...)
qztrace: -1- debugmode ...
qztrace: -1- debugmode(`e') -> ???

--- end

=== flag letters repeat in any order; f names standard input
args: -dqqeaffl -tfoo
--- stdin
define(`foo', `bar')dnl
foo(1)
--- stdout
bar
--- stderr
qztrace:stdin:2: -1- foo(`1') -> `bar'

=== with c a call without arguments shows no parentheses after the call
args: -dcea -tfoo
--- stdin
define(`foo', `bar')foo
--- stdout
bar
--- stderr
qztrace: -1- foo ...
qztrace: -1- foo -> ???
qztrace: -1- foo -> bar

=== a file included by an exhausted expansion reverts to the expansion's line
args: -di in.txt
--- file inc
inc
--- file in.txt
define(`f', `include(`inc')')f(
)x
--- stdout
inc
x
--- stderr
qzdebug: input read from in.txt
qzdebug: input read from inc
qzdebug: input reverted to in.txt, line 1
qzdebug: input exhausted

=== the same with the call's name read from a file that ends before its parenthesis, on the same line number
args: -di defs.txt in.txt
--- file defs.txt
define(`f', `include(`inc')')dnl
--- file part noeol
f(
--- file inc
x
--- file in.txt
include(`part')y)
--- stdout
x

--- stderr
qzdebug: input read from defs.txt
qzdebug: input exhausted
qzdebug: input read from in.txt
qzdebug: input read from part
qzdebug: input reverted to in.txt, line 1
qzdebug: input read from inc
qzdebug: input reverted to part, line 1
qzdebug: input exhausted

=== tracing switched on inside a call's own arguments starts with the next call
--- stdin
define(`f', `F')dnl
f(traceon(`f')) f
--- stdout
F F
--- stderr
qztrace: -1- f

=== locations of calls of builtins that need a parenthesis, with the name or the parenthesis from an expansion or the next line
args: -dfl in.qz
--- file in.qz
define(`e', `eval')dnl
define(`l', `len(')dnl
traceon(`eval', `len', `incr')dnl
e(1+1) l`abc') incr(
2) eval
(3) len(`x'dnl
)
--- stdout
eval 3 3 eval
(3) 1
--- stderr
qztrace:in.qz:4: -1- len
qztrace:in.qz:4: -1- incr
qztrace:in.qz:6: -1- len

=== builtins that expand to nothing, traced under their names, aliases and redefinitions
args: -daeqx -t d -t pushdef -t popdef -t undefine -t changequote -t changecom -t divert -t dnl -t define in.txt
--- file in.txt
define(`d', defn(`define'))d(`a', `A')a
pushdef(`a', `B')a popdef(`a')a undefine(`a')a
define(`q', `changequote([,])[$0]changequote')q`'q
define(`n', `dnl')n drop
kept
divert(1)one divert(-1)gone divert(0)undivert(1)
define(`dnl', `X')dnl popdef(`dnl')dnl
changecom(`@')@ d(`b', `B') b
changecom`'# d(`b', `C') b
undefine(`undefine')undefine(`x')
--- stdout
A
B A a
qq
kept
one 
X dnl
@ d(`b', `B') b
#  C
undefine(x)
--- stderr
qztrace: -1- id 1: define(`d', <define>)
qztrace: -1- id 3: d(`a', `A')
qztrace: -1- id 5: pushdef(`a', `B')
qztrace: -1- id 7: popdef(`a')
qztrace: -1- id 9: undefine(`a')
qztrace: -1- id 10: define(`q', `changequote([,])[$0]changequote')
qztrace: -1- id 12: changequote(`[', `]')
qztrace: -1- id 13: changequote
qztrace: -1- id 15: changequote(`[', `]')
qztrace: -1- id 16: changequote
qztrace: -1- id 17: define(`n', `dnl')
qztrace: -1- id 19: dnl
qztrace: -1- id 20: divert(`1')
qztrace: -1- id 21: divert(`-1')
qztrace: -1- id 22: divert(`0')
qztrace: -1- id 24: define(`dnl', `X')
qztrace: -1- id 25: dnl -> `X'
qztrace: -1- id 26: popdef(`dnl')
qztrace: -1- id 27: changecom(`@')
qztrace: -1- id 28: changecom
qztrace: -1- id 29: d(`b', `C')
qztrace: -1- id 31: undefine(`undefine')

=== an empty builtin result and a dnl read from an expansion, with their lines
args: -daeqxl -t dnl -t ifelse -t define in.txt
--- file in.txt
ifelse(`a', `b', `c')x
define(`m', `dnl')m
y
--- stdout
x
y
--- stderr
qztrace:1: -1- id 1: ifelse(`a', `b', `c')
qztrace:2: -1- id 2: define(`m', `dnl')
qztrace:2: -1- id 4: dnl
