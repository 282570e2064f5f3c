Command line: operands and options in order, "-" and "--", the option
parser's messages, --help and --version.

=== no operand reads standard input once, after the queued actions
args: -Dx=1
--- stdin
x
--- stdout
1

=== operands and queued options apply in command-line order
args: -Dx=1 A -Ux B -Dx=2 C
--- file A
A:x
--- file B
B:x
--- file C
C:x
--- stdin
never read
--- stdout
A:1
B:x
C:2

=== -s applies only to input processed after it
args: A -s B
--- file A
a
--- file B
b
--- stdout
a
#line 1 "B"
b

=== after -- an option-like argument is a file name, read after the queue
args: -- -D A
--- file -D
dash-D
--- file A
a
--- stdin
never read
--- stdout
dash-D
a

=== operands before and after -- keep their order and stdin is not read
args: A -Dx=1 -- B
--- file A
A:x
--- file B
B:x
--- stdin
never read
--- stdout
A:x
B:1

=== -- with nothing after it still reads standard input
args: -Dx=1 --
--- stdin
x
--- stdout
1

=== the operand - given twice reads standard input twice
args: A - B -
--- file A
a
--- file B
b
--- stdin
from stdin
--- stdout
a
from stdin
b

=== -D forms: no value, a value holding =, an empty name
args: -Dempty -Da=b=c -D=x in
--- file in
[empty]
a
defn(`')
--- stdout
[]
b=c
x

=== long options, their abbreviations and attached arguments
args: --define=x=1 --def y=2 --undef=y --qui --sil --zy in
--- file in
x y
--- stdout
1 y

=== -t traces a name that is defined only later
args: -tfoo in
--- file in
define(`foo', `bar')foo
--- stdout
bar
--- stderr
qztrace: -1- foo

=== -U of a name without a definition does nothing
args: -Unosuch -Ux -Dx=1 in
--- file in
x nosuch
--- stdout
1 nosuch

=== -H accepts 0, any text and a number; all give a working table
args: -H 0 -H abc -H 7 in
--- file in
define(`a', 1)define(`b', 2)a b
--- stdout
1 2

=== -L 0 and -L -5 mean no nesting limit
args: -L 3 -L -5 in
--- file in
define(`f', `[$1]')f(f(f(f(f(x)))))
--- stdout
[[[[[x]]]]]

=== -L counts calls nested in arguments
args: -L 3 in
status: 1
--- file in
define(`f', `[$1]')f(f(f(x)))
f(f(f(f(x))))
--- stdout
[[[x]]]
--- stderr
qz:in:2: recursion limit of 3 exceeded, use -L<N> to change it

=== -I acts at once, -G stops -I from recording directories
args: -I sub -G -g in
--- file sub/inc
found
--- file in
include(`inc')
--- stdout
found

--- end

=== -I after -G is not recorded even when -g follows
args: -G -I sub -g in
status: 1
--- file sub/inc
found
--- file in
include(`inc')
--- stdout

--- stderr
qz:in:1: cannot open `inc': No such file or directory

=== a file that cannot be opened does not stop the others
args: nosuch A nodir/x B
status: 1
--- file A
a
--- file B
b
--- stdin
never read
--- stdout
a
b
--- stderr
qz: cannot open `nosuch': No such file or directory
qz: cannot open `nodir/x': No such file or directory

=== a directory operand cannot be opened
args: sub
status: 1
--- file sub/f
x
--- stderr
qz: cannot open `sub': Is a directory

=== deprecated options warn in the plain form and change nothing
args: -B 1 -S2 -T 3 -N 4 --diversions=5 --div 6 -e in
--- file in
ok
--- stdout
ok
--- stderr
qz: warning: `qz -B' may be removed in a future release
qz: warning: `qz -S' may be removed in a future release
qz: warning: `qz -T' may be removed in a future release
qz: warning: `qz -N' is deprecated
qz: warning: `qz --diversions' is deprecated
qz: warning: `qz --diversions' is deprecated
qz: warning: `qz -e' is deprecated, use `-i' instead

=== bad -d flags are reported, tracing stays off, the status is kept
args: -daeqy -tfoo in
--- file in
define(`foo', 1)foo
--- stdout
1
--- stderr
qz: bad debug flags: `aeqy'
qztrace: -1- foo

=== -i leaves the processed text unchanged
args: -i in
--- file in
define(`x', `y')x
--- stdout
y

=== usage error: an unknown short option
args: -x in
status: 1
--- file in
not read
--- stderr
qz: invalid option -- 'x'
Try `qz --help' for more information.

=== usage error: an unknown short option inside a cluster
args: -sx in
status: 1
--- file in
not read
--- stderr
qz: invalid option -- 'x'
Try `qz --help' for more information.

=== usage error: a short option without its argument
args: -D
status: 1
--- file in
not read
--- stderr
qz: option requires an argument -- 'D'
Try `qz --help' for more information.

=== usage error: an unknown long option
args: --frobnicate=1 in
status: 1
--- file in
not read
--- stderr
qz: unrecognized option '--frobnicate=1'
Try `qz --help' for more information.

=== usage error: an ambiguous abbreviation
args: --de=x in
status: 1
--- file in
not read
--- stderr
qz: option '--de=x' is ambiguous
Try `qz --help' for more information.

=== usage error: an ambiguous abbreviation of two
args: --t in
status: 1
--- file in
not read
--- stderr
qz: option '--t' is ambiguous
Try `qz --help' for more information.

=== usage error: an argument to an option that takes none
args: --synclines=1 in
status: 1
--- file in
not read
--- stderr
qz: option '--synclines' doesn't allow an argument
Try `qz --help' for more information.

=== usage error: an argument to an abbreviated option that takes none
args: --fat=1 in
status: 1
--- file in
not read
--- stderr
qz: option '--fatal-warnings' doesn't allow an argument
Try `qz --help' for more information.

=== usage error: a long option without its argument
args: in --include
status: 1
--- file in
not read
--- stderr
qz: option '--include' requires an argument
Try `qz --help' for more information.

=== usage error: --word-regexp is rejected with the hint alone
args: --word-regexp=x in
status: 1
--- file in
not read
--- stderr
Try `qz --help' for more information.

=== an exact long option wins over longer ones sharing its prefix
args: --debug -tfoo in
--- file in
define(`foo', 1)foo(2)
--- stdout
1
--- stderr
qztrace: -1- foo(`2') -> `1'

=== --help prints the help text and exits at once
sh: qz --help --bogus nosuch >out; s=$?; head -n -4 out; exit $s
--- stdout
Usage: qz [OPTION]... [FILE]...
Process macros in FILEs.  If no FILE or if FILE is `-', standard input
is read.

Mandatory or optional arguments to long options are mandatory or optional
for short options too.

Operation modes:
      --help                   display this help and exit
      --version                output version information and exit
  -E, --fatal-warnings         once: warnings become errors, twice: stop
                                 execution at first error
  -i, --interactive            unbuffer output, ignore interrupts
  -P, --prefix-builtins        force a `qz_' prefix to all builtins
  -Q, --quiet, --silent        suppress some warnings for builtins
      --warn-macro-sequence[=REGEXP]
                               warn if macro definition matches REGEXP,
                                 default \$\({[^}]*}\|[0-9][0-9]+\)

Preprocessor features:
  -D, --define=NAME[=VALUE]    define NAME as having VALUE, or empty
  -I, --include=DIRECTORY      append DIRECTORY to include path
  -s, --synclines              generate `#line NUM "FILE"' lines
  -U, --undefine=NAME          undefine NAME

Limits control:
  -g, --zyx                    override -G to re-enable ZYX extensions
  -G, --traditional            suppress all ZYX extensions
  -H, --hashsize=PRIME         set symbol lookup hash table size [509]
  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited [0]

Frozen state files:
  -F, --freeze-state=FILE      produce a frozen state on FILE at end
  -R, --reload-state=FILE      reload a frozen state from FILE at start

Dependency files:
      --depfile=FILE           write to FILE a make rule naming the files read
      --deptarget=NAME         make NAME the rule's target (default FILE
                                 without its last suffix)
      --phony-deps             add an empty rule for each file read

Debugging:
      --backtrace              show the macro calls and expansions that led
                                 to each diagnostic
  -d, --debug[=FLAGS]          set debug level (no FLAGS implies `aeq')
      --debugfile[=FILE]       redirect debug and trace output to FILE
                                 (default stderr, discard if empty string)
  -l, --arglength=NUM          restrict macro tracing size
      --profile=FILE           write a sampling profile of the macro calls to
                                 FILE, and a summary to the debug stream
  -t, --trace=NAME             trace NAME when it is defined

FLAGS is any of:
  a   show actual arguments
  c   show before collect, after collect and after call
  e   show expansion
  f   say current input file name
  i   show changes in input files
  l   say current input line number
  p   show results of path searches
  q   quote values as necessary, with a or e flag
  t   trace for all macro calls, not only traceon'ed
  x   add a unique macro call id, useful with c flag
  V   shorthand for all of the above flags

If defined, the environment variable `QZPATH' is a colon-separated list
of directories included after any specified by `-I'.

Exit status is 0 for success, 1 for failure, 63 for frozen file version
mismatch, or whatever value was passed to the qzexit macro.

=== --help ends with the report addresses of the build
sh: qz --help >out; s=$?; tail -n 4 out; exit $s
--- stdout re

Report bugs to: [^\n]+
ZYX QZ home page: <[^\n]+>
General help using ZYX software: <[^\n]+>

=== --help shows a nesting limit set before it
args: -L 50 --help
--- stdout re
.*  -L, --nesting-limit=NUMBER   change nesting limit, 0 for unlimited \[50\]\n\nFrozen state files:\n.*

=== --version
args: --version --help
--- stdout re
qz \(ZYX QZ\) [0-9][^\n]*\n(?:[^\n]+\n){4}\nWritten by [^\n]+\.

=== abbreviated --version
args: --vers
--- stdout re
qz \(ZYX QZ\) .*

=== end of run: wrap-up passes, then diversions in ascending order
args: in
--- file in
divert(2)two
divert(1)one
divert(0)zero
qzwrap(`wrap1
qzwrap(`wrap2
')')dnl
--- stdout
zero
wrap1
wrap2
one
two

=== -F writes the state instead of the diversions, -R reloads it
sh: qz -F state in && echo --- && echo 'x divnum' | qz -R state
--- file in
define(`x', `from state')divert(1)kept
--- stdout
---
kept
from state 1

=== ambiguous long prefixes are refused with or without a value
sh: for a in --d --de --deb --debu --deb=aeq --debu= --s --h --i --in --tr --tra --w --f --=x; do qz "$a" in; echo "$a: $?"; done 2>&1
--- file in
errprint(`not read')
--- stdout
qz: option '--d' is ambiguous
Try `qz --help' for more information.
--d: 1
qz: option '--de' is ambiguous
Try `qz --help' for more information.
--de: 1
qz: option '--deb' is ambiguous
Try `qz --help' for more information.
--deb: 1
qz: option '--debu' is ambiguous
Try `qz --help' for more information.
--debu: 1
qz: option '--deb=aeq' is ambiguous
Try `qz --help' for more information.
--deb=aeq: 1
qz: option '--debu=' is ambiguous
Try `qz --help' for more information.
--debu=: 1
qz: option '--s' is ambiguous
Try `qz --help' for more information.
--s: 1
qz: option '--h' is ambiguous
Try `qz --help' for more information.
--h: 1
qz: option '--i' is ambiguous
Try `qz --help' for more information.
--i: 1
qz: option '--in' is ambiguous
Try `qz --help' for more information.
--in: 1
qz: option '--tr' is ambiguous
Try `qz --help' for more information.
--tr: 1
qz: option '--tra' is ambiguous
Try `qz --help' for more information.
--tra: 1
qz: option '--w' is ambiguous
Try `qz --help' for more information.
--w: 1
qz: option '--f' is ambiguous
Try `qz --help' for more information.
--f: 1
qz: option '--=x' is ambiguous
Try `qz --help' for more information.
--=x: 1

=== the options added to the classic set leave the classic abbreviations as they were
sh: for a in --p --pr --pre --pr=1 --ph --b; do printf 'qz_len(abc)len(ab)' | qz "$a" -; echo " $a: $?"; done 2>&1; printf 'len(ab)' | qz --pro=prof - 2>/dev/null; echo " --pro: $?"; test -e prof && echo profile written
--- stdout
3len(ab) --p: 0
3len(ab) --pr: 0
3len(ab) --pre: 0
qz: option '--prefix-builtins' doesn't allow an argument
Try `qz --help' for more information.
 --pr=1: 1
qz_len(abc)2 --ph: 0
qz_len(abc)2 --b: 0
2 --pro: 0
profile written

=== unique prefixes and exact names take their values attached or separate
sh: qz --debug=aet --debugfi=dbg --inc=inc --defin=x=1 --arglen 2 --nest 5 in && echo --- && cat dbg
--- file inc/f
x
--- file in
include(`f')len(`abcdef')
--- stdout
1
6
---
qztrace: -1- include(f)
qztrace: -1- x -> 1
qztrace: -1- len(ab...) -> 6

=== an ambiguous prefix is refused even after valid options and operands
args: -Dx=1 in --trace=x --tra=x
status: 1
--- file in
errprint(`not read')
--- stderr
qz: option '--tra=x' is ambiguous
Try `qz --help' for more information.

=== an option argument that looks like an ambiguous option is just an argument
args: -D --d -B --de --define --deb in
--- file in
defn(`--d', `--deb')
--- stdout

--- stderr
qz: warning: `qz -B' may be removed in a future release

=== getopt messages name argv[0] as given, the driver's own name drops .libs/lt-
sh: mkdir -p .libs sub.libs d/.libs && for p in .libs/lt-qz sub.libs/lt-qz d/.libs/qz; do ln -s "$(command -v qz)" $p; $p -B1 -Y; $p --d; $p missing; done 2>&1; true
--- stdout
qz: warning: `qz -B' may be removed in a future release
.libs/lt-qz: invalid option -- 'Y'
Try `qz --help' for more information.
.libs/lt-qz: option '--d' is ambiguous
Try `qz --help' for more information.
qz: cannot open `missing': No such file or directory
sub.libs/lt-qz: warning: `qz -B' may be removed in a future release
sub.libs/lt-qz: invalid option -- 'Y'
Try `sub.libs/lt-qz --help' for more information.
sub.libs/lt-qz: option '--d' is ambiguous
Try `sub.libs/lt-qz --help' for more information.
sub.libs/lt-qz: cannot open `missing': No such file or directory
qz: warning: `qz -B' may be removed in a future release
d/.libs/qz: invalid option -- 'Y'
Try `qz --help' for more information.
d/.libs/qz: option '--d' is ambiguous
Try `qz --help' for more information.
qz: cannot open `missing': No such file or directory

=== -d takes flags only when attached; a separate word is an operand
args: -d aeq -tfoo in
status: 1
--- file in
define(`foo', `x')foo(1)
--- stdout
x
--- stderr
qz: cannot open `aeq': No such file or directory
qztrace: -1- foo(`1') -> `x'

=== --version and --help act at once: later options unread, earlier operands unread
sh: qz in --version --frob > /dev/null; echo "$?"; qz --frob --version; echo "$?"; qz in --help --frob | head -1
--- file in
errprint(`read')
--- stdout
0
1
Usage: qz [OPTION]... [FILE]...
--- stderr
qz: unrecognized option '--frob'
Try `qz --help' for more information.

=== --word-regexp: a missing argument is the parser's error, a given one only the hint
sh: qz --word-regexp; qz --wo=x; qz --word-regexp x; echo "$?"
--- stdout
1
--- stderr
qz: option '--word-regexp' requires an argument
Try `qz --help' for more information.
Try `qz --help' for more information.
Try `qz --help' for more information.

=== numbers for -L and -l are read like strtol: blanks, a sign, trailing junk
sh: qz -L ' +3x' rec; echo "$?"; qz "-l -7" -daq -tfoo tr; qz --arglength=' 3z' -daq -tfoo tr
--- file rec
define(`r', `r(r($1))')r(x)
--- file tr
define(`foo')foo(`abcdef')
--- stdout
1


--- end
--- stderr
qz:rec:1: recursion limit of 3 exceeded, use -L<N> to change it
qztrace: -1- foo(`abcdef')
qztrace: -1- foo(`abc...')

=== POSIXLY_CORRECT does not stop options after operands
args: -Dx=1 a -Ux a
env: POSIXLY_CORRECT=1
--- file a
x
--- stdout
1
x
