# Macro calls, argument collection, $ references and rescanning.

=== arguments: leading blanks dropped, trailing kept, nesting and quotes
--- stdin
define(`show', `[$1|$2|$3]')dnl
show( a , b )
show((a,b),c)
show(`a,b',c)
show(  `' x,
  y)
show (x)
--- stdout
[a |b |]
[(a,b)|c|]
[a,b|c|]
[ x|y|]
[||] (x)

=== argument counts and $#, $*, $@, $0
--- stdin
define(`c', ``$0':$#')c c() c(a,b)
changequote([,])define([q], [[$@/$*]])q(a,[b,c]) q()
--- stdout
c:0 c:1 c:2
[a],[b,c]/a,b,c []/

=== multi-digit argument references and stray dollars
--- stdin
define(`ten', `$10.$1$')ten(1,2,3,4,5,6,7,8,9,X) ten(1) ten(1,2,3,4,5,6,7,8,9)
define(`d', `$$1 $x $')d(A)
--- stdout
X.1$ .1$ .1$
$A $x $

=== -G reads only one digit after a dollar
args: -G
--- stdin
define(`ten', `$10')ten(1,2,3,4,5,6,7,8,9,X)
--- stdout
10

=== expansions are rescanned and commas from expansions split arguments
--- stdin
define(`two', `a,b')define(`first', `$1')dnl
first(two) define(`r', `first(`x,y')')r
--- stdout
a x,y

=== a word without a definition and blind builtins without parentheses
--- stdin
undefined define dnl
--- stdout noeol
undefined define 

=== blind builtin followed by a blank is not called
--- stdin
define (x,y)x
--- stdout
define (x,y)x

=== a macro redefining itself during its own arguments keeps the old body
--- stdin
define(`f', `old($1)')f(define(`f', `new($1)')1) f(2)
define(`g', `G')g(undefine(`g'))g
--- stdout
old(1) new(2)
Gg

=== end of file inside an argument list
status: 1
--- stdin
define(`f', `x')
f(a,
b
--- stdout

--- stderr
qz:stdin:2: ERROR: end of file in argument list

=== nesting limit stops calls nested in arguments
args: -L 3
status: 1
--- stdin
define(`f', `$1')f(f(f(x)))
f(f(f(f(x))))
--- stdout
x
--- stderr
qz:stdin:2: recursion limit of 3 exceeded, use -L<N> to change it

=== calls nested in arguments after text, at depth, with errors and qzexit inside them
status: 4
args: in.qz
--- file in.qz
define(`w', `[$1]')dnl
define(`build', `ifelse(`$1', `0', `$2', `build(decr(`$1'), `w(-$2)')')')dnl
build(3, `.')
build(40, `w(a, b)')
define(`pair', `<$1|$2>')dnl
pair(`a'pair(`b'pair(`c', `d'pair(`e', `f')), pair(`g'build(2, `.'), `h')), `i'pair(`j', `k'))
define(`d0', `abcdefgh')dnl
define(`dbl', `define(`d$1', d$2`'d$2)')dnl
dbl(1, 0)dbl(2, 1)dbl(3, 2)dbl(4, 3)dbl(5, 4)dbl(6, 5)dbl(7, 6)dbl(8, 7)dbl(9, 8)dbl(10, 9)dnl
len(d10) len(`a'pair(`b'd10`'pair(`c'd10, `e'), `f'))
pair(`a'pair(`b', `c'pair(`d', `e')), `f')
build(36, `eval(1/0)')
build(34, `qzexit(`4')') never
--- stdout
[-[-[-.]]]
[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[a]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]
<a<b<c|d<e|f>>|<g[-[-.]]|h>>|i<j|k>>
8192 16395
<a<b|c<d|e>>|f>
[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-[-]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]
--- stderr
qz:in.qz:12: divide by zero in eval: 1/0

=== many arguments at several depths of calls nested in one another's arguments
args: in.qz
--- file in.qz
define(`n', `$#<$1,$9,$17,$18>')dnl
n(a,b,c,d,e,f,g,h,i,j,k,l,m,n(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,n(x,y)),o,p,q,r)
n(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)n(a)n(n(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18), b)
define(`all', `$@')dnl
n(all(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35))
n(`q'n(1,2,3,4,5,6,7,8,9,`q'n(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33),11,12,13,14,15,16,17),2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18)
--- stdout
21<a,i,2<x>,o>
20<1,9,17,18>1<a,,,>5<18<1,,,>
35<1,9,17,18>
21<q20<1,6,14,15>

=== changequote between a definition and its use, and inside an expansion being read
args: in.qz
--- file in.qz
define(`d', `[x] `y' $1')dnl
changequote([,])dnl
d([a])
d(`b')
changequote(`,')dnl
define(`cq', `changequote([,])[a`b']changequote(`,')`c[d]'')dnl
cq
define(`mid', `<`$1'>changequote(`{', `}'){q{r}}$1{[}changequote')dnl
mid(`p') `q'
define(`cut', `changequote(`<<', `>>')<<$1>>, <<a<<b>>c>>changequote`'$2')dnl
cut(`one', `two')
--- stdout
x `y' a
x `y' `b'
a`b'c[d]
<p>q{r}p[ q
one, a<<b>>ctwo

=== a body redefined, popped or undefined while an earlier expansion of it is still being read
args: in.qz
--- file in.qz
define(`f', `1 define(`f', `2')f 3')f f
pushdef(`h', `H1')pushdef(`h', `popdef(`h')h-h')h
define(`g', `<$1 undefine(`g')g $1>')g(`a')
define(`r', `[$1]define(`r', `{$1}')r(`$1$1')')r(`x')
define(`loop', `$1`'ifelse(`$1', `xxx', `', `define(`loop', defn(`loop')`!')loop(`x$1')')')loop(`')
--- stdout
1 2 3 2
H1-H1
<a g a>
[x]{x}
xxxxxx!!!!!!

=== $ references next to quotes
args: in.qz
--- file in.qz
define(`q', ``$1'$2`$#'$`'1$$1`$'`1'$')dnl
q(`a', `b')
define(`nest', ``$1`$2'$1'')dnl
nest(`x', `y') nest(`[', `]')
changequote([,])dnl
define([sq], [[$1]$2[$@][$*]$][$#])dnl
sq([p], [s])
define([dq], [$[]1 [$]1 $[1] $1[]$2])dnl
dq([m], [n])
--- stdout
ab2$1$a$1$
x`y'x [`]'[
ps[p],[s]p,s$2
$1 $1 $1 mn

=== recursion through expansion text does not count toward the limit
args: -L 2
--- stdin
define(`count', `ifelse(`$1', `xxxxxxxxxx', `done', `count(`$1x')')')count(`')
--- stdout
done

=== builtin tokens arrive as empty text in user macros
--- stdin
define(`u', `[$1]')u(defn(`len'))
--- stdout
[]

=== -D, -U and operands act in command-line order
args: -Dx=1 a.txt -Ux b.txt
--- file a.txt
x y
--- file b.txt
x y
--- stdout
1 y
x y

=== -D with an equals sign in the value and an empty name
args: -Da=b=c -D=e
--- stdin
a indir(`',`')
--- stdout
b=c e

=== --warn-macro-sequence default pattern
args: --warn-macro-sequence
--- stdin
define(`a', `$1 $10 ${x} $10')dnl
--- stderr
qz:stdin:1: Warning: definition of `a' contains sequence `$10'
qz:stdin:1: Warning: definition of `a' contains sequence `${x}'
qz:stdin:1: Warning: definition of `a' contains sequence `$10'

=== --warn-macro-sequence with a pattern and switched off
args: --warn-macro-sequence=b+ -Dx=abbc --warn-macro-sequence=
--- stdin
define(`y', `bb')dnl
--- stderr

=== --warn-macro-sequence with a given pattern
args: --warn-macro-sequence=b+ -Dx=abbc
--- stdin
define(`y', `cbd')dnl
--- stderr
qz: Warning: definition of `x' contains sequence `bb'
qz:stdin:1: Warning: definition of `y' contains sequence `b'

=== --warn-macro-sequence with a bad pattern is fatal
args: '--warn-macro-sequence=\('
status: 1
--- stderr
qz: --warn-macro-sequence: bad regular expression `\(': Unmatched ( or \(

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

=== pushdef and define inside a call's own arguments
--- stdin
define(`f', `old')f(pushdef(`f', `new')) f popdef(`f')f
define(`g', `G1')g(define(`g', `G2')undefine(`g')) g
define(`h', `H1')h(define(`h', `H2')) h
--- stdout
old new old
G1 g
H1 H2

=== a body's references stay right across redefinitions, stacks, copies and frozen state
--- stdin
define(`f', `<$2|$1>')f(a,b) f(c,d)
define(`f', `$1$1-$#-$')f(x) f(y,z)
pushdef(`f', `[$3]')f(1,2,3) popdef(`f')f(p)
define(`g', defn(`f'))g(q) f(r)
define(`h', `$1')h(1) define(`h', `plain $ text')h(2) define(`h', `$*;$@')h(s,t)
--- stdout
<b|a> <d|c>
xx-1-$ yy-2-$
[3] pp-1-$
qq-1-$ rr-1-$
1 plain $ text s,t;s,t

=== arguments and pieces of a body near 32 bytes, passed on whole, shifted or missing
--- stdin
define(`p', `<$1|$2|$3>')dnl
define(`fwd', `p($@)')dnl
define(`tail', `p(shift($@))')dnl
p(`1234567890123456789012345678901', `12345678901234567890123456789012', `123456789012345678901234567890123')
fwd(`1234567890123456789012345678901', `12345678901234567890123456789012', `123456789012345678901234567890123')
tail(`x', `1234567890123456789012345678901', `12345678901234567890123456789012', `123456789012345678901234567890123')
p(`only') fwd() tail(`x', `y')
define(`long', `1234567890123456789012345678901$1_12345678901234567890123456789012$2_123456789012345678901234567890123$9')dnl
long(`A', `B') long
define(`long', `$2:$1 reuses the old place')long(`C', `D')
--- stdout
<1234567890123456789012345678901|12345678901234567890123456789012|123456789012345678901234567890123>
<1234567890123456789012345678901|12345678901234567890123456789012|123456789012345678901234567890123>
<1234567890123456789012345678901|12345678901234567890123456789012|123456789012345678901234567890123>
<only||> <||> <y||>
1234567890123456789012345678901A_12345678901234567890123456789012B_123456789012345678901234567890123 1234567890123456789012345678901_12345678901234567890123456789012_123456789012345678901234567890123
D:C reuses the old place

=== a frozen body with references reads back the same
args: -F state.frz in.qz
--- file in.qz
define(`f', `($2,$1,$#)')f(a,b)
--- stdout
(b,a,2)
--- after
printf 'f(c,d)\n' > use.qz
test "$(qz -R state.frz use.qz)" = "(d,c,2)"
