Argument lists passed on by $@ and shift: what they read back as when the
quotes or the comment delimiters change before they are read, when they
stand inside quotes or inside a larger argument, with more than nine
arguments, builtin tokens, indir, multi-character and empty quotes, quote
pairs that nest differently (equal, one a prefix of the other, one-sided),
traces of the calls they reach, and the limits on nesting. Also the open
parenthesis and the white space before each argument wherever they are
read from, and the locations around them.

=== changequote between the expansion of $@ and its reading
args: in.qz
--- file in.qz
define(`swap', `changequote([,])$@changequote(`,')')dnl
swap(`a', `b,c')
define(`late', `$@changequote([,])')dnl
define(`show', `($#:$1|$2)')dnl
show(late(`x', `y[z]'))
--- stdout
`a',`b,c'
(2:x|yz)

=== changecom between the expansion of $@ and its reading
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2)')dnl
define(`com', `$@changecom(`,')')dnl
show(com(`p', `q'))
changecom(`#')dnl
define(`com2', `changecom(`[')$@changecom(`#')')dnl
com2(`a', `b')
--- stdout
(2:p|q)
a,b

=== $@ inside quotes, inside a larger argument, and shift of it nested in another call's arguments
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2)')dnl
define(`inq', ``$@'')dnl
show(inq(`m', `n'))
define(`big', `show(x$@y)')dnl
big(`1', `2')
define(`nest', `show(shift($@), shift(shift($@)))')dnl
nest(1,2,3)
define(`each', `ifelse(`$#', `1', `<$1>', `<$1>each(shift($@))')')dnl
each(`a', `b(', `c,d', `e')
--- stdout
(1:m,n|)
(2:x1|2y)
(3:2|3)
<a><b(><c,d><e>

=== more than nine arguments through $@ and shift
args: in.qz
--- file in.qz
define(`ten', `$10:$#:shift(shift(shift(shift(shift(shift(shift(shift($@))))))))')dnl
ten(a,b,c,d,e,f,g,h,i,j,k)
define(`last', `ifelse(`$#', `1', `$1', `last(shift($@))')')dnl
last(1,2,3,4,5,6,7,8,9,10,11,12)
--- stdout
j:11:i,j,k
12

=== loops that pass the list on behind new arguments, shifted by more or fewer than they add
args: in.qz
--- file in.qz
changequote([,])dnl
define([show], [($#:$1|$2|$3)])dnl
define([each], [ifelse([$#], [2], [<$1:$2>], [<$1:$2>$0([$1], shift(shift($@)))])])dnl
each([p], [a], [b(], [c,d], [e])
each([q], [a], [b], [c[]], [d])
define([grow], [ifelse([$#], [5], [show($@)], [$0([x$1], [$2], shift($@))])])dnl
grow([a], [b])
define([pass], [show(shift($@))])dnl
define([two], [pass([$1], shift($@))])dnl
two([a], [b], [c], [d])
define([lq], [changequote({,})])dnl
define([ev], [ifelse([$#], [2], [<$1:$2>], [<$1:$2>$0([$1], shift(shift($@)))lq()])])dnl
ev([r], [x], [y}], [z])
--- stdout
<p:a><p:b(><p:c,d><p:e>
<q:a><q:b><q:c><q:d>
(5:xxxa|b|b)
(3:b|c|d)
<r:x><r:y}><r:z>

=== builtin tokens among the arguments, and indir
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2)')dnl
define(`mydef', `define($@)')dnl
mydef(`n1', defn(`len'))n1(`four')|
define(`ind', `indir($@)')dnl
ind(`show', `u', `v')
ind(`define', `n2', defn(`len'))n2(`four')|
indir(`define', `n3', defn(`len'))n3(`four')
--- stdout
|
(2:u|v)
|
4

=== multi-character and empty quotes
args: in.qz
--- file in.qz
changequote(<<,>>)dnl
define(<<show>>, <<($#:$1|$2)>>)dnl
define(<<fwd>>, <<show($@)>>)dnl
fwd(<<a<<b>>>>, <<c>>)
changequote(<<[>>,<<]>>)dnl
define([rest], [show(shift($@))])dnl
rest([x], [y], [z])
changequote()dnl
define(open, $@)dnl
open(k, l)
--- stdout
(2:ab|c)
(2:y|z)
k',l'

=== quotes that cannot nest: $@ inside a string opened by the body, and the neighbouring pairs
# With equal delimiters every occurrence closes the string, so the quotes
# around each argument end and reopen the body's string; the last line's
# string is never closed, after the text before it is written.
args: in.qz
status: 1
--- file in.qz
define(`g',`|$@')changequote(`|',`|')g(r)|x
changequote`'define(`g',`"$@')changequote(`"',`"')g(a,b)"x
changequote`'define(`g',`"shift($@)')changequote(`"',`"')g(a,b,c)"y
changequote`'define(`one',`<$1>')define(`g',`one("$@")')changequote(`"',`"')g(a,b)
changequote`'define(`g',`"one($@)"')changequote(`"',`"')g(a,b)
changequote`'define(`g',`(%%$@%%)')changequote(`%%',`%%')g(a,b)
changequote`'define(`g',`<$@>')changequote(`|',`|')g(|u,v|,w)
changequote`'define(`g',`[$@]')changequote(`<<',`<')g(k,l)<<m<n<
changequote`'define(`g',`[$@]')changequote(`[')g(i,j)'
changequote`'define(`g',`[$@]')changequote(`',`x')g(`a',b)
changequote`'define(`g',`!$@')changequote(`!',`!')g(!r!)
--- stdout noeol
rx
a,bx
shift(a,b,c)y
<a,b>
one(a,b)
(a,b)
<u,v,w>
[k,l]mn<
[i',[j']
[`a'x,bx]
r
--- stderr
qz:in.qz:11: ERROR: end of file in string

=== traces of calls whose arguments came by reference
args: -daeq -t each -t shift in.qz
--- file in.qz
changequote([,])dnl
define([each], [ifelse([$#], [1], [<$1>], [<$1>each(shift($@))])])dnl
each([a], [b[c]], [d])
--- stdout
<a><bc><d>
--- stderr
qztrace: -1- each([a], [b[c]], [d]) -> [ifelse([3], [1], [<a>], [<a>each(shift([a],[b[c]],[d]))])]
qztrace: -2- shift([a], [b[c]], [d]) -> [[b[c]],[d]]
qztrace: -1- each([b[c]], [d]) -> [ifelse([2], [1], [<b[c]>], [<b[c]>each(shift([b[c]],[d]))])]
qztrace: -2- shift([b[c]], [d]) -> [[d]]
qztrace: -1- each([d]) -> [ifelse([1], [1], [<d>], [<d>each(shift([d]))])]

=== the nesting limit counts calls nested in arguments passed by reference
args: -L 3 in.qz
status: 1
--- file in.qz
define(`w', `[$@]')w(w(w(x)))
w(w(w(w(x))))
--- stdout
[[[x]]]
--- stderr
qz:in.qz:2: recursion limit of 3 exceeded, use -L<N> to change it

=== unbounded nesting through $@ in arguments ends in a stack overflow
args: in.qz
status: 1
--- file in.qz
define(`r', `r(r($@))')r(x)
--- stderr
qz: stack overflow

=== open parenthesis and leading white space from expansions, from the file, and as delimiters
args: in.qz
--- file in.qz
define(`show', `[$1|$2]')dnl
define(`call', `show(	 a,
 b)')dnl
define(`open', `show(')dnl
define(`lead', `  ')dnl
call show  (x) show(
  `y',	z)
open  p, q) show(lead`'r, lead s)
define(`at', `show( __line__, eval(`1+'))')dnl
at
show
(t) show(
__line__)
changequote([,])dnl
define([sq], [show( u!,v)])dnl
define([sc], [show( w
,x)])dnl
changequote([ ], [!])dnl
sq
changequote([,])dnl
changecom([ ])dnl
sc
--- stdout
[a|b] [|]  (x) [y|z]
[p|q] [  r|   s]
[10|]
[|]
(t) [13|]
[u|v]
 w
|x
--- stderr
qz:in.qz:10: bad expression in eval: 1+

=== a quoted argument followed at once by its comma or parenthesis, or by a blank, a newline, a comment or a delimiter that looks like one
args: in.qz
--- file in.qz
define(`show', `[$#:$1|$2]')dnl
show(`a',`b')show(`a' ,`b' )show(`a'
,`b'
)
show(`(x',`y)')show(`',`')show(`a'`b',`c'd)show(`f'(x, y),`g'(z))
show(`a
b',__line__)show(`c'
,`d
'
,__line__)
changecom(`,', `;')dnl
show(`a',`b';)show(`p')x
changecom(`#')dnl
changequote(`<', `,')dnl
show(<a,<b,)
changequote(<`,, <',)dnl
changequote(`[', `)')dnl
ifelse([a),[a),[yes),[no)) ifelse([a), [b),[yes),[no)) __line__
--- stdout
[2:a|b][2:a |b ][2:a
|b
]
[2:(x|y)][2:|][2:ab|cd][2:f(x, y)|g(z)]
[2:a
b|7][3:c
|d

]
[1:a,`b';|][1:p|]x
[1:ab|]
yes no 18

=== $@, $* and shift of references nested in the arguments of other calls
# This case and the four after it read as they do when every $@ and shift
# is copied out as quoted text.
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2|$3)')dnl
define(`at', `show(x, $@, y)')dnl
define(`st', `show(x, $*, y)')dnl
define(`sh', `show(shift($@), shift(shift($@)))')dnl
at(`a,b', `(c', `d)')
st(`a,b', `(c', `d)')
sh(`a', `b,c', `d')
define(`inq', `show(`$@', [$@])')dnl
inq(`p', `q')
define(`deep', `show(show(shift($@)), at(shift(shift($@))))')dnl
deep(`1', `2', `3', `4')
--- stdout
(5:x|a,b|(c)
(5:x|a|b)
(3:b,c|d|d)
(3:p,q|[p|q])
(2:(3:2|3|4)|(4:x|3|4)|)

=== quotes changed inside the arguments that read a reference
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2|$3)')dnl
define(`cq', `show(changequote([,])$@, [z]changequote(`,'))')dnl
cq(`a', `b[c]')
define(`cq2', `show($@changequote([,]), [$1])changequote(`,')')dnl
cq2(`m', `n]')
define(`cq3', `show(shift(changequote({,})$@), {w})changequote(`,')')dnl
cq3(`x', `y', `{z}')
define(`cq4', `show(len(shift($@))changequote(<<,>>), <<$@>>)changequote(`,')')dnl
cq4(`aa', `bb')
define(`cq5', `show($*`'changequote([,]), [$*])changequote(`,')')dnl
cq5(`r', `s')
define(`mid', `changequote([,])$@changequote(`,')')dnl
show(mid(`a', `b'), mid(`c'))
--- stdout
(3:a|bc|z)
(3:m|n]|m)
(3:`y'|`z'|w)
(2:2|`aa',`bb'|)
(3:r|s|r,s)
(3:a|b|c)

=== comment delimiters changed inside the arguments that read a reference
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2|$3)')dnl
define(`cc', `show(changecom(`,', `;')$@;changecom(`#'), z)')dnl
cc(`a', `b')
define(`cc2', `show(changecom(`[', `]')shift($@)[, q], w)changecom(`#')')dnl
cc2(`a', `b', `c')
define(`cc3', `show($@changecom(`(', `)'), p)changecom')dnl
cc3(`a#b', `c')
changecom(`/*', `*/')dnl
define(`cc4', `show(/* $@ */, shift($@))')dnl
cc4(`u', `v')
define(`cc5', `show(shift($@)changecom(`!'), $@)changecom(`/*', `*/')')dnl
cc5(`1', `2', `3')
changecom(`#')dnl
define(`hash', `show(`#'$@, $*)')dnl
hash(`a', `b#c
d')
--- stdout
(2:a,b;|z|)
(3:b|c[, q]|w)
(3:a#b|c|p)
(2:/* `u',`v' */|v|)
(5:2|3|1)
(4:#a|b#c
d|a)

=== references nested in arguments under other quotes, with comments, and with quotes off
args: in.qz
--- file in.qz
changequote([,])dnl
define([show], [($#:$1|$2|$3)])dnl
define([rev], [ifelse([$#], [0], [], [$#], [1], [[$1]], [rev(shift($@)), [$1]])])dnl
show(rev([a], [b], [c]))
define([lq], [changequote({,})])dnl
define([rq], [changequote([,])])dnl
define([sw], [show(lq()$@, {k}rq())])dnl
sw([x], [y])
define([nest], [show(shift($@), shift(shift($@)), shift(shift(shift($@))))])dnl
nest([1], [2], [3], [4], [5])
define([cmt], [show(changecom([|], [|])$@|, hidden|, $*)changecom([#])])dnl
cmt([a], [b])
define([mq], [show(changequote([<<], [>>])$@, <<q>>)changequote([,])])dnl
mq([a], [b])
define([eq], [show(changequote()$@, t)changequote([,])])dnl
eq([a], [b])
--- stdout
(3:c|b|a)
(3:x|y|k)
(9:2|3|4)
(4:a|b|, hidden||a)
(3:[a]|[b]|q)
(3:[a]|[b]|t)

=== arguments that do not read back as themselves in the quotes, passed on nested in arguments
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2|$3)')dnl
define(`pass', `show($@)')dnl
define(`two', `pass(shift($@), $@)')dnl
changequote([,])dnl
changequote({,})dnl
define({lb}, {changequote({,}){[}changequote([,])})dnl
define({rb}, {changequote({,}){]}changequote([,])})dnl
changequote([,])dnl
pass([a], lb, [c])])
two([x], [y]rb, [z])
pass([p]lb, [q]rb, [r])
define([tail], [ifelse([$#], [1], [[$1]], [$0(shift($@))])])dnl
show(tail([1], [2]rb, [3]), tail([4], [5]rb))
define([outer], [inner([$1], shift($@))])dnl
define([inner], [show(shift($@), [$1]changequote({,}))changequote([,])])dnl
outer([a], [b{], [c}])
define([cnt], [$#])dnl
define([fwd], [cnt($@) cnt(shift($@)) cnt($*)])dnl
fwd([a,b], [(c], [d)])
fwd([a], lb, [b]])
--- stdout
(2:a|,c)|)
(5:y]|z|x)
(2:p,q|r|)
(1:2]||)]), 5])]))
(3:b|c|a)
3 2 3
2 1 2
--- stderr
qz:in.qz:13: Warning: excess arguments to builtin `ifelse' ignored

=== references passed on through indir and builtin, and quotes of one byte on one side only
args: in.qz
--- file in.qz
define(`show', `($#:$1|$2|$3)')dnl
define(`fwd', `show($@)')dnl
define(`ind', `indir(`fwd', `x', $@)')dnl
ind(`a', `b')
define(`ind2', `indir(`fwd', $@)')dnl
ind2(`c', `d', `e')
define(`bi', `builtin(`shift', `y', $@)')dnl
show(bi(`f', `g'))
define(`pass', `show($@)')dnl
define(`rest', `show(shift($@))')dnl
changequote(`<<', `]')dnl
pass(<<h], <<i<<j]]) rest(<<1], <<2], <<3])
changequote(<<[], <<>>])dnl
pass([k>>, [l[m>>>>) rest([4>>, [5>>, [6>>)
changequote`'dnl
--- stdout
(3:x|a|b)
(3:c|d|e)
(2:f|g|)
(2:h|ij|) (2:2|3|)
(2:k|lm|) (2:5|6|)
