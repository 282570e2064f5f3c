Output and diversions at their edges: the two-stream cache of diversion
files, the exact memory budget, the template of the private directory, the
removal failures, fatal signals, synchronisation lines while discarding, and
the control builtins that act despite excess arguments.

big.txt (seq 1 100000, 588895 bytes) is larger than the memory budget, so a
diversion receiving it moves to its file at once. Files of repeated letters
without a newline give one word token of exactly that many bytes; an empty
quoted string ends the word.

=== the current diversion keeps its cached stream while other streams are given up
sh: seq 1 100000 > big.txt && qz in.txt > out.txt
--- file in.txt
divert(1)include(`big.txt')dnl
divert(2)include(`big.txt')dnl
divert(0)divert(2)divert(0)dnl
divert(3)include(`big.txt')dnl
divert(0)divert(2)divert(3)undivert(2)undivert(1)tail
divert(0)head
--- after
{ echo head; cat big.txt big.txt big.txt; echo tail; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== budget: a tie between the pending write and another diversion moves the current one
sh: head -c 300000 /dev/zero | tr '\0' a > a && head -c 300000 /dev/zero | tr '\0' b > b && qz in.txt > out.txt
--- file in.txt
divert(1)include(`a')`'divert(2)include(`b')`'divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ echo qz-2; cat a b; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== budget: a diversion holding more than the pending write is the one moved
sh: head -c 300000 /dev/zero | tr '\0' a > a && head -c 299999 /dev/zero | tr '\0' b > b && qz in.txt > out.txt
--- file in.txt
divert(1)include(`a')`'divert(2)include(`b')`'divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ echo qz-1; cat a b; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== budget: buffers adding up to exactly the budget stay in memory
sh: head -c 200000 /dev/zero | tr '\0' a > a && head -c 200000 /dev/zero | tr '\0' b > b && qz in.txt > out.txt
--- file in.txt
divert(1)include(`a')`'divert(2)include(`b')`'divert(0)syscmd(`ls -A tmp')dnl
--- after
cat a b | cmp - out.txt

=== the directory template fits in 1024 bytes after trailing slashes are stripped
sh: head -c 600000 /dev/zero | tr '\0' w > w && d=$(printf '%0100d/' 1 2 3 4 5 6 7 8 9 10)abc && mkdir -p "$d" && TMPDIR="$d///" qz in.txt > out.txt && ls -A "$d"
--- file in.txt
divert(1)include(`w')`'divert(0)syscmd(`ls "$TMPDIR"')dnl
--- after
grep -Eqx 'qz-[A-Za-z0-9]{6}' out.txt
{ sed -n 1p out.txt; cat w; } | cmp - out.txt

=== a directory template of 1025 bytes fails
sh: head -c 600000 /dev/zero | tr '\0' w > w && d=$(printf '%0100d/' 1 2 3 4 5 6 7 8 9 10)abcd && mkdir -p "$d" && TMPDIR="$d" qz in.txt
status: 1
--- file in.txt
divert(1)include(`w')`'divert(0)x
--- stderr
qz: cannot find a temporary directory, try setting $TMPDIR: Invalid argument
qz:w:1: cannot create temporary file for diversion: Invalid argument

=== a parent in which no directory can be made reports the template
sh: head -c 600000 /dev/zero | tr '\0' w > w && TMPDIR=/proc qz in.txt
status: 1
--- file in.txt
divert(1)include(`w')`'divert(0)x
--- stderr
qz: cannot create a temporary directory using template "/proc/qz-XXXXXX": No such file or directory
qz:w:1: cannot create temporary file for diversion: No such file or directory

=== a diversion file that cannot be removed warns at undivert and fails at exit
sh: seq 1 100000 > big.txt && qz in.txt > out.txt 2> err.txt; echo "status $?"
--- file in.txt
divert(1)include(`big.txt')divert(0)syscmd(`cd tmp/* && rm qz-1 && mkdir qz-1')dnl
undivert(1)dnl
end
--- stdout
status 1
--- after
{ cat big.txt; echo end; } | cmp - out.txt
dir=$(cd tmp/* && pwd)
printf '%s\n' "qz: cannot remove temporary file $dir/qz-1: Is a directory" \
  "qz:in.txt:2: cannot clean temporary file for diversion: Is a directory" \
  "qz: cannot remove temporary directory $dir: Directory not empty" | cmp - err.txt

=== a failed cleanup after qzexit ends with the status qzexit asked for
sh: seq 1 100000 > big.txt && qz in.txt
status: 5
--- file in.txt
divert(1)include(`big.txt')divert(0)zero
syscmd(`for d in tmp/*; do touch "$d/foreign"; done')qzexit(5)
--- stdout
zero
--- stderr re
qz: cannot remove temporary directory [^\n]*/tmp/qz-[A-Za-z0-9]{6}: Directory not empty
--- after
test "$(ls tmp/*/)" = foreign

=== a broken pipe removes the diversion files and the process dies of SIGPIPE
sh: seq 1 100000 > big.txt && { qz in.txt; echo "status $?" >&2; } | head -c 2
--- file in.txt
divert(1)include(`big.txt')divert(0)undivert(1)end
--- stdout
1
--- stderr
status 141
--- after
test -z "$(ls -A tmp)"

=== SIGHUP removes the diversion files and the process dies of the signal
sh: seq 1 100000 > big.txt && exec qz in.txt
status: -1
--- file in.txt
divert(1)include(`big.txt')divert(0)zero
syscmd(`kill -HUP $PPID')after
--- stdout
zero
--- after
test -z "$(ls -A tmp)"

=== a termination signal that the parent ignores has no effect
sh: seq 1 100000 > big.txt && trap '' HUP TERM && qz in.txt > out.txt
--- file in.txt
divert(1)include(`big.txt')divert(0)zero
syscmd(`kill -HUP $PPID; kill -TERM $PPID')after
--- after
{ echo zero; echo after; cat big.txt; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== a stack overflow leaves standard output as its default buffer wrote it
sh: { i=0; while [ $i -lt 50 ]; do printf '%099d\n' 0; i=$((i+1)); done; echo "define(\`r', \`r(r(\$1))')r(x)"; } > in.txt && { qz in.txt; echo "status $?" >&2; } | wc -c
--- stdout
4096
--- stderr
qz: stack overflow
status 1

=== undivert copies a file larger than the copy buffer completely, unexpanded
sh: { seq 1 10000; echo 'divert dnl'; } > f && qz in.txt > out.txt
--- file in.txt
divert(1)undivert(`f')divert(0)undivert(`f')undivert(1)dnl
--- after
cat f f | cmp - out.txt

=== undivert of a file while discarding does not read it
sh: printf 'stdin text\n' | qz in.txt
--- file in.txt
divert(-1)undivert(`/dev/stdin')divert(0)undivert(`/dev/stdin')end
--- stdout
stdin text
end

=== -s: text discarded in a negative diversion leaves the start of the line alone
args: -s in.txt
--- file in.txt
x
divert(-1)z`'divert(0)w
divert(1)`a'divert(-1)
b
divert(0)c
--- stdout noeol
#line 1 "in.txt"
x
#line 2 "in.txt"
w
c
#line 3 "in.txt"
a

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
