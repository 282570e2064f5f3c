Diagnostics: located and plain forms, -E once and twice, exit statuses,
write errors at exit, memory exhaustion, stack overflow and fatal signals.

=== warnings carry the file and line of the call and change no status
args: in.txt
--- file in.txt
a
len(x, y)
b
len(p,
q)
--- stdout
a
1
b
1
--- stderr
qz:in.txt:2: Warning: excess arguments to builtin `len' ignored
qz:in.txt:4: Warning: excess arguments to builtin `len' ignored

=== standard output is flushed before each diagnostic
sh: qz in.txt 2>&1
--- file in.txt
a
len(x, y)
b
--- stdout
a
qz:in.txt:2: Warning: excess arguments to builtin `len' ignored
1
b

=== -E once: every warning is shown, the run completes, status 1
args: -E in.txt
status: 1
--- file in.txt
a
len(x, y)
b
len(p, q)
c
--- stdout
a
1
b
1
c
--- stderr
qz:in.txt:2: Warning: excess arguments to builtin `len' ignored
qz:in.txt:4: Warning: excess arguments to builtin `len' ignored

=== -E twice: the first warning ends the run with status 1
args: --fatal-warnings -E in.txt
status: 1
--- file in.txt
a
len(x, y)
b
len(p, q)
c
--- stdout
a
--- stderr
qz:in.txt:2: Warning: excess arguments to builtin `len' ignored

=== a warning issued before any input is read has no location
args: --warn-macro-sequence -Dx=${y} in.txt
--- file in.txt
x
--- stdout
${y}
--- stderr
qz: Warning: definition of `x' contains sequence `${y}'

=== -E once counts a warning issued before any input is read
args: -E --warn-macro-sequence -Dx=${y} in.txt
status: 1
--- file in.txt
x
--- stdout
${y}
--- stderr
qz: Warning: definition of `x' contains sequence `${y}'

=== the driver's own plain warnings do not make -E fail the run
args: -E -B x -N y -e -dz in.txt
--- file in.txt
ok
--- stdout
ok
--- stderr
qz: warning: `qz -B' may be removed in a future release
qz: warning: `qz -N' is deprecated
qz: warning: `qz -e' is deprecated, use `-i' instead
qz: bad debug flags: `z'

=== a debug file that cannot be opened: warning, debug output stays on stderr
args: -o nodir/dbg -tx in.txt
--- file in.txt
define(`x', 1)x
--- stdout
1
--- stderr
qz: cannot set debug file `nodir/dbg': No such file or directory
qztrace: -1- x

=== a debug file that cannot be opened fails the run under -E
args: -E --error-output=nodir/dbg in.txt
status: 1
--- file in.txt
ok
--- stdout
ok
--- stderr
qz: cannot set debug file `nodir/dbg': No such file or directory

=== a debug file that cannot be opened stops the run under -E -E
args: -E -E -o nodir/dbg in.txt
status: 1
--- file in.txt
ok
--- stderr
qz: cannot set debug file `nodir/dbg': No such file or directory

=== --debugfile that cannot be opened is reported when its turn comes
args: A --debugfile=nodir/dbg B
--- file A
a
--- file B
b
--- stdout
a
b
--- stderr
qz: cannot set debug file `nodir/dbg': No such file or directory

=== a fatal error skips wrap-up text and diversions
args: in.txt
status: 1
--- file in.txt
divert(1)one
divert(0)qzwrap(`wrap')zero
len(
--- stdout
zero
--- stderr
qz:in.txt:3: ERROR: end of file in argument list

=== a full standard output is a write error at exit
sh: echo hi | qz > /dev/full
status: 1
--- stderr
qz: write error: No space left on device

=== --help to a full standard output is a write error too
sh: qz --help > /dev/full
status: 1
--- stderr
qz: write error: No space left on device

=== after qzexit the write error at exit uses qzexit's status
sh: qz in.txt > /dev/full
status: 3
--- file in.txt
hi qzexit(3)
--- stderr
qz: write error

=== a negative hash size cannot be allocated
args: -H -1 in.txt
status: 1
--- file in.txt
not read
--- stderr
qz: memory exhausted

=== unbounded recursion through arguments ends in a stack overflow
args: in.txt
status: 1
--- file in.txt
define(`r', `r(r($1))')r(x)
--- stderr
qz: stack overflow

=== the recursion limit stops what the stack would otherwise hold
args: -L 100 in.txt
status: 1
--- file in.txt
define(`r', `r(r($1))')r(x)
--- stderr
qz:in.txt:1: recursion limit of 100 exceeded, use -L<N> to change it

=== a fatal error leaves seekable standard input just behind what was read
sh: (qz -L 1 -; echo "status $?"; cat) < in.txt
--- file in.txt
define(`f', `[$1]')f(f(x))
rest
--- stdout
status 1
(x))
rest
--- stderr
qz:stdin:1: recursion limit of 1 exceeded, use -L<N> to change it

=== a child process continues reading standard input just behind the call
sh: qz - < in.txt
--- file in.txt
a
syscmd(`cat')dnl
b
c
--- stdout
a
dnl
b
c

=== a fatal SIGSEGV is reported as an internal error with status 2
args: in.txt
status: 2
--- file in.txt
before
syscmd(`kill -SEGV $PPID')after
--- stdout
before
--- stderr re
qz: internal error detected; please report this bug to <[^>\n]+>: Segmentation fault

=== a fatal SIGABRT is reported as an internal error with status 2
args: in.txt
status: 2
--- file in.txt
before
syscmd(`kill -ABRT $PPID')after
--- stdout
before
--- stderr re
qz: internal error detected; please report this bug to <[^>\n]+>: Aborted

=== a fatal SIGILL is reported as an internal error with status 2
args: in.txt
status: 2
--- file in.txt
before
syscmd(`kill -ILL $PPID')after
--- stdout
before
--- stderr re
qz: internal error detected; please report this bug to <[^>\n]+>: Illegal instruction

=== a fatal SIGFPE is reported as an internal error with status 2
args: in.txt
status: 2
--- file in.txt
before
syscmd(`kill -FPE $PPID')after
--- stdout
before
--- stderr re
qz: internal error detected; please report this bug to <[^>\n]+>: Floating point exception

=== a fatal SIGBUS is reported as an internal error with status 2
args: in.txt
status: 2
--- file in.txt
before
syscmd(`kill -BUS $PPID')after
--- stdout
before
--- stderr re
qz: internal error detected; please report this bug to <[^>\n]+>: Bus error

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

=== a stack overflow hands over everything written before it, into a pipe
sh: { i=0; while [ $i -lt 50 ]; do printf '%099d\n' 0; i=$((i+1)); done; echo "define(\`r', \`r(r(\$1))')r(x)"; } > in.txt && { qz in.txt; echo "status $?" >&2; } | wc -c
--- stdout
5000
--- stderr
qz: stack overflow
status 1

=== a stack overflow hands over everything written before it, into a file
sh: { i=0; while [ $i -lt 3000 ]; do printf '%099d\n' $i; i=$((i+1)); done; echo "define(\`r', \`r(r(\$1))')r(x)"; } > in.txt && qz in.txt > out.txt; echo "status $?"; head -n 3000 in.txt | cmp - out.txt && echo same
--- stdout
status 1
same
--- stderr
qz: stack overflow

=== a stack overflow hands over debug lines that share standard output, not diversions
sh: { echo "divert(1)lost divert(0)kept debugmode(\`i')include(\`/dev/null')define(\`r', \`r(r(\$1))')r(x)"; } > in.txt && qz --debugfile=out.txt in.txt >> out.txt; echo "status $?"; cat out.txt
--- stdout
status 1
kept qzdebug: input read from /dev/null
qzdebug: input reverted to in.txt, line 1
--- stderr
qz: stack overflow

=== every builtin with a largest argument count: at that count, then one argument more
# A row of the table: a builtin, its largest argument count with the name
# counted, and its first argument; the others are 1. Each call runs alone.
sh: sh walk.sh
--- file walk.sh
while read name max first; do
  for count in $((max - 1)) $max; do
    call=$name args=$first n=1
    while [ $n -lt $count ]; do args="$args,1"; n=$((n + 1)); done
    [ $count -gt 0 ] && call="$name($args)"
    echo "$call" | qz - 2>&1
    echo "$call: $?"
  done
done < table | sed 's/tmp[A-Za-z0-9]\{6\}$/tmpXXXXXX/'
--- file table
__file__ 1 x
__line__ 1 x
__program__ 1 x
changecom 3 /*
changequote 3 [
debugfile 2 dbg
debugmode 2 a
decr 2 1
define 3 x
divert 2 0
divnum 1 x
dnl 1 x
esyscmd 2 true
eval 4 1
ifdef 4 x
include 2 /dev/null
incr 2 1
index 3 a
len 2 a
maketemp 2 tmpXXXXXX
mkstemp 2 tmpXXXXXX
patsubst 4 a
pushdef 3 x
qzexit 2 3
regexp 4 a
sinclude 2 /dev/null
substr 4 a
syscmd 2 true
translit 4 a
--- stdout
stdin
__file__: 0
qz:stdin:1: Warning: excess arguments to builtin `__file__' ignored
stdin
__file__(x): 0
1
__line__: 0
qz:stdin:1: Warning: excess arguments to builtin `__line__' ignored
1
__line__(x): 0
qz
__program__: 0
qz:stdin:1: Warning: excess arguments to builtin `__program__' ignored
qz
__program__(x): 0

changecom(/*,1): 0
qz:stdin:1: Warning: excess arguments to builtin `changecom' ignored

changecom(/*,1,1): 0

changequote([,1): 0
qz:stdin:1: Warning: excess arguments to builtin `changequote' ignored

changequote([,1,1): 0

debugfile(dbg): 0
qz:stdin:1: Warning: excess arguments to builtin `debugfile' ignored

debugfile(dbg,1): 0

debugmode(a): 0
qz:stdin:1: Warning: excess arguments to builtin `debugmode' ignored

debugmode(a,1): 0
0
decr(1): 0
qz:stdin:1: Warning: excess arguments to builtin `decr' ignored
0
decr(1,1): 0

define(x,1): 0
qz:stdin:1: Warning: excess arguments to builtin `define' ignored

define(x,1,1): 0

divert(0): 0
qz:stdin:1: Warning: excess arguments to builtin `divert' ignored

divert(0,1): 0
0
divnum: 0
qz:stdin:1: Warning: excess arguments to builtin `divnum' ignored
0
divnum(x): 0
dnl: 0
qz:stdin:1: Warning: excess arguments to builtin `dnl' ignored
dnl(x): 0

esyscmd(true): 0
qz:stdin:1: Warning: excess arguments to builtin `esyscmd' ignored

esyscmd(true,1): 0
1
eval(1,1,1): 0
qz:stdin:1: Warning: excess arguments to builtin `eval' ignored
1
eval(1,1,1,1): 0
1
ifdef(x,1,1): 0
qz:stdin:1: Warning: excess arguments to builtin `ifdef' ignored
1
ifdef(x,1,1,1): 0

include(/dev/null): 0
qz:stdin:1: Warning: excess arguments to builtin `include' ignored

include(/dev/null,1): 0
2
incr(1): 0
qz:stdin:1: Warning: excess arguments to builtin `incr' ignored
2
incr(1,1): 0
-1
index(a,1): 0
qz:stdin:1: Warning: excess arguments to builtin `index' ignored
-1
index(a,1,1): 0
1
len(a): 0
qz:stdin:1: Warning: excess arguments to builtin `len' ignored
1
len(a,1): 0
tmpXXXXXX
maketemp(tmpXXXXXX): 0
qz:stdin:1: Warning: excess arguments to builtin `maketemp' ignored
tmpXXXXXX
maketemp(tmpXXXXXX,1): 0
tmpXXXXXX
mkstemp(tmpXXXXXX): 0
qz:stdin:1: Warning: excess arguments to builtin `mkstemp' ignored
tmpXXXXXX
mkstemp(tmpXXXXXX,1): 0
a
patsubst(a,1,1): 0
qz:stdin:1: Warning: excess arguments to builtin `patsubst' ignored
a
patsubst(a,1,1,1): 0

pushdef(x,1): 0
qz:stdin:1: Warning: excess arguments to builtin `pushdef' ignored

pushdef(x,1,1): 0
qzexit(3): 3
qz:stdin:1: Warning: excess arguments to builtin `qzexit' ignored
qzexit(3,1): 3

regexp(a,1,1): 0
qz:stdin:1: Warning: excess arguments to builtin `regexp' ignored

regexp(a,1,1,1): 0

sinclude(/dev/null): 0
qz:stdin:1: Warning: excess arguments to builtin `sinclude' ignored

sinclude(/dev/null,1): 0

substr(a,1,1): 0
qz:stdin:1: Warning: excess arguments to builtin `substr' ignored

substr(a,1,1,1): 0

syscmd(true): 0
qz:stdin:1: Warning: excess arguments to builtin `syscmd' ignored

syscmd(true,1): 0
a
translit(a,1,1): 0
qz:stdin:1: Warning: excess arguments to builtin `translit' ignored
a
translit(a,1,1,1): 0
