# Tokens: quotes, comments, words, delimiters.

=== quotes lose one level and comments pass unchanged
--- stdin
a `b' #c
`a`b'c' ``x''
--- stdout
a b #c
a`b'c `x'

=== words are expanded but not inside quotes or comments
args: -Dfoo=BAR
--- stdin
foo `foo' #foo
foo_1 1foo foo.foo
--- stdout
BAR foo #foo
foo_1 1BAR BAR.BAR

=== changed quotes nest and keep inner pairs
--- stdin
changequote([,])[[x]] [a[b]c]
--- stdout
[x] a[b]c

=== changequote switching back and forth between two pairs, then to the default
args: in.qz
--- file in.qz
changequote([,])define([q], [[$1]])changequote({,})define({r}, {{$1}})dnl
changequote([,])q([a[b]c]) r(w)
changequote({,})q({a{b}c}) r({y}) changequote([,])q([z])
changequote
`back'
--- stdout
a[b]c {w}
[abc] y z

back

=== multi-character quotes re-read partial matches in order
--- stdin
changequote(<<,>>)dnl
<<a <b> c>> < <x <<y>> z
<<<<nested>>>>
--- stdout
a <b> c < <x y z
<<nested>>

=== same character for both quotes cannot nest
--- stdin
changequote(|,|)|a|b|c|
--- stdout
abc

=== left quote starting with a letter is never recognised
args: -Dq=Q
--- stdin
changequote(q,p)q.xp
--- stdout
Q.xp

=== empty left quote switches quoting off
--- stdin
changequote(,)`x'
--- stdout
`x'

=== multi-character comments and comments off
--- stdin
define(x,X)changecom(/*,*/)x /* x */ x # x
changecom x # x
--- stdout
X /* x */ X # X
 X # X

=== comment with begin only ends at newline
--- stdin
define(x,X)changecom(//)x // x x
x
--- stdout
X // x x
X

=== end of file in string is fatal with the string's location
status: 1
--- stdin
ab
`cd
ef
--- stdout
ab
--- stderr
qz:stdin:2: ERROR: end of file in string

=== end of file in comment is fatal
args: in.txt
status: 1
--- file in.txt noeol
x
# never ends
--- stdout
x
--- stderr
qz:in.txt:2: ERROR: end of file in comment

=== NUL bytes vanish and high bytes pass through
args: -Dx=X
--- stdin esc
a\x00b x\xe9x \xff
--- stdout esc
ab X\xe9X \xff

=== long words, strings and comments outgrow the token arena
sh: python3 -c "import sys; w='w'*70000; sys.stdout.write('define(\`' + w + \"',\`ok')\" + w + ' \`' + 'q'*70000 + \"'\" + ' #' + 'c'*70000 + '\n')" > big.in && qz big.in | wc -c
--- stdout
140006

=== a word continues from an expansion into the text below it
--- stdin
define(`ab', `X')define(`p', `a')p()b p()c
define(`q', `Q')q()q
--- stdout
X ac
Qq

=== a word at the end of an expansion, by what the text below goes on with
--- stdin
define(`w', `$1')define(`ab', `AB')define(`f', `<$1>')define(`g', `w(`a')')dnl
w(`a')b w(`ab')c w(`ab')(x) w(`f')(y) w(`ab')#ab
w(`ab') g()b w(`len')(`abc') w(`len') x f(w(`ab')c) f(w(`ab')) w(`xy zz')!
changequote([[,]])w([[ab]])[[ab]] w([[f]])[[(z)]]
--- stdout
AB abc AB <y> AB#ab
AB AB 3 len x <abc> <AB> xy zz!
ABab <>(z)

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
