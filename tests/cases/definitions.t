# define, pushdef, popdef, undefine, defn, builtin, indir, ifdef, ifelse,
# shift and dumpdef.

=== define forms: name only, excess, empty name, bad name
--- stdin
changequote([,])define([foo])[foo=]foo.
define([bar], [a], [b])bar
define()indir([])ok
define(defn([len]), [x])
--- stdout
foo=.
a
ok

--- stderr
qz:stdin:2: Warning: excess arguments to builtin `define' ignored
qz:stdin:4: Warning: define: invalid macro name ignored

=== redefinitions shorter and longer than the body before, with and without references
args: in.qz
--- file in.qz
define(`x', `<$1|$2> and a long tail')x(a, b)
define(`x', `[$2]')x(a, b)
define(`x', `$1$1$1$1$1$1$1$1$1$1')x(ab)
define(`x')x(a)|
define(`x', `again $#')x(a, b, c)
define(`x', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789$1')define(`x', `s$1')x(1)
define(`n', `0')define(`n', incr(n))define(`n', incr(n))n
pushdef(`n', `pushed')n popdef(`n')n
--- stdout
<a|b> and a long tail
[b]
abababababababababab
|
again 3
s1
2
pushed 2

=== pushdef and popdef restore definitions; undefine removes them all
--- stdin
changequote([,])define([x], [1])pushdef([x], [2])pushdef([x], [3])x popdef([x])x popdef([x])x
pushdef([x], [4])pushdef([x], [5])undefine([x])x popdef([x])x
--- stdout
3 2 1
x x

=== defn quotes text definitions and pushes builtins
--- stdin
changequote([,])define([a], [1])define([b], [2])dnl
defn([a], [b]) defn([a], [len]) |defn([nosuch])|
define([mylen], defn([len]))mylen([abc]) mylen
--- stdout
12 1 ||
3 mylen
--- stderr
qz:stdin:2: Warning: cannot concatenate builtin `len'

=== defn output is quoted so it is not expanded again
--- stdin
changequote([,])define([a], [b])define([b], [B])define([c], defn([a]))c defn([a])
--- stdout
B b

=== builtin reaches builtins whatever the symbol table holds
--- stdin
changequote([,])undefine([define])builtin([define], [x], [1])x
builtin([nosuch])builtin([placeholder])builtin
--- stdout
1
builtin
--- stderr
qz:stdin:2: undefined builtin `nosuch'
qz:stdin:2: undefined builtin `placeholder'

=== builtin with -P uses plain names
args: -P
--- stdin
qz_changequote([,])qz_builtin([qz_define])qz_builtin([define], [x], [X])x
define __unix__ __zyx__
--- stdout
X
define  
--- stderr
qz:stdin:1: undefined builtin `qz_define'

=== -G removes the extensions and renames the predefined macros
args: -G
--- stdin
builtin indir esyscmd format patsubst regexp debugmode debugfile __file__ __line__ __program__
[unix] [__unix__] [__zyx__] [eval(1+1)]
--- stdout
builtin indir esyscmd format patsubst regexp debugmode debugfile __file__ __line__ __program__
[] [__unix__] [__zyx__] [2]

=== indir calls by name, including names that are not words
--- stdin
changequote([,])define([a b], [X$1])indir([a b], [y])
indir([ifelse])indir([nosuch])
--- stdout
Xy

--- stderr
qz:stdin:2: Warning: too few arguments to builtin `ifelse'
qz:stdin:2: undefined macro `nosuch'

=== ifdef and ifelse
--- stdin
changequote([,])define([dd])ifdef([dd], [yes], [no]) ifdef([u], [yes], [no]) ifdef([u], [yes])|
ifdef([x])traceon([t])ifdef([t], [yes], [no])
ifelse([a])|ifelse([a],[b])|ifelse([a],[a],[x])|ifelse([a],[b],[x])|ifelse([a],[b],[c],[d],[e])
ifelse([a],[b],[c],[d],[d],[f],[g])|ifelse([a],[b],[c],[d],[e],[f],[g])|ifelse( a,a,[same])
--- stdout
yes no |
no
||x||d
f|g|same
--- stderr
qz:stdin:2: Warning: too few arguments to builtin `ifdef'
qz:stdin:3: Warning: too few arguments to builtin `ifelse'
qz:stdin:3: Warning: excess arguments to builtin `ifelse' ignored

=== shift requotes the remaining arguments
--- stdin
changequote([,])define([show], [[$*]])show(shift([a],[b],[c]))|shift([a])|shift(a,[[b]])
--- stdout
b,c||[b]

=== dumpdef lists in byte order and never shows shadowed definitions
--- stdin
changequote([,])define([b], [B])define([A], [x])pushdef([b], [top])define([ml], defn([len]))dnl
dumpdef([b], [A], [ml], [nosuch])dnl
debugmode([q])dumpdef([b])dnl
--- stderr
qz:stdin:2: undefined macro `nosuch'
A:	x
b:	top
ml:	<len>
b:	[top]

=== dumpdef without arguments lists every defined macro
args: -G
--- stdin
undefine(`unix')dumpdef
--- stdout

--- stderr
changecom:	<changecom>
changequote:	<changequote>
decr:	<decr>
define:	<define>
defn:	<defn>
divert:	<divert>
divnum:	<divnum>
dnl:	<dnl>
dumpdef:	<dumpdef>
errprint:	<errprint>
eval:	<eval>
ifdef:	<ifdef>
ifelse:	<ifelse>
include:	<include>
incr:	<incr>
index:	<index>
len:	<len>
maketemp:	<maketemp>
mkstemp:	<mkstemp>
popdef:	<popdef>
pushdef:	<pushdef>
qzexit:	<qzexit>
qzwrap:	<qzwrap>
shift:	<shift>
sinclude:	<sinclude>
substr:	<substr>
syscmd:	<syscmd>
sysval:	<sysval>
traceoff:	<traceoff>
traceon:	<traceon>
translit:	<translit>
undefine:	<undefine>
undivert:	<undivert>

=== -Q silences only the argument-count warnings
args: -Q
--- stdin
changequote([,])define([x])ifdef([x])builtin([nosuch])defn([x],[len])
--- stdout

--- stderr
qz:stdin:1: undefined builtin `nosuch'
qz:stdin:1: Warning: cannot concatenate builtin `len'

=== redefining define with text makes it an ordinary macro
--- stdin
changequote([,])define([define], [D($1)])define define(defn([len]))
--- stdout
D() D()

=== ifelse with four and six arguments
--- stdin
changequote([,])ifelse([a],[a],[yes],[no])|ifelse([a],[b],[yes],[no])|ifelse([a],[b],[1],[c],[c],[2])|ifelse([a],[b],[1],[c],[d],[2])|
--- stdout
yes|no|2||

=== list recursion with $@ and shift reverses a list
--- stdin
changequote([,])define([reverse], [ifelse([$#], [0], , [$#], [1], [[$1]], [reverse(shift($@)),[$1]])])dnl
reverse([a], [b c], [d,e])
define([count], [ifelse([$1], [], [0], [incr(count(shift($@)))])])count(x, y, z, w)
--- stdout
d,e,b c,a
4

=== the definition check skips empty matches and covers pushdef and -D
args: --warn-macro-sequence=x* -De=axxbx
--- stdin
pushdef(`p', `yxz')define(`q')e p q
--- stdout
axxbx yxz 
--- stderr
qz: Warning: definition of `e' contains sequence `xx'
qz: Warning: definition of `e' contains sequence `x'
qz:stdin:1: Warning: definition of `p' contains sequence `x'

=== builtin and indir reject a builtin token as the name
--- stdin
builtin(defn(`len'), `abc')|indir(defn(`len'), `abc')|
--- stdout
||
--- stderr
qz:stdin:1: Warning: builtin: invalid macro name ignored
qz:stdin:1: Warning: indir: invalid macro name ignored

=== builtin tokens pass through builtin and indir only to callees that take them
--- stdin
changequote([,])dnl
builtin([define], [x], defn([len]))x([abc]) builtin([len], defn([len]))|
indir([define], [y], defn([len]))y([ab]) indir([x], defn([len]))|
define([t], [<$1>])indir([t], defn([len]))|indir([t])|
indir([indir], [len], [abcd])|builtin([builtin], [len], [abcde])|builtin([indir], [len], [ab])|
dumpdef([x], [y])dnl
--- stdout
3 0|
2 0|
<>|<>|
4|5|2|
--- stderr
x:	<len>
y:	<len>

=== pushdef of a builtin token takes its flags; popdef brings the text back
--- stdin
define(`m', `text')pushdef(`m', defn(`len'))m(`abc') m popdef(`m')m
pushdef(`dn', defn(`divnum'))dn|popdef(`dn')dn
--- stdout
3 m text
0|dn

=== undefine and popdef take several names and ignore undefined ones
--- stdin
define(`a', 1)pushdef(`a', 2)pushdef(`a', 3)define(`b', 4)dnl
popdef(`a', `nosuch', `a', `b')a b
pushdef(`a', 5)undefine(`nosuch', `a')a
--- stdout
1 b
a

=== defn: any second name makes a builtin uncopyable
--- stdin
defn(`nosuch', `len')|defn(`len', `len')|
--- stdout
||
--- stderr
qz:stdin:1: Warning: cannot concatenate builtin `len'
qz:stdin:1: Warning: cannot concatenate builtin `len'
qz:stdin:1: Warning: cannot concatenate builtin `len'

=== ifelse: eight arguments warn, comparisons are exact
--- stdin
ifelse(a,b,c,d,e,f,g,h)|ifelse(a,a,c,d,e,f,g,h)|ifelse(a,b,c,d,d,f,g,h)|
ifelse(`',`',yes)|ifelse(` a',`a',x,y)|ifelse(`1',`01',x,y)|indir(`ifelse', `a')|indir(`ifelse', `a', `b')|
--- stdout
g|c|f|
yes|y|y|||
--- stderr
qz:stdin:1: Warning: excess arguments to builtin `ifelse' ignored
qz:stdin:1: Warning: excess arguments to builtin `ifelse' ignored
qz:stdin:1: Warning: excess arguments to builtin `ifelse' ignored
qz:stdin:2: Warning: too few arguments to builtin `ifelse'

=== shift turns builtin tokens into empty arguments
--- stdin
define(`n', `$#')n(shift(defn(`len'), `a', defn(`len')))|shift(defn(`len'), `a', defn(`len'))|
--- stdout
2|a,|

=== dumpdef: byte order, repeats, the empty name, warnings before the listing
--- stdin
define(`b', `1')define(`B', `2')define(`_x', `3')define(`a', `4')define(`', `e')dnl
dumpdef(`b', `nosuch', `a', `_x', `B', `b', `', `other')dnl
--- stderr
qz:stdin:2: undefined macro `nosuch'
qz:stdin:2: undefined macro `other'
:	e
B:	2
_x:	3
a:	4
b:	1
b:	1

=== dumpdef goes to the debug file, or nowhere when it is discarded
--- stdin
define(`a', `x')debugfile(`dbg')dumpdef(`a')debugfile(`')dumpdef(`a', `nosuch')debugfile`'dumpdef(`a')dnl
debugmode(`q')changequote(<<,>>)dumpdef(<<a>>)dnl
--- stderr
qz:stdin:1: undefined macro `nosuch'
a:	x
a:	<<x>>
--- after
printf 'a:\tx\n' | cmp - dbg

=== changes of a name while its call collects arguments, traced placeholders and dumpdef after them; again with one bucket past the point where the table gets its index
sh: qz in.qz && qz -H 1 warm.qz in.qz
--- file warm.qz
define(`warm', `ifelse(`$1', `0', `', `define(`zzwarm', `$1')warm(decr(`$1'))')')warm(`300')undefine(`warm', `zzwarm')dnl
--- file in.qz
define(`x', `old($1)')x(pushdef(`x', `new')x) x popdef(`x')x(1)
define(`y', `Y1<$1>')pushdef(`y', `Y2<$1>')y(popdef(`y')y) y
define(`z', `Z($1)')z(define(`z', `redef')z) z
define(`u', `U($1)')pushdef(`u', `U2($1)')u(undefine(`u')[u]) [u]
define(`w', `W1($1)')w(pushdef(`w', `W2')popdef(`w')w) w
define(`v', `V1')pushdef(`v', `V2')pushdef(`v', `V3')popdef(`v')v popdef(`v')v popdef(`v')[v]
traceon(`t')define(`t', `T1')pushdef(`t', `T2')t popdef(`t')t popdef(`t')[t]
define(`t', `T($1)')t(undefine(`t')[t]) [t] t(popdef(`t'))
pushdef(`s', `S1')pushdef(`s', `S2')pushdef(`s', `S3')undefine(`s')[s] pushdef(`s', `S4')s
dumpdef(`x', `y', `z', `u', `w', `v', `t', `s')dnl
--- stdout
old(new) new old(1)
Y2<Y1<>> Y1<>
Z(redef) redef
U2([u]) [u]
W1(W1()) W1()
V2 V1 [v]
T2 T1 [t]
T([t]) [t] t()
[s] S4
old(new) new old(1)
Y2<Y1<>> Y1<>
Z(redef) redef
U2([u]) [u]
W1(W1()) W1()
V2 V1 [v]
T2 T1 [t]
T([t]) [t] t()
[s] S4
--- stderr
qztrace: -1- t
qztrace: -1- t
qztrace: -1- t
qz:in.qz:10: undefined macro `u'
qz:in.qz:10: undefined macro `v'
qz:in.qz:10: undefined macro `t'
s:	S4
w:	W1($1)
x:	old($1)
y:	Y1<$1>
z:	redef
qztrace: -1- t
qztrace: -1- t
qztrace: -1- t
qz:in.qz:10: undefined macro `u'
qz:in.qz:10: undefined macro `v'
qz:in.qz:10: undefined macro `t'
s:	S4
w:	W1($1)
x:	old($1)
y:	Y1<$1>
z:	redef

=== a name popped or undefined for good is gone for traceon, traceoff, ifdef, defn, indir, popdef, dumpdef and a frozen file, also past the number of names whose entries are kept
sh: qz in.qz >o1 2>e1 && qz -H 1 -F out.frz in.qz >o2 2>e2 && cmp o1 o2 && cmp e1 e2 && cat o1 && cat e1 >&2 && sed 1d out.frz | awk '/^F/ { getline; next } 1'
--- file in.qz
pushdef(`a', `A')popdef(`a')define(`b', `B')undefine(`b')pushdef(`c', `C')pushdef(`c', `C2')undefine(`c')dnl
traceon`'define(`a', `A2')pushdef(`b', `B2')a b traceoff`'dnl
ifdef(`d', `yes', `no') pushdef(`d', `D')popdef(`d')ifdef(`d', `yes', `no') [d] popdef(`d')undefine(`d')[d] c
defn(`d')indir(`d')dumpdef(`d')dnl
traceon(`d')d define(`d', `D3')d popdef(`d')d pushdef(`d', `D4')d popdef(`d')[d]
define(`loop', `ifelse(`$1', `300', `', `pushdef(`n$1', `$1')popdef(`n$1')loop(incr(`$1'))')')loop(`0')dnl
traceon`'define(`n0', `first')define(`n299', `last')n0 n299 n150 undefine(`loop')
dumpdef(`n0', `n150', `a', `b', `c')dnl
--- stdout
A2 B2 no no [d] [d] c
d D3 d D4 [d]
first last n150 
V1
T4,4
n299last
T2,5
n0first
T1,2
bB2
T1,2
aA2
T7,0
__zyx__
T8,0
__unix__
# End of frozen state file
--- stderr
qztrace: -1- define
qztrace: -1- pushdef
qztrace: -1- traceoff
qz:in.qz:4: undefined macro `d'
qz:in.qz:4: undefined macro `d'
qztrace: -1- d
qztrace: -1- d
qztrace: -1- define
qztrace: -1- define
qztrace: -1- undefine
qz:in.qz:8: undefined macro `n150'
qz:in.qz:8: undefined macro `c'
a:	A2
b:	B2
n0:	first
qztrace: -1- dumpdef
qztrace: -1- dnl

=== pushdef, define, popdef and undefine of a short and of a long name, also while its call collects arguments, traced and not, each followed by lookups of the name
sh: qz in.qz >o1 2>e1 && qz -H 1 in.qz >o2 2>e2 && cmp o1 o2 && cmp e1 e2 && cat o1 && cat e1 >&2
--- file in.qz
define(`check', `pushdef(`$1', `P1')$1 pushdef(`$1', `P2')$1 popdef(`$1')$1 define(`$1', `D')$1 popdef(`$1')ifdef(`$1', `def', `undef') [$1]
define(`$1', `E($'`1)')$1(pushdef(`$1', `in')$1 define(`$1', `re')$1 popdef(`$1')$1 popdef(`$1')[$1]) [$1]
define(`$1', `F($'`1)')pushdef(`$1', `G($'`1)')$1(popdef(`$1')$1 undefine(`$1')[$1]) [$1] $1(x)
traceon(`$1')pushdef(`$1', `T')$1 pushdef(`$1', `U')$1 popdef(`$1')$1 popdef(`$1')[$1] define(`$1', `V')$1 undefine(`$1')[$1] traceoff(`$1')define(`$1', `W')$1
undefine(`$1')defn(`$1')ifdef(`$1', `def', `undef')
')dnl
check(`a')check(`a_much_longer_name')dnl
--- stdout
P1 P2 P1 D undef [a]
E(in re E() [a]) [a]
G(F() [a]) [a] a(x)
T U T [a] V [a] W
undef
P1 P2 P1 D undef [a_much_longer_name]
E(in re E() [a_much_longer_name]) [a_much_longer_name]
G(F() [a_much_longer_name]) [a_much_longer_name] a_much_longer_name(x)
T U T [a_much_longer_name] V [a_much_longer_name] W
undef
--- stderr
qztrace: -1- a
qztrace: -1- a
qztrace: -1- a
qztrace: -1- a
qztrace: -1- a_much_longer_name
qztrace: -1- a_much_longer_name
qztrace: -1- a_much_longer_name
qztrace: -1- a_much_longer_name

=== a builtin pushed over another and popped again keeps what it is: one that expands to text, one that never does
args: in.qz
--- file in.qz
pushdef(`len', defn(`dnl'))len(x) gone
popdef(`len')len(abc)
pushdef(`dnl', defn(`len'))dnl(abcd)
popdef(`dnl')dnl gone too
define(`d2', defn(`divert'))pushdef(`d2', defn(`eval'))d2(1+2)
popdef(`d2')d2(-1)hidden
d2(0)shown
--- stdout
3
4
3
shown
--- stderr
qz:in.qz:1: Warning: excess arguments to builtin `len' ignored
