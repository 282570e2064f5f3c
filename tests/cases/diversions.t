Diversions: collecting and releasing text, synchronisation lines with -s,
diversions too large for memory that move to temporary files, and the
removal of those files at every kind of end.

Big inputs are generated with seq before qz runs; "ls tmp/*/" run through
syscmd lists the diversion files in the private directory inside TMPDIR.

big.txt (seq 1 100000, 588895 bytes) is larger than one diversion buffer
(512 KiB), so a diversion receiving it moves to its file at once. All
buffers together may take 64 MiB: fill(1) fills diversions 1 to 128 with
the 300000 bytes of the file a, one buffer of 512 KiB each, which is
exactly that. Files of repeated letters
without a newline give one word token of exactly that many bytes; an empty
quoted string ends the word.

=== undivert outputs the text once, where it is called
args: in.txt
--- file in.txt
divert(3)three
divert(0)before
undivert(3)after
undivert(3)end
--- stdout
before
three
after
end

=== diversions left at the end come out in ascending order after diversion 0
args: in.txt
--- file in.txt
divert(5)five
divert(2)two
divert(9)nine
divert(2147483647)max
divert(0)zero
--- stdout
zero
two
five
nine
max

=== undivert without arguments in diversion 5 moves the others into 5
args: in.txt
--- file in.txt
divert(5)five
divert(2)two
divert(9)nine
divert(5)undivert`'more
divert(0)zero
--- stdout
zero
five
two
nine
more

=== undivert while discarding empties the diversion without output
args: in.txt
--- file in.txt
divert(2)two
divert(-1)undivert(2)
divert(0)divnum
undivert(2)dnl
--- stdout
0

=== a diversion undiverted into a new diversion keeps its text and order
args: in.txt
--- file in.txt
divert(1)one
divert(4)undivert(1)four
divert(2)two
divert(0)zero
--- stdout
zero
two
one
four

=== -s: the first line of a file names the file, later lines in step need nothing
args: -s in.txt
--- file in.txt
hello
world
--- stdout
#line 1 "in.txt"
hello
world

=== -s: lines swallowed by dnl give a directive without the name
args: -s in.txt
--- file in.txt
x
dnl
dnl
y
--- stdout
#line 1 "in.txt"
x
#line 4
y

=== -s: when the first lines are swallowed the first directive names the file
args: -s in.txt
--- file in.txt
dnl
dnl
dnl
y
--- stdout
#line 4 "in.txt"
y

=== -s: a string spanning lines gets one directive and counts its newline
args: -s in.txt
--- file in.txt
`a
b'
c
`d
e'
dnl
f
`g
h' dnl
i
--- stdout
#line 1 "in.txt"
a
b
c
d
e
#line 7
f
g
h i

=== -s: each file and each change of diversion names the file again
args: -s a.txt b.txt
--- file a.txt
a
divert(1)b
divert(0)c
--- file b.txt
B
--- stdout
#line 1 "a.txt"
a
#line 3 "a.txt"
c
#line 1 "b.txt"
B
#line 2 "a.txt"
b

=== -s: standard input is named stdin
args: -s
--- stdin
dnl
in
--- stdout
#line 2 "stdin"
in

=== -s: a directive may follow inserted text that did not end a line
args: -s in.txt
--- file in.txt
divert(1)`abc'dnl
divert(0)x
undivert(1)
y
--- stdout
x
#line 1 "in.txt"
abc#line 3 "in.txt"

y

=== -s: text of an argument gets no directive, a token in mid-line none either
args: -s in.txt
--- file in.txt
define(`id', ``$1'')dnl
a id(`b
c')
dnl
d id(`e')
--- stdout
#line 2 "in.txt"
a b
c
#line 5
d e

=== a diversion larger than the memory budget moves to its file and comes back whole
sh: seq 1 200000 > big.txt && qz in.txt > out.txt
--- file in.txt
divert(1)include(`big.txt')divert(0)syscmd(`ls tmp/*/')dnl
start
undivert(1)dnl
end
--- after
{ echo qz-1; echo start; cat big.txt; echo end; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== the private directory is made inside TMPDIR with the qz- prefix
sh: seq 1 200000 > big.txt && qz in.txt
--- file in.txt
divert(1)include(`big.txt')divert(0)syscmd(`ls tmp')dnl
divert(-1)undivert(1)
--- stdout re
qz-[A-Za-z0-9]{6}
--- after
test -z "$(ls -A tmp)"

=== several spilled diversions are released in order at the end
sh: seq 1 150000 > a.txt && seq 150001 300000 > b.txt && qz in.txt > out.txt
--- file in.txt
divert(2)include(`b.txt')divert(1)include(`a.txt')divert(3)three
divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ printf 'qz-1\nqz-2\n'; cat a.txt b.txt; echo three; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== buffers at the budget: the diversion with the most text moves out when another needs memory
sh: head -c 300000 /dev/zero | tr '\0' a > a && qz in.txt > out.txt
--- file in.txt
define(`fill', `ifelse(`$1', `129', `', `divert($1)include(`a')`'fill(incr($1))')')dnl
fill(1)divert(0)syscmd(`ls -A tmp')dnl
divert(129)x
divert(1)more
divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ echo qz-1; cat a; echo more; for i in $(seq 2 128); do cat a; done; echo x; } | cmp - out.txt
test -z "$(ls -A tmp)"
=== switching among spilled diversions keeps every byte in order
sh: seq 1 150000 > a.txt && seq 2 150001 > b.txt && seq 3 150002 > c.txt && qz in.txt > out.txt
--- file in.txt
divert(1)include(`a.txt')divert(2)include(`b.txt')divert(3)include(`c.txt')dnl
divert(1)one
divert(2)two
divert(3)three
divert(1)uno
divert(4)undivert(2)four
divert(0)undivert(3)undivert(1)dnl
--- after
{ cat c.txt; echo three; cat a.txt; echo one; echo uno; cat b.txt; echo two; echo four; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== a spilled diversion undiverted into a new diversion keeps its file
sh: seq 1 200000 > big.txt && qz in.txt > out.txt
--- file in.txt
divert(1)include(`big.txt')divert(2)undivert(1)divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ echo qz-2; cat big.txt; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== one text larger than the budget goes straight to a file
sh: qz in.txt | wc -c
--- file in.txt
define(`t', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`d', ``$1$1'')dnl
divert(1)d(d(d(d(d(d(d(d(d(d(d(d(d(t)))))))))))))syscmd(`ls tmp/*/ >&2')dnl
--- stdout
819200
--- stderr
qz-1
--- after
test -z "$(ls -A tmp)"

=== many small pieces from a recursive macro fill a diversion beyond the budget
sh: qz in.txt > out.txt
--- file in.txt
define(`loop', `ifelse(`$1', `0', `', `0123456789abcdef
loop(decr(`$1'))')')dnl
divert(1)loop(`40000')divert(0)syscmd(`ls tmp/*/')dnl
--- after
test "$(head -n 1 out.txt)" = qz-1
test "$(sed -n 2p out.txt)" = 0123456789abcdef
test "$(wc -l < out.txt)" -eq 40001
test "$(sort -u out.txt | wc -l)" -eq 2
test -z "$(ls -A tmp)"

=== without a spill no directory is ever made
args: in.txt
--- file in.txt
divert(1)small
divert(2)text
divert(0)syscmd(`ls -A tmp')dnl
--- stdout
small
text
--- after
test -z "$(ls -A tmp)"

=== qzexit discards diversions and removes their files
sh: seq 1 200000 > big.txt && qz in.txt
status: 3
--- file in.txt
divert(1)include(`big.txt')divert(2)two
divert(0)zero
qzexit(3)
--- stdout
zero
--- after
test -z "$(ls -A tmp)"

=== a fatal error removes the diversion files
sh: seq 1 200000 > big.txt && qz -E -E in.txt
status: 1
--- file in.txt
divert(1)include(`big.txt')divert(0)zero
dnl(x)
--- stdout
zero
--- stderr
qz:in.txt:2: Warning: excess arguments to builtin `dnl' ignored
--- after
test -z "$(ls -A tmp)"

=== SIGTERM removes the diversion files and the process dies of the signal
sh: seq 1 200000 > big.txt && exec qz in.txt
status: -15
--- file in.txt
divert(1)include(`big.txt')divert(0)before
syscmd(`kill -TERM $PPID')after
--- stdout
before
--- after
test -z "$(ls -A tmp)"

=== a stack overflow removes the diversion files
sh: seq 1 200000 > big.txt && exec qz in.txt
status: 1
--- file in.txt
divert(1)include(`big.txt')divert(0)syscmd(`ls tmp/*/')dnl
define(`r', `r(r($1))')r(x)
--- stdout
qz-1
--- stderr
qz: stack overflow
--- after
test -z "$(ls -A tmp)"

=== a fault signal removes the diversion files
sh: seq 1 200000 > big.txt && exec qz in.txt
status: 2
--- file in.txt
divert(1)include(`big.txt')divert(0)syscmd(`ls tmp/*/')dnl
syscmd(`kill -SEGV $PPID')after
--- stdout
qz-1
--- stderr re
qz: internal error detected; please report this bug to <[^>\n]+>: Segmentation fault
--- after
test -z "$(ls -A tmp)"

=== SIGINT ignored in interactive mode has no effect
sh: seq 1 200000 > big.txt && qz -i in.txt > out.txt
--- file in.txt
divert(1)include(`big.txt')divert(0)before
syscmd(`kill -INT $PPID')after
--- after
{ echo before; echo after; cat big.txt; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== freezing writes a spilled diversion with the size of its file
sh: seq 1 200000 > big.txt && qz -F state in.txt && qz -R state > out.txt
--- file in.txt
divert(1)include(`big.txt')divert(2)two
divert(0)dnl
--- after
{ cat big.txt; echo two; } | cmp - out.txt
n=$(wc -c < big.txt)
grep -qx "D1,$n" state
grep -qx "D2,4" state
test -z "$(ls -A tmp)"

=== a foreign file in the private directory makes its removal fail at exit
sh: seq 1 200000 > big.txt && qz in.txt > out.txt
status: 1
--- file in.txt
divert(1)include(`big.txt')divert(0)syscmd(`for d in tmp/*; do touch "$d/foreign"; done')dnl
--- stderr re
qz: cannot remove temporary directory [^\n]*/tmp/qz-[A-Za-z0-9]{6}: Directory not empty
--- after
cmp big.txt out.txt
test "$(ls tmp/*/)" = foreign

=== a failing spill is located at the line being copied out
sh: python3 -c "import sys; sys.stdout.write('divert(1)\n' + ''.join('line %d of filler text .................................................\n' % i for i in range(12000)))" > big.qz && ulimit -n 4 && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 qz big.qz
status: 1
--- stderr
qz:big.qz:7007: cannot create temporary file for diversion: Too many open files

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
define(`fill', `ifelse(`$1', `129', `', `divert($1)include(`a')`'fill(incr($1))')')dnl
fill(1)divert(129)include(`b')`'divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ echo qz-129; for i in $(seq 128); do cat a; done; cat b; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== budget: a diversion holding more than the pending write is the one moved
sh: head -c 300000 /dev/zero | tr '\0' a > a && head -c 299999 /dev/zero | tr '\0' b > b && qz in.txt > out.txt
--- file in.txt
define(`fill', `ifelse(`$1', `129', `', `divert($1)include(`a')`'fill(incr($1))')')dnl
fill(1)divert(129)include(`b')`'divert(0)syscmd(`ls tmp/*/')dnl
--- after
{ echo qz-1; for i in $(seq 128); do cat a; done; cat b; } | cmp - out.txt
test -z "$(ls -A tmp)"

=== budget: buffers adding up to exactly the budget stay in memory
sh: head -c 300000 /dev/zero | tr '\0' a > a && qz in.txt > out.txt
--- file in.txt
define(`fill', `ifelse(`$1', `129', `', `divert($1)include(`a')`'fill(incr($1))')')dnl
fill(1)divert(0)syscmd(`ls -A tmp')dnl
--- after
for i in $(seq 128); do cat a; done | cmp - out.txt

=== budget: a hundred thousand one-byte diversions need no file
sh: qz in.txt > out.txt
--- file in.txt
define(`loop', `ifelse(`$1', `100001', `', `divert($1)x`'loop(incr($1))')')loop(1)dnl
divert(0)syscmd(`ls -A tmp')dnl
--- after
test "$(cat out.txt)" = "$(printf 'x%.0s' $(seq 100000))"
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
