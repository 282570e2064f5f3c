Text builtins: len, index, substr, translit, regexp, patsubst.

=== len counts bytes, checks its argument count
args: -
--- stdin
len()
len(abc)
len(`a,b')
len(`  x  ')
len(abc, def)
len
--- stdout
0
3
3
5
3
len
--- stderr
qz:stdin:5: Warning: excess arguments to builtin `len' ignored

=== len of bytes above 127
args: -
--- stdin esc
len(\xe9\xff)
--- stdout
2

=== index finds the first occurrence
args: -
--- stdin
index(abc, c)
index(abc, x)
index(abc, )
index(abc,)
index(`hello hello', `llo')
index(abc ,c)
index(, a)
index(, )
index(abc)
<index()>
index(abc, b, extra)
--- stdout
2
-1
0
0
2
2
-1
0
0
<0>
1
--- stderr
qz:stdin:9: Warning: too few arguments to builtin `index'
qz:stdin:10: Warning: too few arguments to builtin `index'
qz:stdin:11: Warning: excess arguments to builtin `index' ignored

=== substr bounds and clipping
args: -
--- stdin
substr(hello, 1, 3)
substr(hello, 3)
substr(hello, 3, 100)
substr(hello, 1, 2147483647)
substr(hello, 0)
substr(`hello world', 6)
<substr(hello, 5)>
<substr(hello, 6)>
<substr(hello, -1)>
<substr(hello, -1, 3)>
<substr(hello, 1, 0)>
<substr(hello, 1, -2)>
<substr(, 0)>
substr(hello)
substr(hello, 1, 2, 3)
--- stdout
ell
lo
lo
ello
hello
world
<>
<>
<>
<>
<>
<>
<>
hello
el
--- stderr
qz:stdin:14: Warning: too few arguments to builtin `substr'
qz:stdin:15: Warning: excess arguments to builtin `substr' ignored

=== substr numeric argument warnings
args: -
--- stdin
<substr(hello, x)>
<substr(hello, 1, y)>
<substr(hello, 2x, 1)>
<substr(hello, , 2)>
<substr(hello, 1, )>
<substr(hello, ` 1', 2)>
<substr(hello, 1, ` 2')>
<substr(hello, +1, 2)>
--- stdout
<>
<>
<>
<he>
<>
<el>
<el>
<el>
--- stderr
qz:stdin:1: non-numeric argument to builtin `substr'
qz:stdin:2: non-numeric argument to builtin `substr'
qz:stdin:3: non-numeric argument to builtin `substr'
qz:stdin:4: empty string treated as 0 in builtin `substr'
qz:stdin:5: empty string treated as 0 in builtin `substr'
qz:stdin:6: leading whitespace ignored in builtin `substr'
qz:stdin:7: leading whitespace ignored in builtin `substr'

=== too few arguments without any argument expand to nothing
args: -
--- stdin
<builtin(`len')>
<builtin(`index')>
<builtin(`substr')>
<builtin(`translit')>
<builtin(`regexp')>
<builtin(`patsubst')>
--- stdout
<>
<>
<>
<>
<>
<>
--- stderr
qz:stdin:1: Warning: too few arguments to builtin `len'
qz:stdin:2: Warning: too few arguments to builtin `index'
qz:stdin:3: Warning: too few arguments to builtin `substr'
qz:stdin:4: Warning: too few arguments to builtin `translit'
qz:stdin:5: Warning: too few arguments to builtin `regexp'
qz:stdin:6: Warning: too few arguments to builtin `patsubst'

=== translit with the same pair again, then with a changed one
args: in.qz
--- file in.qz
translit(`abc', `a-c', `xyz') translit(`abc', `a-c', `xyz') translit(`abc', `a-c', `x') translit(`abc', `a-c')|
translit(`abc', `a-c', `xyz') translit(`cab', `abc', `xyz') translit(`cab', `abc', `z-x') translit(`a-b', `-', `+') translit(`a-b', `-', `+')
--- stdout
xyz xyz x |
xyz zxy xzy a+b a+b

=== translit with more pairs in turn than it keeps maps for, with ranges
args: in.qz
--- file in.qz
define(`up', `translit(`$1', `a-z', `A-Z')')define(`sh', `translit(`$1', `-./+', `____')')dnl
up(`a-b.c') sh(`a-b.c') up(`x/y') sh(`x/y') translit(`abc', `c-a', `1-3') translit(`abc', `a-c', `z') translit(`hello', `a-z', `b-za')
translit(`ab-c', `a-c') up(`z') sh(`z+z') translit(`abc', `c-a', `1-3') up(`q') translit(`hello', `a-z', `b-za') translit(`ab-c', `a-c') sh(`.')
--- stdout
A-B.C a_b_c X/Y x_y 321 z ifmmp
- Z z_z 321 Q ifmmp - _

=== translit maps, deletes and keeps the first mapping of a byte
args: -
--- stdin
translit(hello, l)
translit(abc, a-c, A-C)
translit(abc, cba, xyz)
translit(aabb, aa, xy)
translit(`hello', `ll', `xy')
translit(`hello', `lo', `L')
translit(`hello', `el',)
translit(`hello world', `a-z', `A-Z')
translit(`abcxyz', `a-z', `z-a')
translit(`a-c-e', `a-c-e')
translit(`abcdef', `a-c-e', `12345')
translit(`a.b.c', `.')
translit(`aXbYc', `XY', `-')
translit(`aXbYc', `YX', `12')
translit(abc)
<translit(abc, )>
<translit(, abc)>
<translit()>
translit(abc, a-c, A-C, extra)
--- stdout
heo
ABC
zyx
xxbb
hexxo
heLL
ho
HELLO WORLD
zyxcba
--
12345f
abc
a-bc
a2b1c
abc
<abc>
<>
<>
ABC
--- stderr
qz:stdin:15: Warning: too few arguments to builtin `translit'
qz:stdin:18: Warning: too few arguments to builtin `translit'
qz:stdin:19: Warning: excess arguments to builtin `translit' ignored

=== translit with three or more bytes to map: the first occurrence decides, a short replacement deletes the rest
--- stdin
translit(`banana', `anbn', `12')
translit(`mississippi', `sips', `S')
translit(`mississippi', `spis', `1234')
--- stdout
12121
mSSSS
m3113113223

=== translit ranges: literal minus signs and reversed ranges
args: -
--- stdin
translit(a-b, -)
translit(`a-b', `a-')
translit(`a-z', `-a', `xy')
translit(`abc,.-', `a--', `123')
translit(`--x', `--', `y')
translit(`hello', `a-a', `X')
translit(`abc', `abc', `x-z')
translit(`cba', `a-c', `z-x')
translit(`01289', `0-9', `a-j')
translit(`a-b', `ab-', `ABX')
translit(`a-b', `-ab', `XAB')
translit(`a-b', `a-', `AX')
translit(`a-d', `a-c-', `ABCX')
translit(`-b-d', `-a-c', `XABC')
translit(`a-b-c', `a-c-', `xyz-')
translit(`a+-,b', `+--', `PQ')
translit(`x-y', `b-a-', `BAX')
--- stdout
ab
b
yxz
1bc,
yyx
hello
xyz
xyz
abcij
AXB
AXB
AXb
AXd
XBXd
x-y-z
aPQb
xXy
--- stderr

=== translit works on bytes above 127
args: -
--- stdin esc
translit(\xe9t\xe9, \xe9, e)
translit(\xe9t\xe8, \xe8\xe9x, EF)
translit(a\xfe\xffb, \xfd-\xff, xyz)
translit(\xff\xfe\x80, \xff-\x80, A)
--- stdout esc
ete
FtE
ayzb
A
--- stderr

=== groups under repetition over a long run the pattern's start matches
# Each start in the run of zeros used to be tried anew: 11 s for the first.
# Printed as the length of the leading run of zeros and what follows it.
sh: qz in.qz | awk '{ match($0, /^0*/); print RLENGTH, substr($0, RLENGTH + 1) }'
--- file in.qz
define(`zeros', eval(0, 10, 100000))dnl
regexp(zeros`132x', `\(0\|1\)*x')
regexp(zeros`132x', `\(0\)*2x')
regexp(zeros`132x', `\(0\|1\)*x', `[\&\1]')
regexp(zeros`132x', `\(0*\)x', `[\1\&]')
patsubst(zeros`132x', `\(0\|1\)*x', `<\1>')
patsubst(zeros`2x', `\(0\)*2x', `<\1>')
--- stdout
0 100003
0 100002
0 [x]
0 [x]
100000 132<>
0 <0>

=== regexp positions and replacements
args: -
--- stdin
regexp(hello world, w)
regexp(abc, x)
regexp(abc, \(b\)\(c\), [\2\1])
<regexp(abc, x, y)>
<regexp(abc, b, )>
regexp(`abc', `b', `<\&>')
regexp(`abc', `bc', `<\&|\0>')
regexp(`abc', `c', `\0')
regexp(`abc', `b', `\\\n\x')
regexp(`abcd', `\(b\)\(x\)*', `[\1|\2]')
regexp(`xabcabc', `\(abc\)*', `<\&>')
regexp(`xabcabc', `\(abc\)+', `<\&>')
regexp(`abcabc', `a\|ab\|abc', `<\&>')
regexp(`aaa', `a*')
regexp(`Hello', `hello')
regexp(abc)
regexp(abc, b, c, d)
--- stdout
6
-1
[cb]
<>
<>
<b>
<bc|bc>
c
\nx
[b|]
<>
<abcabc>
<abc>
0
-1
0
c
--- stderr
qz:stdin:7: Warning: \0 will disappear, use \& instead in replacements
qz:stdin:16: Warning: too few arguments to builtin `regexp'
qz:stdin:17: Warning: excess arguments to builtin `regexp' ignored

=== regexp dialect: ordinary characters and operators
args: -
--- stdin
regexp(`a(b)', `(b)')
regexp(`a|b', `a|b')
regexp(`b', `a\|b')
regexp(`x{2}', `x{2}')
regexp(`xx', `x\{2\}')
regexp(`*a', `*a')
regexp(`ab', `\(*b\)')
regexp(`a+b', `a+b')
regexp(`aab', `a+b')
regexp(`b', `a?b')
regexp(`a^b', `a^b')
regexp(`a$b', `a$b')
regexp(`ab', `x\|^a')
regexp(`ab', `\(b$\)')
regexp(`a\b', `[\]')
regexp(`a]b', `[]]')
regexp(`abc', `[c-a]')
regexp(`a:b', `[[:punct:]]')
regexp(`a:]', `[[:punct:]]')
regexp(`xyzabab', `\(ab\)\1')
regexp(`aabbcd', `\(.\)\1\(.\)\2', `\2\1')
--- stdout
1
0
0
0
-1
0
-1
-1
0
0
0
0
0
1
1
1
-1
-1
1
3
ba
--- stderr

=== regexp dialect: newlines, word and buffer operators
args: -
--- stdin
changequote([,])dnl
regexp([line1
line2], [^line2])
regexp([ab
cd], [b$])
regexp([a
b], [.+], [<\&>])
regexp([a
b], [[^x]+], [<\&>])
regexp([foo bar], [\bbar])
regexp([foobar], [\Bbar])
regexp([foobar], [\bbar])
regexp([foo_bar1 x], [\w+\>], [<\&>])
regexp([ab:], [\W])
regexp([a b], [\s])
regexp([ x], [\S])
regexp([ab cd], [\<c])
regexp([ab], [\`b])
regexp([ab], [\`a])
regexp([ab], [a\'])
regexp([ab], [b\'])
regexp([a
b], [a\'])
--- stdout
6
1
<a>
<a
b>
4
3
-1
<foo_bar1>
2
1
1
3
-1
0
-1
1
-1
--- stderr

=== replacement backslash warnings
args: -
--- stdin
regexp(`abc', `b', `x\')
regexp(`abc', `b', `[\1]')
regexp(`abcd', `\(b\)\(x\)*', `[\3]')
regexp(`abc', `\(b\)', `\2\1\\')
patsubst(`abc', `b', `\1')
--- stdout
x
[]
[]
b\
ac
--- stderr
qz:stdin:1: Warning: trailing \ ignored in replacement
qz:stdin:2: Warning: sub-expression 1 not present
qz:stdin:3: Warning: sub-expression 3 not present
qz:stdin:4: Warning: sub-expression 2 not present
qz:stdin:5: Warning: sub-expression 1 not present

=== backslash zero warns only once per run
args: -
--- stdin
regexp(`abc', `b', `\0\0')
regexp(`abc', `c', `\0')
patsubst(`abc', `a', `<\0>')
--- stdout
bb
c
<a>bc
--- stderr
qz:stdin:1: Warning: \0 will disappear, use \& instead in replacements

=== bad regular expressions
args: -
--- stdin
<regexp(abc, `\(')>
<regexp(abc, `\)', x)>
<regexp(`a', `\(a\)\2')>
<patsubst(abc, `\(')>
<patsubst(`abc', `b\', `x')>
--- stdout
<>
<>
<>
<>
<>
--- stderr
qz:stdin:1: bad regular expression: `\(': Unmatched ( or \(
qz:stdin:2: bad regular expression: `\)': Unmatched ) or \)
qz:stdin:3: bad regular expression: `\(a\)\2': Invalid back reference
qz:stdin:4: bad regular expression `\(': Unmatched ( or \(
qz:stdin:5: bad regular expression `b\': Trailing backslash

=== patsubst replaces every match
args: -
--- stdin
patsubst(hello, l, L)
patsubst(aaa, ^a, b)
patsubst(abc, , -)
patsubst(abc, x*, -)
patsubst(abc, b*, -)
patsubst(a b c, \s)
patsubst(`hello', `l')
patsubst(`hello', `z', `Z')
patsubst(`foo bar baz', `\<\w', `[\&]')
patsubst(`foo bar', `\b', `|')
patsubst(`foo bar', `\w+', `(\&)')
patsubst(`abcabc', `\(a\)\(b\)', `\2\1')
patsubst(`aabbcd', `\(.\)\1', `<\1>')
patsubst(`aXbXc', `X\|b', `-')
patsubst(`a(b)c{2}', `(\|{', `_')
patsubst(`abcabc', `a\|ab\|abc', `<\&>')
patsubst(`hello', `\Bl', `L')
patsubst(`xabx', `^x\|x$', `.')
patsubst(`ab ab', `\<a', `X')
patsubst(`aa', `\<a', `X')
patsubst(`aaa', `a\|b*', `-')
<patsubst(`', `x*', `-')>
<patsubst(`', `x')>
patsubst(abc)
<patsubst()>
patsubst(abc, b, x, y)
--- stdout
heLLo
baa
-a-b-c-
-a-b-c-
-a--c-
abc
heo
hello
[f]oo [b]ar [b]az
|foo| |bar|
(foo) (bar)
bacbac
<a><b>cd
a---c
a_b)c_2}
<abc><abc>
heLLo
.ab.
Xb Xb
Xa
----
<->
<>
abc
<>
axc
--- stderr
qz:stdin:24: Warning: too few arguments to builtin `patsubst'
qz:stdin:25: Warning: too few arguments to builtin `patsubst'
qz:stdin:26: Warning: excess arguments to builtin `patsubst' ignored

=== patsubst anchors at every line and judges context by the bytes before
args: -
--- stdin
changequote([,])dnl
patsubst([one
two], [^], [> ])
patsubst([one
two
], [$], [;])
patsubst([a
b
c], [^.], [<\&>])
patsubst([aaa], [\`a], [b])
patsubst([aaa], [a\'], [b])
patsubst([a
a], [\`a], [b])
patsubst([foo
bar], [\w+$], [X])
--- stdout
> one
> two
one;
two;
;
<a>
<b>
<c>
baa
aab
b
a
X
X

=== -Q silences the count warnings but not the others
args: -Q -
--- stdin
index(abc)
regexp(abc)
<patsubst(abc, `\(')>
regexp(`abc', `b', `\1')
--- stdout
0
0
<>

--- stderr
qz:stdin:3: bad regular expression `\(': Unmatched ( or \(
qz:stdin:4: Warning: sub-expression 1 not present

=== -G removes regexp and patsubst but keeps the others
args: -G -
--- stdin
regexp(abc, b)
patsubst(abc, b, x)
translit(abc, b, x)
len(abc) index(abc, c) substr(abc, 1)
--- stdout
regexp(abc, b)
patsubst(abc, b, x)
axc
3 2 bc

=== patsubst: an empty match right after a longer one, and at the very end
--- stdin
patsubst(`hello', `l*', `-')
patsubst(`aaa', `a*', `<\&>')
--- stdout
-h-e--o-
<aaa><>

=== patterns searched without the engine beside twins that the engine searches: empty matches, newlines, anchors, references
args: in.qz
--- file in.qz
define(`both', `patsubst(`$1', `$2', `$3')|patsubst(`$1', `$2\|$2', `$3')|regexp(`$1', `$2')|regexp(`$1', `$2\|$2')|regexp(`$1', `$2', `$3')|regexp(`$1', `$2\|$2', `$3')')dnl
both(`hello', `l', `L')
both(`hello', `[l]*', `<\&>')
both(`', `[x]*', `-')
both(`abc', `[b]*', `-')
both(`a
b

c', `[^a]+', `.')
both(`a
b', `[
]', `\n')
both(`a]b-c]', `[]-]', `_')
both(`foo--bar..h', `[^a-z0-9]+', `_')
both(`x.y', `.', `[\&]')
both(`x+y*z', `+y*', `!')
both(`abab', `ab', `[\1]')
both(`abab', `[ab]+', `x\')
patsubst(`line one
line two', `^', `> ')
patsubst(`line one
line two', `e$', `E')
patsubst(`line one
line two', `[e]$', `E')
patsubst(`abc', `^[a]', `A')
--- stdout
heLLo|heLLo|2|2|L|L
<>h<>e<ll><>o<>|<>h<>e<ll><>o<>|0|0|<>|<>
-|-|0|0|-|-
-a--c-|-a--c-|0|0|-|-
a.|a.|1|1|.|.
anb|anb|1|1|n|n
a_b_c_|a_b_c_|1|1|_|_
foo_bar_h|foo_bar_h|3|3|_|_
[x][.][y]|[x][.][y]|0|0|[x]|[x]
x!*z|x!*z|1|1|!|!
[][]|[][]|0|0|[]|[]
x|x|0|0|x|x
> line one
> line two
line onE
line two
line onE
line two
Abc
--- stderr
qz:in.qz:17: Warning: sub-expression 1 not present
qz:in.qz:17: Warning: sub-expression 1 not present
qz:in.qz:17: Warning: sub-expression 1 not present
qz:in.qz:17: Warning: sub-expression 1 not present
qz:in.qz:17: Warning: sub-expression 1 not present
qz:in.qz:17: Warning: sub-expression 1 not present
qz:in.qz:18: Warning: trailing \ ignored in replacement
qz:in.qz:18: Warning: trailing \ ignored in replacement
qz:in.qz:18: Warning: trailing \ ignored in replacement
qz:in.qz:18: Warning: trailing \ ignored in replacement

=== stacked repetition operators: the 22-plus pattern is a+
args: -
--- stdin
regexp(`xaaab', `a++++++++++++++++++++++', `[\&]')
regexp(`xaaab', `a+', `[\&]')
patsubst(`xaaab', `a++++++++++++++++++++++', `-')
regexp(`xaaab', `a++++++++++++++++++++++')
--- stdout
[aaa]
[aaa]
x-b
1

=== stacked repetition operators match as the one operator they collapse to
args: table.qz
--- file table.qz
define(`plain', `$1: regexp(`aaa', `$1', `[\&]') regexp(`abab', `$1', `[\&]') regexp(`xaay', `$1', `[\&]') regexp(`', `$1', `[\&]') patsubst(`abaab*+', `$1', `<\&>')')dnl
define(`grouped', `$1: regexp(`aaa', `$1', `[\&|\1]') regexp(`abab', `$1', `[\&|\1]') regexp(`xaay', `$1', `[\&|\1]') regexp(`', `$1', `[\&|\1]') patsubst(`abaab*+', `$1', `<\&>')')dnl
plain(`a++')
plain(`a+')
plain(`a**')
plain(`a*')
plain(`a*+')
plain(`a*')
plain(`a+*')
plain(`a*')
plain(`a?*')
plain(`a*')
plain(`a*?')
plain(`a*')
plain(`a+?')
plain(`a*')
plain(`a?+')
plain(`a*')
plain(`a??')
plain(`a?')
plain(`x?+a')
plain(`x*a')
plain(`[ab]+?b')
plain(`[ab]*b')
plain(`.++')
plain(`.+')
plain(`*+?')
plain(`**')
plain(`b\|*++')
plain(`b\|*+')
plain(`^*++')
plain(`^*+')
plain(`\*++')
plain(`\*+')
plain(`[+*]??')
plain(`[+*]?')
plain(`a\b?+')
plain(`a\b?')
grouped(`\(a\)+++')
grouped(`\(a\)+')
grouped(`\(ab\)*+')
grouped(`\(ab\)*')
grouped(`\(a*\)+*')
grouped(`\(a*\)*')
grouped(`\(a\|b\)?+a')
grouped(`\(a\|b\)*a')
grouped(`\(+?*\)')
grouped(`\(+*\)')
--- stdout
a++: [aaa] [a] [aa]  <a>b<aa>b*+
a+: [aaa] [a] [aa]  <a>b<aa>b*+
a**: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*+: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a+*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a?*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*?: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a+?: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a?+: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a*: [aaa] [a] [] [] <a><>b<aa><>b<>*<>+<>
a??: [a] [a] [] [] <a><>b<a><a><>b<>*<>+<>
a?: [a] [a] [] [] <a><>b<a><a><>b<>*<>+<>
x?+a: [a] [a] [xa]  <a>b<a><a>b*+
x*a: [a] [a] [xa]  <a>b<a><a>b*+
[ab]+?b:  [abab]   <abaab>*+
[ab]*b:  [abab]   <abaab>*+
.++: [aaa] [abab] [xaay]  <abaab*+>
.+: [aaa] [abab] [xaay]  <abaab*+>
*+?: [] [] [] [] <>a<>b<>a<>a<>b<*><>+<>
**: [] [] [] [] <>a<>b<>a<>a<>b<*><>+<>
b\|*++:  [b]   a<b>aa<b><*>+
b\|*+:  [b]   a<b>aa<b><*>+
^*++:     abaab*+
^*+:     abaab*+
\*++:     abaab<*>+
\*+:     abaab<*>+
[+*]??: [] [] [] [] <>a<>b<>a<>a<>b<*><+><>
[+*]?: [] [] [] [] <>a<>b<>a<>a<>b<*><+><>
a\b?+:     abaab*+
a\b?:     abaab*+
\(a\)+++: [aaa|a] [a|a] [aa|a]  <a>b<aa>b*+
\(a\)+: [aaa|a] [a|a] [aa|a]  <a>b<aa>b*+
\(ab\)*+: [|] [abab|ab] [|] [|] <ab><>a<ab><>*<>+<>
\(ab\)*: [|] [abab|ab] [|] [|] <ab><>a<ab><>*<>+<>
\(a*\)+*: [aaa|aaa] [a|a] [|] [|] <a><>b<aa><>b<>*<>+<>
\(a*\)*: [aaa|aaa] [a|a] [|] [|] <a><>b<aa><>b<>*<>+<>
\(a\|b\)?+a: [aaa|a] [aba|b] [aa|a]  <abaa>b*+
\(a\|b\)*a: [aaa|a] [aba|b] [aa|a]  <abaa>b*+
\(+?*\): [|] [|] [|] [|] <>a<>b<>a<>a<>b<>*<+><>
\(+*\): [|] [|] [|] [|] <>a<>b<>a<>a<>b<>*<+><>

=== stacked operators keep the compile errors and their messages
args: -
--- stdin
regexp(`a', `a++\(b')
patsubst(`a', `a*?\)')
regexp(`a', `[a++')
regexp(`a', `a**\')
--- stdout




--- stderr
qz:stdin:1: bad regular expression: `a++\(b': Unmatched ( or \(
qz:stdin:2: bad regular expression `a*?\)': Unmatched ) or \)
qz:stdin:3: bad regular expression: `[a++': Unmatched [, [^, [:, [., or [=
qz:stdin:4: bad regular expression: `a**\': Trailing backslash

=== a pattern too big to compile is an error of the run, which goes on
args: -
status: 1
--- stdin
regexp(`aaa', `\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+', `[\&]')
regexp(`aaa', `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+', `[\&]')
patsubst(`aaa', `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+', `[\&]')
regexp(`aaa', `a+')
--- stdout
[aaa]


0
--- stderr
qz:stdin:2: bad regular expression: `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+': Regular expression too big
qz:stdin:3: bad regular expression `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+': Regular expression too big

=== long plain patterns compile however long: a 10000-byte literal
args: -
--- stdin
define(`lit', patsubst(format(`%5000s', `'), ` ', `ab'))dnl
len(lit)
regexp(`x'lit`y', lit)
len(regexp(`x'lit`y', lit`y', `[\&]'))
regexp(lit, lit`b')
regexp(lit, `\('lit`\)\|q')
regexp(lit`c', `\('lit`\)+c')
patsubst(lit`c'lit, lit, `-')
patsubst(lit`c'lit, lit`\|c', `-')
len(patsubst(`<'lit`>', lit, `\&\&'))
--- stdout
10000
1
10003
-1
0
0
-c-
---
20002

=== back-references match as before
args: -
--- stdin
regexp(`abcabc', `\(abc\)\1')
regexp(`xabcabc', `\(abc\)\1', `[\1|\&]')
regexp(`abcab', `\(abc\)\1', `[\1]')
regexp(`abcab', `\(abc\)\1')
patsubst(`aabbcdd', `\(.\)\1', `<\1>')
patsubst(`aabbcdd', `\(.\)\1', `<\2>')
patsubst(`aab', `\(a*\)\1')
--- stdout
0
[abc|abcabc]

-1
<a><b>c<d>
<><>c<>
b
--- stderr
qz:stdin:6: Warning: sub-expression 2 not present
qz:stdin:6: Warning: sub-expression 2 not present
qz:stdin:6: Warning: sub-expression 2 not present

=== back-references with repetition search as the plain patterns beside them
# Each line holds a pattern and one that matches the same, searched on the
# path with limits because it repeats a back-reference.
args: -
--- stdin
changequote([,])dnl
regexp([x
ab], [^ab]) regexp([x
ab], [^\(a\)\1*b])
regexp([ab
x], [b$]) regexp([ab
x], [b\(x\)*\1*$])
regexp([x
ab], [^a], [<\&>]) regexp([x
ab], [^\(a\)\1*], [<\&>])
patsubst([one
two], [^], [> ]) patsubst([one
two], [^\(x\)*\1*], [> ])
patsubst([one
two], [$], [;]) patsubst([one
two], [\(x\)*\1*$], [;])
patsubst([aab], [\(a\)a], [<\1-\2>]) patsubst([aab], [\(a\)\1*], [<\1-\2>])
regexp([abc], [\(b\)], [<\1\2>]) regexp([abc], [\(b\)\1*], [<\1\2>])
patsubst([abc], [x*], [-]) patsubst([abc], [\(x\)*\1*], [-])
patsubst([abbc], [b*], [-]) patsubst([abbc], [\(b\)*\1*], [-])
regexp([abc], [x*]) regexp([abc], [\(x\)*\1*])
regexp([abc], [x*$], [<\&>]) regexp([abc], [\(x\)*\1*$], [<\&>])
--- stdout
2 2
1 1
<a> <a>
> one
> two > one
> two
one;
two; one;
two;
<a->b <a->b
<b> <b>
-a-b-c- -a-b-c-
-a--c- -a--c-
0 0
<> <>
--- stderr
qz:stdin:17: Warning: sub-expression 2 not present
qz:stdin:17: Warning: sub-expression 2 not present
qz:stdin:18: Warning: sub-expression 2 not present
qz:stdin:18: Warning: sub-expression 2 not present

=== a back-reference search over its time limit is an error of the run, which goes on
args: -
status: 1
--- stdin
regexp(`aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab', `\(a*\)*\1*', `[\&]')
patsubst(`aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab', `\(a*\)*\1*')
next
regexp(`xabab', `\(ab*\)\1', `[\&|\1]')
--- stdout


next
[abab|ab]
--- stderr
qz:stdin:1: error matching regular expression `\(a*\)*\1*': limit of 5 s or 256 MiB exceeded
qz:stdin:2: error matching regular expression `\(a*\)*\1*': limit of 5 s or 256 MiB exceeded

=== a back-reference search stays under its limit when the run has used up its descriptors
# self.qz includes itself until no descriptor is left; the deepest level
# then searches, and the helper that went over the limit is replaced.
sh: ulimit -n 64 && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 qz self.qz
status: 1
--- file self.qz
define(`n', ifdef(`n', `incr(n)', 1))sinclude(`self.qz')ifdef(`done', `', `define(`done')dnl
eval(n < 64)
regexp(`aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab', `\(a*\)*\1*', `[\&]')
regexp(`xabab', `\(ab*\)\1', `[\&|\1]')
')dnl
--- stdout
1

[abab|ab]
--- stderr
qz:self.qz:1: error matching regular expression `\(a*\)*\1*': limit of 5 s or 256 MiB exceeded

=== patterns used over and over, and more of them than are kept compiled
# Ten patterns in turn, each met again after the others: every call must
# match as the pattern says, whichever were compiled before.
args: -
--- stdin
define(`each', `ifelse(`$1', `', `', `[patsubst(`$2', `$1', `<\&>')|regexp(`$2', `$1')|regexp(`$2', `$1', `\&')]each(shift(shift($@)))')')dnl
define(`all', `each(`a', `$1', `b+', `$1', `^c', `$1', `d$', `$1', `\w+', `$1', `\<e', `$1', `f\|g', `$1', `[h-j]', `$1', `k*', `$1', `\(l\)\(m\)', `$1')')dnl
all(`abbc dd ee fg hij lm')
all(`c
bbd
e')
all(`ab')
--- stdout
[<a>bbc dd ee fg hij lm|0|a][a<bb>c dd ee fg hij lm|1|bb][abbc dd ee fg hij lm|-1|][abbc dd ee fg hij lm|-1|][<abbc> <dd> <ee> <fg> <hij> <lm>|0|abbc][abbc dd <e>e fg hij lm|8|e][abbc dd ee <f><g> hij lm|11|f][abbc dd ee fg <h><i><j> lm|14|h][<>a<>b<>b<>c<> <>d<>d<> <>e<>e<> <>f<>g<> <>h<>i<>j<> <>l<>m<>|0|][abbc dd ee fg hij <lm>|18|lm]
[c
bbd
e|-1|][c
<bb>d
e|2|bb][<c>
bbd
e|0|c][c
bb<d>
e|4|d][<c>
<bbd>
<e>|0|c][c
bbd
<e>|6|e][c
bbd
e|-1|][c
bbd
e|-1|][<>c<>
<>b<>b<>d<>
<>e<>|0|][c
bbd
e|-1|]
[<a>b|0|a][a<b>|1|b][ab|-1|][ab|-1|][<ab>|0|ab][ab|-1|][ab|-1|][ab|-1|][<>a<>b<>|0|][ab|-1|]

=== a kept pattern fills registers by its own groups each time
args: -
--- stdin
regexp(`abc', `b')regexp(`abc', `b', `[\1]')regexp(`abc', `b', `[\&\1]')
patsubst(`abcb', `\(b\)', `[\1\2]')patsubst(`abcb', `\(b\)', `[\1]')
--- stdout
1[][b]
a[b]c[b]a[b]c[b]
--- stderr
qz:stdin:1: Warning: sub-expression 1 not present
qz:stdin:1: Warning: sub-expression 1 not present
qz:stdin:2: Warning: sub-expression 2 not present
qz:stdin:2: Warning: sub-expression 2 not present

=== a pattern that does not compile is reported at every use
args: -
status: 1
--- stdin
regexp(`a', `\(')regexp(`a', `\(')patsubst(`a', `\(')
regexp(`aaa', `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+')regexp(`aaa', `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+')
--- stdout


--- stderr
qz:stdin:1: bad regular expression: `\(': Unmatched ( or \(
qz:stdin:1: bad regular expression: `\(': Unmatched ( or \(
qz:stdin:1: bad regular expression `\(': Unmatched ( or \(
qz:stdin:2: bad regular expression: `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+': Regular expression too big
qz:stdin:2: bad regular expression: `\(\(\(\(\(\(\(\(\(\(a+\)+\)+\)+\)+\)+\)+\)+\)+\)+\)+': Regular expression too big
