Allocations fail, each in turn. Faults are injected with tests/faults/faultshim.c.
Each case must reach its fault, give the message and status below, and leave
no temporary file behind; sweeps make every call of a kind fail in turn.
The file big.qz fills diversion 1 with 606000 bytes at line 4, more than the
memory budget of diversions, so that it lives in a temporary file (named
qz-1 in the private directory qz-XXXXXX) until it is copied out at line 6.

=== memory: any allocation failing while running a spilled diversion
sweep: malloc
args: big.qz
--- file big.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
before
undivert(1)dnl
after
--- stdout re noeol
before\n(0123456789){10}\n.*after\n

=== memory: any allocation failing while running definitions, tracing and a debug file
sweep: malloc
args: in.txt
--- file in.txt
define(`f', `[$1|$2]')traceon(`f')debugfile(`dbg.txt')f(a, f(b, c))
dumpdef(`f')
--- stdout
[a|[b|c]]

--- end

=== memory: any allocation failing while running syscmd, esyscmd and include
sweep: malloc
args: in.txt
--- file in.txt
syscmd(`echo one')esyscmd(`echo two')include(`inc.txt')sysval
--- file inc.txt
three
--- stdout
one
two
three
0
--- end

=== memory: any allocation failing while running freezing
sweep: malloc
args: -F out.frz in.txt
--- file in.txt
define(`a', `1')pushdef(`a', `2')divert(3)text
--- stdout
--- end

=== memory: any allocation failing while running reloading a frozen file
sweep: malloc
args: -R in.frz in.txt
--- file in.frz
V1
Q1,1
[]
F6,6
popdefpopdef
F8,8
undivertundivert
T1,1
a1
T1,1
a2
D3,5
text

D0,0

--- file in.txt
a popdef([a])a undivert(3)
--- stdout
2 1 text

--- end

=== memory: any allocation failing while diagnostics are written
sweep: malloc
args: in.txt
status: 1
--- file in.txt
len(`a', `b')eval(`1/0')include(`nofile')
regexp(`a', `\(')
dnl
--- stdout
1

--- stderr
qz:in.txt:1: Warning: excess arguments to builtin `len' ignored
qz:in.txt:1: divide by zero in eval: 1/0
qz:in.txt:1: cannot open `nofile': No such file or directory
qz:in.txt:2: bad regular expression: `\(': Unmatched ( or \(
