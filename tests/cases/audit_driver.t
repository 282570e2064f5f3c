Driver corners: long-option abbreviation, the program name, option
arguments read like strtol, the stack-overflow guard under other stack
limits, and frozen-file details not covered elsewhere.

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

=== frozen version: checked before its line end, leading zeros allowed, a sign is not a digit
sh: for v in 'V2x' 'V001\nT1,1\nxX\n' 'V-1\n' 'V1\nD-0,2\nab\nT01,002\nyYZ\n'; do printf "$v" > f.frz; echo 'x y' | qz -R f.frz; echo "status $?"; done 2>&1
--- stdout
qz:f.frz:1: frozen file version 2 greater than max supported of 1
status 63
X y
status 0
qz:f.frz:1: ill-formed frozen file, version directive expected
status 1
abx YZ
status 0

=== under -P builtins are frozen with their table names and reload prefixed
sh: qz -P -F s.frz /dev/null && grep -x -B1 qz_definedefine s.frz && qz -R s.frz in
--- file in
qz_define(`x', `y')x define
--- stdout
F9,6
qz_definedefine
y define
