Control builtins: dnl, changequote, changecom, divert, divnum, undivert,
errprint, __file__, __line__, __program__, qzexit, qzwrap, traceon,
traceoff, debugmode and debugfile.

=== dnl with arguments warns and still discards the rest of the line
args: in.txt
--- file in.txt
a dnl(x) rest
b
--- stdout
a b
--- stderr
qz:in.txt:1: Warning: excess arguments to builtin `dnl' ignored

=== dnl on a last line without newline warns and the next file is still read
args: a.txt b.txt
--- file a.txt noeol
one
two dnl
--- file b.txt
three
--- stdout
one
two three
--- stderr
qz:a.txt:2: Warning: end of file treated as newline

=== changequote: multi-character quotes nest, a lone first character is text
args: in.txt
--- file in.txt
define(`x', `X')changequote(`<<', `>>')dnl
<<x>> <x> <<a<<x>>b>> <<<x>>>
changequote`'`x'
--- stdout
x <X> a<<x>>b <x>
x

=== changequote: a left quote alone, or with an empty right one, pairs with '
args: in.txt
--- file in.txt
define(`x', `X')changequote(`[')dnl
[x' [x]'
changequote`'changequote(`[', `')dnl
[x' x
--- stdout
x x]
x X

=== changequote: an empty left quote switches quoting off
args: in.txt
--- file in.txt
define(`x', `X')changequote(`', `')dnl
`x' [x]
changequote`'`x'
--- stdout
`X' [X]
x

=== changecom: multi-character delimiters, the default end, comments off
args: in.txt
--- file in.txt
define(`x', `X')changecom(`/*', `*/')dnl
/* x */ x # x
changecom(`;')dnl
; x
x ; x
changecom(`//', `')dnl
x // x
changecom`'# x ; x
--- stdout
/* x */ X # X
; x
X ; x
X // x
# X ; X

=== divert: an empty argument selects 0, a non-numeric one keeps the diversion
args: in.txt
--- file in.txt
changequote([,])dnl
divert(1)dnl
a
divert([x])dnl
b
divert([])dnl
c
divert(1)dnl
divert
d
--- stdout
c

d
a
b
--- stderr
qz:in.txt:4: non-numeric argument to builtin `divert'
qz:in.txt:6: empty string treated as 0 in builtin `divert'

=== divert: negative numbers discard; divnum reports the current number
args: in.txt
--- file in.txt
divert(-1)
discarded divnum
divert(3)divnum
divert(0)divnum
undivert(3)divnum(x)
--- stdout
0
3
0
--- stderr
qz:in.txt:5: Warning: excess arguments to builtin `divnum' ignored

=== undivert: numbers, file names copied unexpanded, ignored numbers
args: in.txt
--- file in.txt
define(`x', `X')divert(1)one x
divert(2)two x
undivert(2)divert(0)dnl
undivert(2, `f', 1)dnl
undivert(1)undivert(0)undivert(-1)undivert(7)dnl
end
--- file f
x `q' dnl
--- stdout
two X
x `q' dnl
one X
end

=== undivert: a leading blank or trailing junk makes a file name; empty is 0
args: in.txt
--- file in.txt
divert(1)one
divert(0)undivert(` 1', `1x', `', `d')dnl
--- file d/keep
--- stdout
one
--- stderr
qz:in.txt:2: cannot undivert ` 1': No such file or directory
qz:in.txt:2: cannot undivert `1x': No such file or directory
qz:in.txt:2: cannot undivert `d': Is a directory

=== undivert without arguments releases all other diversions in order
args: in.txt
--- file in.txt
divert(5)five
divert(2)two
divert(9)nine
divert(5)undivert`'dnl
divert(0)undivert`'dnl
--- stdout
five
two
nine

=== undivert: file names are searched along the include path
args: -I inc in.txt
--- file in.txt
undivert(`f')dnl
--- file inc/f
included text
--- stdout
included text

=== undivert in traditional mode rejects a non-number instead of opening it
args: -G in.txt
--- file in.txt
undivert(`f')dnl
--- file f
text
--- stderr
qz:in.txt:1: non-numeric argument to builtin `undivert'

=== errprint joins its arguments with blanks and adds no newline
args: in.txt
--- file in.txt
errprint(`a', `b')errprint(` c
')errprint(`d')errprint
--- stdout
errprint
--- stderr noeol
a b c
d

=== errprint flushes standard output first
sh: qz in.txt 2>&1
--- file in.txt
before
errprint(`message
')after
--- stdout
before
message
after

=== __file__ is quoted, __line__ of an expansion is that of the macro name
args: x
--- file x
define(`x', `X')__file__ x __line__
define(`f', `__line__')f(
)
__program__
--- stdout
x X 1
2
qz

=== __program__ is the program name exactly as invoked
sh: .bin/qz in.txt
--- file in.txt
__program__
--- stdout
.bin/qz

=== qzexit: requested statuses; out-of-range and bad values give 1
sh: for a in 0 3 255 256 -1 x ''; do sed "s/ARG/$a/" tmpl > in.txt; qz in.txt; echo "$a -> $?"; done
--- file tmpl
qzexit(`ARG')
--- stdout
0 -> 0
3 -> 3
255 -> 255
256 -> 1
-1 -> 1
x -> 1
 -> 0
--- stderr
qz:in.txt:1: exit status out of range: `256'
qz:in.txt:1: exit status out of range: `-1'
qz:in.txt:1: non-numeric argument to builtin `qzexit'
qz:in.txt:1: empty string treated as 0 in builtin `qzexit'

=== qzexit without a status keeps the failure of an earlier error
args: in.txt
status: 1
--- file in.txt
include(`nofile')qzexit
--- stderr
qz:in.txt:1: cannot open `nofile': No such file or directory

=== qzexit with excess arguments warns and uses the first
args: in.txt
status: 7
--- file in.txt
qzexit(7, 8)
--- stderr
qz:in.txt:1: Warning: excess arguments to builtin `qzexit' ignored

=== qzexit skips wrap-up text and drops diverted text
args: in.txt
status: 4
--- file in.txt
qzwrap(`wrapped')divert(1)diverted
divert(0)shown
qzexit(4)not read
--- stdout
shown

=== qzwrap joins its arguments with blanks; the newest text is read first
args: in.txt
--- file in.txt
define(`x', `X')qzwrap(`a', `x
')qzwrap(`b
')text qzwrap
--- stdout
text qzwrap
b
a X

=== qzwrap in traditional mode keeps only the first argument
args: -G in.txt
--- file in.txt
qzwrap(`a
', `b')text
--- stdout
text
a

=== qzwrap during wrap-up runs after everything of the current pass
args: in.txt
--- file in.txt
qzwrap(`A.')qzwrap(`qzwrap(`C.')B.')text
--- stdout noeol
text
B.A.C.

=== traceon before a definition traces it once defined; traceoff stops it
args: in.txt
--- file in.txt
traceon(`foo')define(`foo', `FOO')foo
traceoff(`foo')foo
traceon(`bar')traceoff(`bar')define(`bar', `BAR')bar
--- stdout
FOO
FOO
BAR
--- stderr
qztrace: -1- foo

=== traceoff without arguments drops only the placeholder under pushed definitions
args: in.txt
--- file in.txt
traceon(`x')pushdef(`x', `one')pushdef(`x', `two')x traceoff x
popdef(`x')x popdef(`x')x ifdef(`x', `defined', `gone')
traceon(`y')define(`y', `why')traceoff y undefine(`y')ifdef(`y', `defined', `gone')
--- stdout
two  two
one x gone
 why gone
--- stderr
qztrace: -1- x

=== traceon and traceoff without arguments act on every existing name
args: in.txt
--- file in.txt
define(`foo', `F')traceon`'foo
define(`bar', `B')bar
traceoff`'foo bar
--- stdout
F
B
F B
--- stderr
qztrace: -1- foo
qztrace: -1- define
qztrace: -1- traceoff

=== debugmode sets, adds and removes flags and rejects bad ones
args: in.txt
--- file in.txt
define(`foo', `FOO')traceon(`foo')dnl
foo(1)
debugmode(`+a')foo(2)
debugmode(`+eq')foo(3)
debugmode(`-a')foo(4)
debugmode(`-')foo(5)
debugmode(`ae')foo(6)
debugmode(`z')foo(7)
debugmode`'foo(8)
--- stdout
FOO
FOO
FOO
FOO
FOO
FOO
FOO
FOO
--- stderr
qztrace: -1- foo
qztrace: -1- foo(2)
qztrace: -1- foo(`3') -> `FOO'
qztrace: -1- foo -> `FOO'
qztrace: -1- foo
qztrace: -1- foo(6) -> FOO
qz:in.txt:8: Debugmode: bad debug flags: `z'
qztrace: -1- foo(7) -> FOO
qztrace: -1- foo

=== debugfile: an empty name discards, a name appends, no name is stderr
args: in.txt
--- file in.txt
traceon(`foo')define(`foo', `FOO')dnl
debugfile(`')foo
debugfile(`dbg')foo
debugfile foo
debugfile(`nodir/x')foo
--- file dbg
old
--- stdout
FOO
FOO
 FOO
FOO
--- stderr
qztrace: -1- foo
qz:in.txt:5: cannot set debug file `nodir/x': No such file or directory
qztrace: -1- foo
--- after
printf 'old\nqztrace: -1- foo\n' | cmp - dbg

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

=== builtins with a minimum of one act on the arguments they use despite excess ones
args: in.txt
--- file in.txt
changequote([, ], x)[q]
changecom(/*, */, x)/* c */
divert(1, x)one
divert(0)undivert(1)__line__(x) divnum(x)
traceon([foo])define([foo], [F])debugmode([ae], x)foo
--- stdout
q
/* c */
one
4 0
F
--- stderr
qz:in.txt:1: Warning: excess arguments to builtin `changequote' ignored
qz:in.txt:2: Warning: excess arguments to builtin `changecom' ignored
qz:in.txt:3: Warning: excess arguments to builtin `divert' ignored
qz:in.txt:4: Warning: excess arguments to builtin `__line__' ignored
qz:in.txt:4: Warning: excess arguments to builtin `divnum' ignored
qz:in.txt:5: Warning: excess arguments to builtin `debugmode' ignored
qztrace: -1- foo -> F

=== qzexit closes the debug file first, so its write error fails the run
args: in.txt
status: 1
--- file in.txt
debugfile(`/dev/full')traceon(`foo')define(`foo', `F')foo qzexit
--- stdout noeol
F 
--- stderr
qz:in.txt:1: error writing to debug stream: No space left on device

=== qzexit with a status writes out the debug file before leaving
args: in.txt
status: 4
--- file in.txt
debugfile(`dbg')traceon(`foo')define(`foo', `F')foo qzexit(4)
--- stdout noeol
F 
--- after
printf 'qztrace: -1- foo\n' | cmp - dbg

=== debugmode: an empty text sets the default flags, a lone + adds them
args: in.txt
--- file in.txt
define(`foo', `FOO')traceon(`foo')debugmode(`')foo(1)
debugmode(`-a')foo(2)
debugmode(`+')foo(3)
--- stdout
FOO
FOO
FOO
--- stderr
qztrace: -1- foo(`1') -> `FOO'
qztrace: -1- foo -> `FOO'
qztrace: -1- foo(`3') -> `FOO'
