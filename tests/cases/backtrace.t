Expansion backtraces: with --backtrace, located diagnostics, the fatal
messages and SIGINT and SIGTERM are followed by the chain of calls and
expansions that led there, innermost first. Each case runs its input
without the option first: what that run writes is what qz wrote before
the option existed.

=== a warning three macros deep: the call, then the expansions still being read
sh: qz in.qz; qz --backtrace in.qz
--- file in.qz
define(`outer', `[middle(`$1')]')dnl
define(`middle', `<inner(`$1')>')dnl
define(`inner', `substr(`$1')')dnl
outer(x)
--- stdout
[<x>]
[<x>]
--- stderr
qz:in.qz:4: Warning: too few arguments to builtin `substr'
qz:in.qz:4: Warning: too few arguments to builtin `substr'
qz:in.qz:4: in call of `substr'
qz:in.qz:4: in expansion of `inner'
qz:in.qz:4: in expansion of `middle'
qz:in.qz:4: in expansion of `outer'

=== the expansion that made the bad call is named although its text is read; finished ones are not
sh: qz in.qz; qz --backtrace in.qz
--- file in.qz
define(`outer', `middle(`$1')')dnl
define(`middle', `inner(`$1')')dnl
define(`inner', `substr(`$1')')dnl
outer(x)
--- stdout
x
x
--- stderr
qz:in.qz:4: Warning: too few arguments to builtin `substr'
qz:in.qz:4: Warning: too few arguments to builtin `substr'
qz:in.qz:4: in call of `substr'
qz:in.qz:4: in expansion of `inner'

=== calls nested in the arguments of other calls
sh: qz in.qz; qz --backtrace in.qz
--- file in.qz
define(`wrap', `<$1>')dnl
wrap(`a' wrap(index(x)))
--- stdout
<a <0>>
<a <0>>
--- stderr
qz:in.qz:2: Warning: too few arguments to builtin `index'
qz:in.qz:2: Warning: too few arguments to builtin `index'
qz:in.qz:2: in call of `index'
qz:in.qz:2: in call of `wrap'
qz:in.qz:2: in call of `wrap'

=== an error inside an included file, called from the main file
sh: qz main.qz; qz --backtrace main.qz
--- file main.qz
define(`section', `include(`lib.qz')done
')dnl
first line
section
--- file lib.qz
define(`ratio', `eval(`$1 / $2')')dnl
Ratio: ratio(6, 0).
--- stdout
first line
Ratio: .
done

first line
Ratio: .
done

--- stderr
qz:lib.qz:2: divide by zero in eval: 6 / 0
qz:lib.qz:2: divide by zero in eval: 6 / 0
qz:lib.qz:2: in call of `eval'
qz:lib.qz:2: in expansion of `ratio'
qz:main.qz:4: in expansion of `section'

=== end of file inside the arguments of a call nested in another
sh: qz in.qz; echo "status $?"; qz --backtrace in.qz; echo "status $?"
--- file in.qz
define(`f', `g(`$1', h(x')dnl
define(`g', `')define(`h', `')dnl
f(a)
--- stdout
status 1
status 1
--- stderr
qz:in.qz:3: ERROR: end of file in argument list
qz:in.qz:3: ERROR: end of file in argument list
qz:in.qz:3: in call of `h'
qz:in.qz:3: in call of `g'

=== the recursion limit with -L 5: six calls nested in arguments, and the expansions they were read from
sh: qz -L 5 in.qz; echo "status $?"; qz --backtrace -L 5 in.qz; echo "status $?"
--- file in.qz
define(`f', `f(f($1))')dnl
f(x)
--- stdout
status 1
status 1
--- stderr
qz:in.qz:2: recursion limit of 5 exceeded, use -L<N> to change it
qz:in.qz:2: recursion limit of 5 exceeded, use -L<N> to change it
qz:in.qz:2: in call of `f'
qz:in.qz:2: in call of `f'
qz:in.qz:2: in expansion of `f'
qz:in.qz:2: in call of `f'
qz:in.qz:2: in expansion of `f'
qz:in.qz:2: in call of `f'
qz:in.qz:2: in expansion of `f'
qz:in.qz:2: in call of `f'
qz:in.qz:2: in expansion of `f'
qz:in.qz:2: in call of `f'
qz:in.qz:2: in expansion of `f'

=== a long chain shows its 10 innermost and 10 outermost links
sh: qz in.qz; qz --backtrace in.qz
--- file in.qz
define(`c1', `c2.')define(`c2', `c3.')define(`c3', `c4.')dnl
define(`c4', `c5.')define(`c5', `c6.')define(`c6', `c7.')dnl
define(`c7', `c8.')define(`c8', `c9.')define(`c9', `c10.')dnl
define(`c10', `c11.')define(`c11', `c12.')define(`c12', `c13.')dnl
define(`c13', `c14.')define(`c14', `c15.')define(`c15', `c16.')dnl
define(`c16', `c17.')define(`c17', `c18.')define(`c18', `c19.')dnl
define(`c19', `c20.')define(`c20', `c21.')define(`c21', `c22.')dnl
define(`c22', `c23.')define(`c23', `c24.')define(`c24', `c25.')dnl
define(`c25', `index(x).')dnl
c1
--- stdout
0.........................
0.........................
--- stderr
qz:in.qz:10: Warning: too few arguments to builtin `index'
qz:in.qz:10: Warning: too few arguments to builtin `index'
qz:in.qz:10: in call of `index'
qz:in.qz:10: in expansion of `c25'
qz:in.qz:10: in expansion of `c24'
qz:in.qz:10: in expansion of `c23'
qz:in.qz:10: in expansion of `c22'
qz:in.qz:10: in expansion of `c21'
qz:in.qz:10: in expansion of `c20'
qz:in.qz:10: in expansion of `c19'
qz:in.qz:10: in expansion of `c18'
qz:in.qz:10: in expansion of `c17'
qz: ... 6 frames left out
qz:in.qz:10: in expansion of `c10'
qz:in.qz:10: in expansion of `c9'
qz:in.qz:10: in expansion of `c8'
qz:in.qz:10: in expansion of `c7'
qz:in.qz:10: in expansion of `c6'
qz:in.qz:10: in expansion of `c5'
qz:in.qz:10: in expansion of `c4'
qz:in.qz:10: in expansion of `c3'
qz:in.qz:10: in expansion of `c2'
qz:in.qz:10: in expansion of `c1'

=== names are quoted as traces quote them and cut to the -l length
sh: qz -l 4 in.qz; qz --backtrace -l 4 in.qz
--- file in.qz
changequote(`[', `]')dnl
define([outermost], [<index(x)>])dnl
define([abcd], [outermost.])dnl
define([abc], [abcd.])dnl
abc
--- stdout
<0>..
<0>..
--- stderr
qz:in.qz:5: Warning: too few arguments to builtin `index'
qz:in.qz:5: Warning: too few arguments to builtin `index'
qz:in.qz:5: in call of [inde...]
qz:in.qz:5: in expansion of [oute...]
qz:in.qz:5: in expansion of [abcd...]
qz:in.qz:5: in expansion of [abc]

=== a loop of 100000 iterations leaves no long chain behind
sh: qz in.qz; qz --backtrace in.qz
--- file in.qz
define(`loop', `ifelse(`$1', `0', `index(`x')', `loop(decr(`$1'))')')dnl
loop(100000)
--- stdout
0
0
--- stderr
qz:in.qz:2: Warning: too few arguments to builtin `index'
qz:in.qz:2: Warning: too few arguments to builtin `index'
qz:in.qz:2: in call of `index'
qz:in.qz:2: in expansion of `ifelse'

=== a self-mentioning body that overflows the stack
# How deep the stack goes depends on the build; the outermost links do not.
sh: qz in.qz; echo "status $?"; qz --backtrace in.qz; echo "status $?"
--- file in.qz
define(`f', `f(f)')dnl
f
--- stdout
status 1
status 1
--- stderr re noeol
qz: stack overflow
qz: stack overflow
(qz:in\.qz:2: in (call|expansion) of `f'
){10}qz: \.\.\. [1-9][0-9]+ frames left out
(qz:in\.qz:2: in call of `f'
qz:in\.qz:2: in expansion of `f'
){5}

=== memory exhausted while a definition doubles itself
# As in reliability.t: a sanitizer build cannot run under ulimit -v, so its
# allocator refuses big blocks instead.
sh: if ldd "$(command -v qz)" 2>/dev/null | grep -q libasan; then ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=64:log_path=$PWD/asan:exitcode=99"; export ASAN_OPTIONS; else ulimit -v 200000; fi; qz in.qz; echo "status $?"; qz --backtrace in.qz; echo "status $?"
--- file in.qz
define(`x', `0123456789abcdef')define(`grow', `define(`x', x`'x)grow')grow
--- stdout
status 1
status 1
--- stderr re noeol
qz: memory exhausted
qz: memory exhausted
(qz:in\.qz:1: in (call|expansion) of `(define|grow|x)'
){1,4}

=== an endless tail loop stopped by SIGINT says where it was
# The loop runs in constant memory and never fails by itself; it is
# interrupted once its output has begun to arrive, so it is surely looping.
sh: for opt in "" --backtrace; do env --default-signal=INT qz $opt in.qz > out & pid=$!; while [ ! -s out ]; do sleep 0.01; done; kill -INT $pid; wait $pid 2>/dev/null; echo "status $?"; rm out; done
--- file in.qz
define(`n', 0)dnl
define(`line', `................................................................
')dnl
define(`loop', `line`'define(`n', incr(n))ifelse(eval(n % 2), 0, `loop', `loop')')dnl
loop
--- stdout
status 130
status 130
--- stderr re noeol
qz:in\.qz:5: Interrupt
(qz:in\.qz:5: in (call|expansion) of `(loop|line|define|incr|n|ifelse|eval)'
){1,5}

=== SIGTERM while a diversion lives in a temporary file: cleanup, the chain, death by the signal
sh: for opt in "" --backtrace; do qz $opt in.qz & pid=$!; while [ -z "$(ls -A tmp)" ]; do sleep 0.01; done; kill -TERM $pid; wait $pid 2>/dev/null; echo "status $?"; ls -A tmp; done
--- file in.qz
define(`line', `................................................................
')dnl
define(`loop', `line`'loop')dnl
divert(1)loop
--- stdout
status 143
status 143
--- stderr re noeol
qz:in\.qz:4: Terminated
(qz:in\.qz:4: in (call|expansion) of `(loop|line)'
){1,3}

=== the chain of a message about an included file does not show the include that led into it
args: --backtrace main.qz
--- file main.qz
define(`f', `include(`b.qz')')f
--- file b.qz
define(`g', `index(x)')g
--- stdout
0

--- end
--- stderr
qz:b.qz:1: Warning: too few arguments to builtin `index'
qz:b.qz:1: in call of `index'
qz:b.qz:1: in expansion of `g'
