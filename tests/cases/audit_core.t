# Input stack, scanner, symbol table and expansion engine: locations,
# builtin tokens in arguments, wrap-up passes and the hash order.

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

=== a failing spill is located at the line being copied out
sh: python3 -c "import sys; sys.stdout.write('divert(1)\n' + ''.join('line %d of filler text .................................................\n' % i for i in range(12000)))" > big.m4 && ulimit -n 4 && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 qz big.m4
status: 1
--- stderr
qz:big.m4:7007: cannot create temporary file for diversion: Too many open files

=== builtin tokens in arguments: only before any text, the last one wins
--- stdin
define(`a', `'defn(`len'))a(abc)
define(`b', defn(`len')`ignored')b(abcd)
define(`c', x`'defn(`len'))c
define(`d', defn(`len')defn(`decr'))d(5)
define(`e', ` 'defn(`len'))[e]
--- stdout
3
4
x
4
[ ]

=== a word continues from an expansion into the text below it
--- stdin
define(`ab', `X')define(`p', `a')p()b p()c
define(`q', `Q')q()q
--- stdout
X ac
Qq

=== a comment delimiter beginning with a letter hides words
--- stdin
define(`remark', `R')define(`x', `X')changecom(`rem', `;')remark x; x
changecom(`<!--', `-->')x <!-- x --> <x <!x <!-x
--- stdout
remark x; X
X <!-- x --> <X <!X <!-X

=== multi-character quotes: unterminated string located where it began
status: 1
--- stdin
changequote(`<<', `>>')<<a <b>
<c>> <<d
e>
--- stdout noeol
a <b>
<c 
--- stderr
qz:stdin:2: ERROR: end of file in string

=== wrap-up passes: newest first, texts registered while wrapping run later
--- stdin
qzwrap(`a1[__line__]
')qzwrap(`b1[__line__]qzwrap(`c2[__line__]
')
')
text
--- stdout

text
b1[2]
a1[1]
c2[2]

=== pushdef and define inside a call's own arguments
--- stdin
define(`f', `old')f(pushdef(`f', `new')) f popdef(`f')f
define(`g', `G1')g(define(`g', `G2')undefine(`g')) g
define(`h', `H1')h(define(`h', `H2')) h
--- stdout
old new old
G1 g
H1 H2

=== tracing switched on inside a call's own arguments starts with the next call
--- stdin
define(`f', `F')dnl
f(traceon(`f')) f
--- stdout
F F
--- stderr
qztrace: -1- f

=== the hash takes bytes as signed values: bucket order of a frozen table
sh: qz -H 7 -R base.frz -F s.frz in.txt && sed 1d s.frz
--- file base.frz
V1
F6,6
definedefine
F7,7
pushdefpushdef
F8,8
undefineundefine
--- file in.txt esc
define(`\xe9',1)define(`a\xff',2)define(`b',3)define(`zz\x80q',4)define(`\xc3\xa9t\xe9',5)define(`x',6)pushdef(`x',7)define(`\xff\xfe',8)define(`Ab',9)undefine(`define')undefine(`pushdef')undefine(`undefine')
--- stdout esc

V1
T1,1
\xe91
T1,1
b3
T1,1
x6
T1,1
x7
T2,1
a\xff2
T2,1
Ab9
T4,1
\xc3\xa9t\xe95
T4,1
zz\x80q4
T2,1
\xff\xfe8
# End of frozen state file
