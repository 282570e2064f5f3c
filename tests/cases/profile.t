The macro profiler: --profile=FILE samples the chain of calls and
expansions every millisecond of processor time and writes it at the end as
folded stacks (frames outermost first, joined by ';', a space, the count),
with a table of the macros that cost most on the debug stream. Which
chains the samples fall on depends on timing; the format, the names, the
calls and the bytes do not. Each case checks the folded file with
fold-check.sh: every line in the format, and the counts adding up to the
samples the table's first line gives.

=== a loop of two user macros: the stacks name both and the builtins they call; the table counts calls and bytes
sh: qz in.qz > plain.out; qz --profile=prof.txt --debugfile=table.txt in.qz > out; cmp plain.out out && tail -c 12 out
--- file in.qz
define(`body', `substr(`$1', 1, 3)format(`%05d', $1)')dnl
define(`loop', `ifelse(`$1', `0', , `body($1)loop(decr($1))')')dnl
loop(100000)
--- stdout
30000200001
--- after
set -e
sh fold-check.sh prof.txt table.txt
grep -Eq '(^|;)loop(;| )' prof.txt
grep -Eq '(^|;)body(;| )' prof.txt
grep -Eq '(^|;)ifelse(;| )' prof.txt
grep -Eq '^qz: profile of [1-9][0-9]* samples? \(1 ms of processor time each\) in prof\.txt$' table.txt
grep -Eq '^  self  self%  total total%      calls        bytes  macro$' table.txt
grep -Eq '^ +[0-9]+ +[0-9]+\.[0-9]% +[0-9]+ +[0-9]+\.[0-9]% +100001 +5366727  loop$' table.txt
grep -Eq '^ +[0-9]+ +[0-9]+\.[0-9]% +[0-9]+ +[0-9]+\.[0-9]% +100000 +4177790  body$' table.txt
grep -Eq '^ +[0-9]+ +[0-9]+\.[0-9]% +[0-9]+ +[0-9]+\.[0-9]% +100000 +500001  format$' table.txt

=== with --backtrace, a stack overflow writes the chain, then the profile so far
# First a loop 200 calls deep in arguments, to have samples of deep chains.
sh: qz --backtrace --profile=prof.txt in.qz; echo "status $?"
--- file in.qz
define(`loop', `ifelse(`$1', `0', , `loop(decr($1))')')dnl
define(`deep', `ifelse(`$1', `0', `loop(100000)', `len(deep(decr($1)))')')dnl
deep(200)dnl
define(`f', `f(f)')dnl
f
--- stdout
1status 1
--- stderr re noeol
qz: stack overflow
(qz:in\.qz:5: in [^\n]*
|qz: the 2 lines above repeat [0-9,]+ more times
){3,8}qz: profile of [0-9]+ samples? \(1 ms of processor time each\) in prof\.txt
  self  self%  total total%      calls        bytes  macro
( +[0-9]+ +[0-9.]+% +[0-9]+ +[0-9.]+% +[1-9][0-9]* +[0-9]+  (loop|deep|ifelse|decr|len|f|define|dnl)
){8}
--- after
set -e
sh fold-check.sh prof.txt
# A chain too deep to keep whole keeps its 64 outermost and 64 innermost
# frames around a frame "...": here the calls of len, read from the
# expansions of ifelse, and the loop within.
grep -Eq '^(ifelse;len;){32}\.\.\.;.*;loop(;.*)? [1-9][0-9]*$' prof.txt

=== a stack overflow that samples keep arriving at ends in the overflow's message and the profile
# A sample due when nesting has all but used up the stack must not need
# that stack: its signal could not be delivered, and the run would die of
# a fault that does not read as an overflow. Runs a few times, since where
# the samples fall depends on timing.
sh: for i in 1 2 3 4 5 6; do rm -f table.txt; qz --profile=prof.txt --debugfile=table.txt in.qz; echo "status $?"; sh fold-check.sh prof.txt table.txt || echo "bad profile"; done 2>&1 | sort | uniq -c | sed "s/^ *//"
--- file in.qz
define(`f', `f(format(`%0200d', 1)f)')dnl
f
--- stdout
6 qz: stack overflow
6 status 1

=== SIGINT stops an endless loop: the profile so far is written, and qz still dies of the signal
# The loop is left to run a while once its output has begun to arrive.
sh: for opt in "" --backtrace; do env --default-signal=INT qz $opt --profile=prof.txt --debugfile=table.txt in.qz > out & pid=$!; while [ ! -s out ]; do sleep 0.01; done; sleep 0.2; kill -INT $pid; wait $pid 2>/dev/null; echo "status $?"; sh fold-check.sh prof.txt table.txt && grep -q spin prof.txt && echo "profile written"; rm out table.txt; done
--- file in.qz
define(`spin', `format(`%064d', len(`spin'))
spin')dnl
spin
--- stdout
status 130
profile written
status 130
profile written
--- stderr re noeol
qz:in\.qz:3: Interrupt
(qz:in\.qz:3: in (call|expansion) of `(spin|format|len)'[^\n]*
){1,3}

=== frozen files: -F writes the same file with the profile on, and definitions reloaded with -R are profiled by name
sh: qz -F plain.qzf lib.qz && qz --profile=freeze.txt --debugfile=t1.txt -F lib.qzf lib.qz && cmp plain.qzf lib.qzf && qz --profile=prof.txt --debugfile=table.txt -R lib.qzf main.qz | tail -c 7
--- file lib.qz
define(`twice', `$1$1')dnl
define(`loop', `ifelse(`$1', `0', , `twice(`-')loop(decr($1))')')dnl
--- file main.qz
loop(50000)
--- stdout
------
--- after
set -e
sh fold-check.sh freeze.txt t1.txt
sh fold-check.sh prof.txt table.txt
grep -Eq ' 50001 +[0-9]+  loop$' table.txt
grep -Eq ' 50000 +100000  twice$' table.txt

=== diversions, qzexit and a fatal error: output and status as without the option, the profile written
sh: for f in exit.qz fatal.qz; do qz $f > plain.out 2> plain.err; echo "status $?"; qz --profile=prof.txt --debugfile=table.txt $f > out 2> err; echo "status $?"; cmp plain.out out && cmp plain.err err && sh fold-check.sh prof.txt table.txt && grep -Eq ' 20001 +[0-9]+  loop$' table.txt && echo "same, profiled"; rm table.txt; done
--- file exit.qz
define(`loop', `ifelse(`$1', `0', , `divert(eval($1 % 3))$1 loop(decr($1))')')dnl
loop(20000)divert(0)qzexit(3)
--- file fatal.qz
define(`loop', `ifelse(`$1', `0', , `divert(eval($1 % 3))$1 loop(decr($1))')')dnl
loop(20000)divert(0)undivert(1)len(`unclosed'
--- stdout
status 3
status 3
same, profiled
status 1
status 1
same, profiled

=== a profile file that cannot be made ends the run before it starts
sh: qz --profile=no/such/dir/prof.txt in.qz; echo "status $?"
--- file in.qz
never expanded
--- stdout
status 1
--- stderr
qz: cannot open profile file `no/such/dir/prof.txt': No such file or directory
