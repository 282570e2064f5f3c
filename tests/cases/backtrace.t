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
qz:in.qz:4: in expansion of `inner' (defined at in.qz:3)
qz:in.qz:4: in expansion of `middle' (defined at in.qz:2)
qz:in.qz:4: in expansion of `outer' (defined at in.qz:1)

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
qz:in.qz:4: in expansion of `inner' (defined at in.qz:3), from `middle' (defined at in.qz:2)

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
qz:in.qz:2: in call of `wrap' (defined at in.qz:1)
qz:in.qz:2: in call of `wrap' (defined at in.qz:1)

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
qz:lib.qz:2: in expansion of `ratio' (defined at lib.qz:1)
qz:main.qz:4: in expansion of `section' (defined at main.qz:1)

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
qz:in.qz:3: in call of `h' (defined at in.qz:2), from `f' (defined at in.qz:1)
qz:in.qz:3: in call of `g' (defined at in.qz:2), from `f' (defined at in.qz:1)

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
qz:in.qz:2: in call of `f' (defined at in.qz:1), from `f' (defined at in.qz:1), from `f' (defined at in.qz:1)
qz:in.qz:2: in call of `f' (defined at in.qz:1)
qz:in.qz:2: in expansion of `f' (defined at in.qz:1), from `f' (defined at in.qz:1)
qz: the 2 lines above repeat 3 more times
qz:in.qz:2: in call of `f' (defined at in.qz:1)
qz:in.qz:2: in expansion of `f' (defined at in.qz:1)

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
qz:in.qz:10: in expansion of `c25' (defined at in.qz:9)
qz:in.qz:10: in expansion of `c24' (defined at in.qz:8)
qz:in.qz:10: in expansion of `c23' (defined at in.qz:8)
qz:in.qz:10: in expansion of `c22' (defined at in.qz:8)
qz:in.qz:10: in expansion of `c21' (defined at in.qz:7)
qz:in.qz:10: in expansion of `c20' (defined at in.qz:7)
qz:in.qz:10: in expansion of `c19' (defined at in.qz:7)
qz:in.qz:10: in expansion of `c18' (defined at in.qz:6)
qz:in.qz:10: in expansion of `c17' (defined at in.qz:6)
qz: ... 6 frames left out
qz:in.qz:10: in expansion of `c10' (defined at in.qz:4)
qz:in.qz:10: in expansion of `c9' (defined at in.qz:3)
qz:in.qz:10: in expansion of `c8' (defined at in.qz:3)
qz:in.qz:10: in expansion of `c7' (defined at in.qz:3)
qz:in.qz:10: in expansion of `c6' (defined at in.qz:2)
qz:in.qz:10: in expansion of `c5' (defined at in.qz:2)
qz:in.qz:10: in expansion of `c4' (defined at in.qz:2)
qz:in.qz:10: in expansion of `c3' (defined at in.qz:1)
qz:in.qz:10: in expansion of `c2' (defined at in.qz:1)
qz:in.qz:10: in expansion of `c1' (defined at in.qz:1)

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
qz:in.qz:5: in expansion of [oute...] (defined at in.qz:2)
qz:in.qz:5: in expansion of [abcd...] (defined at in.qz:3)
qz:in.qz:5: in expansion of [abc] (defined at in.qz:4)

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
qz:in.qz:2: in expansion of `ifelse', from `loop' (defined at in.qz:1)

=== a self-mentioning body that overflows the stack
# How deep the stack goes depends on the build; the outermost links do not.
sh: qz in.qz; echo "status $?"; qz --backtrace in.qz; echo "status $?"
--- file in.qz
define(`f', `f(f)')dnl
f
--- stdout
status 1
status 1
--- stderr re
qz: stack overflow
qz: stack overflow
(qz:in\.qz:2: in (call|expansion) of `f' \(defined at in\.qz:1\)[^\n]*
){2,4}qz: the 2 lines above repeat [1-9][0-9,]* more times
qz:in\.qz:2: in call of `f' \(defined at in\.qz:1\)
qz:in\.qz:2: in expansion of `f' \(defined at in\.qz:1\)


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
(qz:in\.qz:1: in (call|expansion) of `(define|grow|x)'[^\n]*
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
(qz:in\.qz:5: in (call|expansion) of `(loop|line|define|incr|n|ifelse|eval)'[^\n]*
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
(qz:in\.qz:4: in (call|expansion) of `(loop|line)'[^\n]*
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
qz:b.qz:1: in expansion of `g' (defined at b.qz:1)

=== a runaway recursion names the macro behind it, with where it was defined, and folds its repeats
# How deep the stack goes depends on the build: the count of repeats, and
# where the innermost group begins, do not matter; the outermost links do.
sh: qz --backtrace main.qz; echo "status $?"
--- file lib.qz
define(`count_words', `ifelse(`$1', , , `incr(count_words(`$1'))')')
--- file main.qz
include(`lib.qz')dnl
count_words(`a b c')
--- stdout

status 1
--- stderr re noeol
qz: stack overflow
(qz:main\.qz:2: in (call|expansion) of `(count_words|ifelse)'[^\n]*
){0,3}(qz:main\.qz:2: in (call of `incr'|expansion of `ifelse', from `count_words' \(defined at lib\.qz:1\))
){2}qz: the 2 lines above repeat [1-9][0-9]{0,2}(,[0-9]{3})* more times
(qz:main\.qz:2: in call of `incr'
)?
=== a warning three macros deep, their definitions in two files
sh: qz --backtrace main.qz
--- file outer.qz
define(`outer',
  `[middle(`$1')]')dnl
--- file inner.qz
dnl The inner macros.
define(`middle', `<inner(`$1')>')dnl
pushdef(`inner', `substr(`$1')')dnl
--- file main.qz
include(`outer.qz')include(`inner.qz')dnl
outer(x)
--- stdout
[<x>]
--- stderr
qz:main.qz:2: Warning: too few arguments to builtin `substr'
qz:main.qz:2: in call of `substr'
qz:main.qz:2: in expansion of `inner' (defined at inner.qz:3)
qz:main.qz:2: in expansion of `middle' (defined at inner.qz:2)
qz:main.qz:2: in expansion of `outer' (defined at outer.qz:1)

=== a definition reloaded from a frozen file says so; the frozen file is written as without the option
sh: qz -F plain.qzf lib.qz; qz --backtrace -F base.qzf lib.qz && cmp plain.qzf base.qzf && qz --backtrace -R base.qzf main.qz
--- file lib.qz
define(`ratio', `eval(`$1 / $2')')dnl
--- file main.qz
ratio(6, 0)
--- stdout

--- end
--- stderr
qz:main.qz:1: divide by zero in eval: 6 / 0
qz:main.qz:1: in call of `eval'
qz:main.qz:1: in expansion of `ratio' (reloaded from frozen file base.qzf)

=== definitions from the command line, and a builtin renamed in a file, which shows no place
sh: qz --backtrace -Dtwice='once(once($1))' -D once='substr($1)' in.qz
--- file in.qz
define(`cut', defn(`index'))dnl
twice(x) cut(y)
--- stdout
x 0
--- stderr
qz:in.qz:2: Warning: too few arguments to builtin `substr'
qz:in.qz:2: in call of `substr'
qz:in.qz:2: in expansion of `once' (defined on the command line), from `twice' (defined on the command line)
qz:in.qz:2: in call of `once' (defined on the command line)
qz:in.qz:2: in expansion of `twice' (defined on the command line)
qz:in.qz:2: Warning: too few arguments to builtin `substr'
qz:in.qz:2: in call of `substr'
qz:in.qz:2: in expansion of `once' (defined on the command line), from `twice' (defined on the command line)
qz:in.qz:2: Warning: too few arguments to builtin `cut'
qz:in.qz:2: in call of `cut'

=== a folded run in the middle of a long chain counts as the links it stands for among those left out
# c12 recurses ten times through r, whose expansions all wait for their `>'.
args: --backtrace in.qz
--- file in.qz
define(`c1', `c2.')dnl
define(`c2', `c3.')dnl
define(`c3', `c4.')dnl
define(`c4', `c5.')dnl
define(`c5', `c6.')dnl
define(`c6', `c7.')dnl
define(`c7', `c8.')dnl
define(`c8', `c9.')dnl
define(`c9', `c10.')dnl
define(`c10', `c11.')dnl
define(`c11', `c12.')dnl
define(`c12', `r(10).')dnl
define(`r', `ifelse(`$1', `0', `c13', `<r(decr(`$1'))>')')dnl
define(`c13', `c14.')dnl
define(`c14', `c15.')dnl
define(`c15', `c16.')dnl
define(`c16', `c17.')dnl
define(`c17', `c18.')dnl
define(`c18', `c19.')dnl
define(`c19', `c20.')dnl
define(`c20', `c21.')dnl
define(`c21', `c22.')dnl
define(`c22', `c23.')dnl
define(`c23', `c24.')dnl
define(`c24', `index(x).')dnl
c1
--- stdout
<<<<<<<<<<0............>>>>>>>>>>............
--- stderr
qz:in.qz:26: Warning: too few arguments to builtin `index'
qz:in.qz:26: in call of `index'
qz:in.qz:26: in expansion of `c24' (defined at in.qz:25)
qz:in.qz:26: in expansion of `c23' (defined at in.qz:24)
qz:in.qz:26: in expansion of `c22' (defined at in.qz:23)
qz:in.qz:26: in expansion of `c21' (defined at in.qz:22)
qz:in.qz:26: in expansion of `c20' (defined at in.qz:21)
qz:in.qz:26: in expansion of `c19' (defined at in.qz:20)
qz:in.qz:26: in expansion of `c18' (defined at in.qz:19)
qz:in.qz:26: in expansion of `c17' (defined at in.qz:18)
qz:in.qz:26: in expansion of `c16' (defined at in.qz:17)
qz: ... 15 frames left out
qz:in.qz:26: in expansion of `c10' (defined at in.qz:10)
qz:in.qz:26: in expansion of `c9' (defined at in.qz:9)
qz:in.qz:26: in expansion of `c8' (defined at in.qz:8)
qz:in.qz:26: in expansion of `c7' (defined at in.qz:7)
qz:in.qz:26: in expansion of `c6' (defined at in.qz:6)
qz:in.qz:26: in expansion of `c5' (defined at in.qz:5)
qz:in.qz:26: in expansion of `c4' (defined at in.qz:4)
qz:in.qz:26: in expansion of `c3' (defined at in.qz:3)
qz:in.qz:26: in expansion of `c2' (defined at in.qz:2)
qz:in.qz:26: in expansion of `c1' (defined at in.qz:1)

=== a finished expansion stays in the chain while a call read from it runs
# len( is read from open, whose text ends while len collects its argument
# from close; with -L 2 each g( is read from an f whose text the next f
# has ended.
sh: qz in.qz; qz --backtrace in.qz; qz -L 2 loop.qz; qz --backtrace -L 2 loop.qz
status: 1
--- file in.qz
define(`open', `len(close')dnl
define(`close', `substr(`a'))')dnl
open
--- file loop.qz
define(`f', `g(f')dnl
define(`g', `[$1]')dnl
f
--- stdout
1
1
--- stderr
qz:in.qz:3: Warning: too few arguments to builtin `substr'
qz:in.qz:3: Warning: too few arguments to builtin `substr'
qz:in.qz:3: in call of `substr'
qz:in.qz:3: in expansion of `close' (defined at in.qz:2), from `open' (defined at in.qz:1)
qz:in.qz:3: in call of `len'
qz:in.qz:3: in expansion of `open' (defined at in.qz:1)
qz:loop.qz:3: recursion limit of 2 exceeded, use -L<N> to change it
qz:loop.qz:3: recursion limit of 2 exceeded, use -L<N> to change it
qz:loop.qz:3: in call of `f' (defined at loop.qz:1), from `f' (defined at loop.qz:1), from `f' (defined at loop.qz:1)
qz:loop.qz:3: in call of `g' (defined at loop.qz:2)
qz:loop.qz:3: in expansion of `f' (defined at loop.qz:1), from `f' (defined at loop.qz:1)
qz:loop.qz:3: in call of `g' (defined at loop.qz:2)
qz:loop.qz:3: in expansion of `f' (defined at loop.qz:1)

=== a link longer than the line buffer is written whole, and once
# The name is 1200 bytes long; the output is cut short in case it never
# ends.
sh: qz in.qz; qz --backtrace in.qz 2>&1 | head -c 10000
--- file in.qz
define(`name', translit(format(`%1200s', `'), ` ', `m'))dnl
define(name, `substr(`a')')dnl
name
--- stdout re
a
qz:in\.qz:3: Warning: too few arguments to builtin `substr'
qz:in\.qz:3: in call of `substr'
qz:in\.qz:3: in expansion of `m{1200}' \(defined at in\.qz:2\), from `name' \(defined at in\.qz:1\)
a
--- stderr
qz:in.qz:3: Warning: too few arguments to builtin `substr'

=== signals that the parent ignored stay ignored
# The shell command signals qz, its parent.
sh: for opt in "" --backtrace; do for sig in TERM INT; do (trap '' $sig; echo "syscmd(\`kill -$sig \$PPID')done" | qz $opt -); echo "status $?"; done; done
--- stdout
done
status 0
done
status 0
done
status 0
done
status 0
