# Builtin table and definition details: $ references at their limits, the
# definition check, numeric arguments, names in messages, builtin tokens
# passed through builtin and indir, dumpdef, the placeholder, and trace
# lines around flag changes.

=== $ references: leading zeros, $0 by digits, runs too long for an int
--- stdin
define(`z', ``$012|$00|$99999999999999999999|$2147483648|$4294967296|$#'')dnl
z(a,b,c,d,e,f,g,h,i,j,k,L)
--- stdout
L|z||||12

=== traditional mode: one digit only, $# $* $@ unchanged
args: -G
--- stdin
changequote([,])define([z], [[$012|$#|$*|$@]])z(a,b)
--- stdout
z12|2|a,b|[a],[b]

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

=== the definition check also covers definitions reloaded from a frozen file
sh: qz --warn-macro-sequence -R f.frz in.txt
--- file f.frz
V1
T1,5
a$10 x
--- file in.txt
a(1,2,3,4,5,6,7,8,9,ten)
--- stdout
ten x
--- stderr
qz:f.frz:3: Warning: definition of `a' contains sequence `$10'

=== numeric arguments: the warnings, which -Q does not silence
args: -Q
--- stdin
incr(` 5') incr(`5 ') incr(`') incr(`+7') incr(`-')
incr(` 99999999999999999999') incr(`99999999999999999999') incr(`4294967301') incr(`0x10')
--- stdout
6  1 8 
0 0 6 
--- stderr
qz:stdin:1: leading whitespace ignored in builtin `incr'
qz:stdin:1: non-numeric argument to builtin `incr'
qz:stdin:1: empty string treated as 0 in builtin `incr'
qz:stdin:1: non-numeric argument to builtin `incr'
qz:stdin:2: leading whitespace ignored in builtin `incr'
qz:stdin:2: numeric overflow detected in builtin `incr'
qz:stdin:2: non-numeric argument to builtin `incr'

=== -Q: too few arguments still make the builtin do nothing
args: -Q
--- stdin
define(`x', `X')builtin(`define')indir(`define')builtin(`undefine')x|builtin(`ifelse', `a', `b')|
--- stdout
X||

=== messages name the builtin as it was called
--- stdin
define(`def', defn(`define'))def(defn(`len'))def(`a', `b', `c')a
builtin(`ifdef', `x')indir(`def')builtin(`len', `a', `b')
--- stdout
b
1
--- stderr
qz:stdin:1: Warning: def: invalid macro name ignored
qz:stdin:1: Warning: excess arguments to builtin `def' ignored
qz:stdin:2: Warning: too few arguments to builtin `ifdef'
qz:stdin:2: Warning: too few arguments to builtin `def'
qz:stdin:2: Warning: excess arguments to builtin `len' ignored

=== -P: messages name the prefixed builtin, dumpdef shows the table name
args: -P
--- stdin
qz_define(qz_defn(`qz_len'))qz_define(`L', qz_defn(`qz_len'))qz_dumpdef(`L', `qz_len')qz_dnl
qz_ifdef(`qz___file__', `file', `nofile') qz_ifdef(`qz_qzexit', `exit') qz_ifdef(`qz_unix', `u', `nou') qz_ifdef(`dnl', `d', `nod') [__unix__]
--- stdout
file exit nou nod []
--- stderr
qz:stdin:1: Warning: qz_define: invalid macro name ignored
L:	<len>
qz_len:	<len>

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

=== calls through indir and builtin are not traced on their own
args: -daeqt
--- stdin
indir(`len', `ab')builtin(`len', `abc')
--- stdout
23
--- stderr
qztrace: -1- indir(`len', `ab') -> `2'
qztrace: -1- builtin(`len', `abc') -> `3'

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

=== the frozen-file placeholder: calls, defn and dumpdef report or list it
sh: qz -R f.frz in.txt
--- file f.frz
V1
F3,7
foonotreal
F3,3
dnldnl
F4,4
defndefn
F6,6
definedefine
F7,7
dumpdefdumpdef
F7,7
builtinbuiltin
--- file in.txt
foo|defn(`foo')|defn(`foo', `foo')|define(`bar', defn(`foo'))dumpdef(`foo', `bar')dnl
builtin(`notreal')builtin(`placeholder')
--- stdout
|||
--- stderr
qz:in.txt:1: builtin `foo' requested by frozen file is not supported
qz:in.txt:1: builtin `foo' requested by frozen file is not supported
qz:in.txt:1: builtin `foo' requested by frozen file is not supported
qz:in.txt:1: builtin `foo' requested by frozen file is not supported
qz:in.txt:1: builtin `foo' requested by frozen file is not supported
bar:	
foo:	<placeholder>
qz:in.txt:2: undefined builtin `notreal'
qz:in.txt:2: undefined builtin `placeholder'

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
