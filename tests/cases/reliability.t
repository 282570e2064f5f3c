Reliability and security: fatal signals while diversions live in temporary
files and commands run, full disks and closed pipes, memory and stack limits,
streaming of large input, and what reaches commands and the file system.
The file in.qz of the signal cases fills diversion 1 with 606000 bytes, more
than the memory budget of diversions, so it lives in a temporary file.

=== SIGTERM while a diversion is in a temporary file and a command runs
args: in.qz
status: -15
--- file in.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
visible
syscmd(`trap "echo hung up > hup.txt; exit 0" HUP; kill -TERM $PPID; sleep 5 >/dev/null 2>&1 & wait')dnl
never
--- stdout
visible
--- after
# qz is gone; its command notes the hang-up on its own time.
i=0; while [ ! -f hup.txt ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
test -f hup.txt && test -z "$(ls -A tmp)"

=== SIGHUP while a diversion is in a temporary file and a command runs
args: in.qz
status: -1
--- file in.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
visible
syscmd(`trap "echo hung up > hup.txt; exit 0" HUP; kill -HUP $PPID; sleep 5 >/dev/null 2>&1 & wait')dnl
never
--- stdout
visible
--- after
# qz is gone; its command notes the hang-up on its own time.
i=0; while [ ! -f hup.txt ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
test -f hup.txt && test -z "$(ls -A tmp)"

=== SIGINT while a diversion is in a temporary file and a command runs
sh: exec env --default-signal=INT qz in.qz
status: -2
--- file in.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
visible
syscmd(`trap "echo hung up > hup.txt; exit 0" HUP; kill -INT $PPID; sleep 5 >/dev/null 2>&1 & wait')dnl
never
--- stdout
visible
--- after
# qz is gone; its command notes the hang-up on its own time.
i=0; while [ ! -f hup.txt ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
test -f hup.txt && test -z "$(ls -A tmp)"

=== with -i, SIGINT is ignored: the run completes and cleans up at exit
sh: exec env --default-signal=INT qz -i in.qz
--- file in.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
visible
syscmd(`kill -INT $PPID')dnl
divert(-1)undivert(1)divert(0)dnl
still here
--- stdout
visible
still here
--- after
test -z "$(ls -A tmp)"

=== SIGPIPE while a diversion is in a temporary file: cleanup, death by the signal
# The reader of qz's output goes away before qz writes: a fifo makes the
# order certain, and qz's command waits for the reader to be gone.
sh: mkfifo p; qz in.qz > p & exec 3<p; exec 3<&-; : > closed; wait $!; echo "status $?"; ls -A tmp
--- file in.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
syscmd(`while [ ! -f closed ]; do sleep 0.01; done')dnl
undivert(1)
--- stdout
status 141

=== a closed pipe with SIGPIPE ignored is a write error at exit
sh: mkfifo p; (trap '' PIPE; exec qz in.qz > p) & exec 3<p; exec 3<&-; : > closed; wait $!; echo "status $?"
--- file in.qz
syscmd(`while [ ! -f closed ]; do sleep 0.01; done')dnl
some text
--- stdout
status 1
--- stderr
qz: write error: Broken pipe

=== a frozen file on a full disk
args: -F /dev/full in.qz
status: 1
--- file in.qz
define(`a', `text')
--- stdout

--- end
--- stderr
qz: unable to create frozen state: No space left on device

=== a debug file on a full disk
args: in.qz
status: 1
--- file in.qz
traceon(`len')debugfile(`/dev/full')len(abc)
debugfile
--- stdout
3

--- end
--- stderr
qz:in.qz:2: error writing to debug stream: No space left on device

=== memory exhaustion ends the run with memory exhausted and status 1
# A sanitizer build cannot run under ulimit -v (its shadow memory alone is
# larger), so there the allocator refuses big blocks instead; its notes on
# that go to a log, and a real report would change the status.
sh: if ldd "$(command -v qz)" 2>/dev/null | grep -q libasan; then ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=64:log_path=$PWD/asan:exitcode=99"; export ASAN_OPTIONS; else ulimit -v 200000; fi; qz in.qz
status: 1
--- file in.qz
define(`x', `0123456789abcdef')define(`grow', `define(`x', x`'x)grow')grow
--- stderr
qz: memory exhausted

=== a width of -2147483648 is refused before any memory is spent on it
# Under the memory limit above: spending it would say memory exhausted.
sh: if ldd "$(command -v qz)" 2>/dev/null | grep -q libasan; then ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=64:log_path=$PWD/asan:exitcode=99"; export ASAN_OPTIONS; else ulimit -v 200000; fi; for w in "%-2147483648d" "%-2147483648s" "%-2147483648c" "%*d"; do echo "format(\`$w', -2147483648)" > in.qz; qz in.qz; echo "status $?"; done
--- stdout
status 1
status 1
status 1
status 1
--- stderr
qz:in.qz:1: ERROR: formatted text longer than 2147483647 bytes
qz:in.qz:1: ERROR: formatted text longer than 2147483647 bytes
qz:in.qz:1: ERROR: formatted text longer than 2147483647 bytes
qz:in.qz:1: ERROR: formatted text longer than 2147483647 bytes

=== a frozen record declaring more bytes than the file holds allocates only what arrives
# Under the memory limit above: allocating the declared length would say
# memory exhausted.
sh: if ldd "$(command -v qz)" 2>/dev/null | grep -q libasan; then ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=64:log_path=$PWD/asan:exitcode=99"; export ASAN_OPTIONS; else ulimit -v 200000; fi; for h in T1,2147483647 T2147483647,1 D1,2147483647 Q5,2000000000; do printf 'V1\n%s\nab' "$h" > st.qzf; qz -R st.qzf; echo "status $?"; done; awk 'BEGIN { printf "V1\nT1,300000\na"; for (i = 0; i < 300000; i++) printf "b"; printf "\n" }' > big.qzf; echo a | qz -R big.qzf | wc -c
--- stdout
status 1
status 1
status 1
status 1
300001
--- stderr
qz:st.qzf:2: premature end of frozen file
qz:st.qzf:2: premature end of frozen file
qz:st.qzf:2: premature end of frozen file
qz:st.qzf:2: premature end of frozen file

=== unbounded nesting of eval's parentheses ends in a stack overflow
args: in.qz
status: 1
--- file in.qz
define(`s', `((((((((((((((((')define(`twice', `define(`s', defn(`s')defn(`s'))')dnl
twice twice twice twice twice twice twice twice twice twice twice twice twice dnl
eval(defn(`s')`1')
--- stdout noeol
             
--- stderr
qz: stack overflow

=== 1 GiB of input without diversions streams in bounded memory
# The last line has qz's command report qz's peak memory: under 64 MiB.
sh: { yes 'hello world, plain text and (parens), 123' | head -c 1073741824; echo; cat tail.qz; } | qz | wc -c
--- file tail.qz
syscmd(`grep VmHWM /proc/$PPID/status >&2')
--- stdout
1073741826
--- stderr re
VmHWM:\s+([0-9]{1,4}|[1-5][0-9]{4}|6[0-4][0-9]{3}) kB

=== no descriptor of qz reaches a command: input, included, debug and diversion files and the pipe
args: in.qz
--- file in.qz
debugfile(`dbg.txt')dnl
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
include(`inc.qz')dnl
--- file inc.qz
syscmd(`ls /proc/$$/fd; :')dnl
[esyscmd(`ls /proc/$$/fd; :')]
divert(-1)undivert(1)
--- stdout
0
1
2
[0
1
2
]

=== the private temporary directory is the owner's only, mkstemp files too
args: in.qz
--- file in.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
syscmd(`stat -c %a "$TMPDIR"/qz-*')dnl
syscmd(`stat -c %a 'mkstemp(`fooXXXXXX'))dnl
divert(-1)undivert(1)
--- stdout
700
600

=== commands get exactly the text given, through sh -c and nothing else
args: in.qz
--- file in.qz
changequote([, ])dnl
syscmd([printf "[%s]\n" "$0" "$#" "a  b"])dnl
esyscmd([printf '<%s>' '$HOME' "a'b" '`x`'])
--- stdout
[sh]
[0]
[a  b]
<$HOME><a'b><`x`>

=== names from the input reach no shell: file names, templates, debug files
args: -D 'x=$(touch pwned0)' -o ';touch pwned1' -F '|touch pwned7' in.qz
status: 1
--- file in.qz
changequote([, ])dnl
include([$(touch pwned2)])dnl
sinclude([;touch pwned3])dnl
undivert([|touch pwned4])dnl
debugfile([`touch pwned5`])dnl
debugfile[]dnl
define([t], mkstemp([$(touch pwned6)XXXXXX]))dnl
x
--- stdout
$(touch pwned0)
--- stderr
qz:in.qz:2: cannot open `$(touch pwned2)': No such file or directory
qz:in.qz:4: cannot undivert `|touch pwned4': No such file or directory
--- after
! ls pwned* 2>/dev/null | grep . && test -f ';touch pwned1' && test -f '`touch pwned5`' && test -f '|touch pwned7' && ls '$(touch pwned6)'?????? >/dev/null

=== file names from the input are opened as given: no ~, no $, no globs, no -
args: in.qz
--- file in.qz
include(`*')dnl
include(`-')dnl
undivert(`?')dnl
sinclude(`~/home.txt')dnl
sinclude(`$HOME/home.txt')dnl
sinclude(`in.q?')dnl
sinclude(` spaced')dnl
done
--- file *
a file named star
--- file -
a file named dash
--- file ?
a file named query
--- file home.txt
never read
--- stdin
never read either
--- stdout
a file named star
a file named dash
a file named query
done

=== the stack-overflow guard works under a small stack and a large environment
sh: ulimit -s 2048 && qz rec; echo "status $?"; BIG=$(head -c 100000 /dev/zero | tr '\0' x) qz rec; echo "status $?"
--- file rec
define(`r', `r(r($1))')r(x)
--- stdout
status 1
status 1
--- stderr
qz: stack overflow
qz: stack overflow
