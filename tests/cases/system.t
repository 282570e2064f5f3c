Files, shell commands and temporary files: include, sinclude, syscmd,
esyscmd, sysval, mkstemp and maketemp.

=== include reads the file next, before the rest of the calling line
args: in.txt
--- file inc.txt
define(`m', `from inc')dnl
inc line
--- file in.txt
include(`inc.txt')after
m
--- stdout
inc line
after
from inc

=== include searches the include path and names the file as found
args: -I sub in.txt
--- file sub/inc.txt
__file__:__line__
--- file in.txt
include(`inc.txt')dnl
__file__:__line__
sinclude(`inc.txt')dnl
--- stdout
sub/inc.txt:1
in.txt:2
sub/inc.txt:1

=== include of a missing file warns, goes on and fails the run
args: in.txt
status: 1
--- file in.txt
a
include(`nosuch')b
c
--- stdout
a
b
c
--- stderr
qz:in.txt:2: cannot open `nosuch': No such file or directory

=== sinclude of a missing file is silent and leaves the status alone
args: in.txt
--- file in.txt
a
sinclude(`nosuch')b
--- stdout
a
b

=== syscmd and sysval: exit statuses and signals
args: in.txt
--- file in.txt
changequote([,])dnl
sysval
syscmd([exit 3])sysval
syscmd([exit 0])sysval
syscmd([kill -9 $$])sysval
syscmd([kill -15 $$])sysval
syscmd([exit 255])sysval
syscmd([exit 3])syscmd([])sysval
syscmd([exit 4])syscmd sysval
syscmd([exit 5])sysval(ignored, [args])
--- stdout
0
3
0
2304
3840
255
0
syscmd 4
5

=== started with SIGCHLD ignored, syscmd and esyscmd still get their statuses
sh: python3 -c 'import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execvp("qz", ["qz"] + sys.argv[1:])' in.txt
--- file in.txt
changequote([,])dnl
syscmd([exit 3])sysval
esyscmd([sh -c 'exit 4'; echo $?])sysval
--- stdout
3
4
0

=== syscmd of a command exiting with 127 reports the failure
args: in.txt
--- file in.txt
syscmd(`exit 127')sysval
--- stdout
127
--- stderr
qz: syscmd subprocess failed

=== syscmd with excess arguments warns and still runs the command
args: in.txt
--- file in.txt
syscmd(`echo a', `echo b')sysval
--- stdout
a
0
--- stderr
qz:in.txt:1: Warning: excess arguments to builtin `syscmd' ignored

=== syscmd of an unknown command: the shell complains, then qz
args: in.txt
--- file in.txt
syscmd(`nosuchcommand_qz')sysval
--- stdout
127
--- stderr re
[^\n]*nosuchcommand_qz[^\n]*
qz: syscmd subprocess failed

=== esyscmd of an unknown command: only the shell complains
args: in.txt
--- file in.txt
esyscmd(`nosuchcommand_qz')sysval
--- stdout
127
--- stderr re
[^\n]*nosuchcommand_qz[^\n]*

=== esyscmd output is the expansion and is rescanned
args: in.txt
--- file in.txt
changequote([,])dnl
define([foo], [bar])dnl
esyscmd([echo hi])dnl
esyscmd([echo foo])dnl
esyscmd([echo '[foo]'])dnl
esyscmd([echo hi; exit 5])sysval
esyscmd([printf :; kill -9 $$])sysval
esyscmd([exit 127])sysval
esyscmd([exit 6])esyscmd([])sysval
[<]esyscmd([printf 'ab\000cd'])[>]
--- stdout
hi
bar
foo
hi
5
:2304
127
0
<ab>
--- stderr
qz:in.txt:10: Warning: esyscmd: output cut at a NUL byte

=== esyscmd output ends at a NUL byte, once warned per call, and a word goes on below it
# The rest of the output is dropped with the NUL: what comes next is read
# as if the output had ended there, so "a" and the "b" after the call make
# one word, and so do "a" and "syscmd".
args: in.txt
--- file in.txt
define(`ab',`X')esyscmd(`printf "a\0"')b
esyscmd(`printf "a\0b"')syscmd(`echo hi')
[esyscmd(`printf "\0x\0y"')]
len(esyscmd(`yes | head -c 9000; printf "\0tail"'))
esyscmd(`printf "q\0r"; exit 3') sysval
define(`w',`esyscmd(`printf "1\0"')esyscmd(`printf "2\0"')')w
--- stdout
X
asyscmd(echo hi)
[]
9000
q 3
12
--- stderr
qz:in.txt:1: Warning: esyscmd: output cut at a NUL byte
qz:in.txt:2: Warning: esyscmd: output cut at a NUL byte
qz:in.txt:3: Warning: esyscmd: output cut at a NUL byte
qz:in.txt:4: Warning: esyscmd: output cut at a NUL byte
qz:in.txt:5: Warning: esyscmd: output cut at a NUL byte
qz:in.txt:6: Warning: esyscmd: output cut at a NUL byte
qz:in.txt:6: Warning: esyscmd: output cut at a NUL byte

=== a trace shows esyscmd output up to its NUL byte, and output that begins with one as the empty text
args: -daeq -t esyscmd in.txt
--- file in.txt
[esyscmd(`printf "\0x"')]esyscmd(`printf "y\0x"')
--- stdout
[]y
--- stderr
qz:in.txt:1: Warning: esyscmd: output cut at a NUL byte
qztrace: -1- esyscmd(`printf "\0x"') -> `'
qz:in.txt:1: Warning: esyscmd: output cut at a NUL byte
qztrace: -1- esyscmd(`printf "y\0x"') -> `y'

=== the NUL warning is a warning: with -E -E it ends the run before the output is read
args: -E -E in.txt
status: 1
--- file in.txt
before
esyscmd(`printf "a\0b"')after
--- stdout
before
--- stderr
qz:in.txt:2: Warning: esyscmd: output cut at a NUL byte

=== esyscmd output larger than many arena chunks arrives intact
args: in.txt
--- file in.txt
changequote([,])dnl
define([big], esyscmd([seq 1 100000]))dnl
len(big)
substr(big, 100000, 10)
substr(big, 588875)dnl
len(esyscmd([yes abcdefghi | head -n 100000]))
--- stdout
588895
8
18519
18

99998
99999
100000
1000000

=== output already written precedes the command's, diversions do not
args: in.txt
--- file in.txt
before
divert(1)diverted
divert(0)syscmd(`echo during')after
esyscmd(`echo piped')dnl
--- stdout
before
during
after
piped
diverted

=== a child sees no descriptor but 0, 1 and 2
args: --debugfile=dbg in.txt
--- file in.txt
changequote([,])dnl
define([n], mkstemp([tmpXXXXXX]))dnl
esyscmd([echo x])dnl
include([inc.txt])dnl
--- file inc.txt
syscmd([for f in /proc/$$/fd/*; do test -h "$f" && echo "${f##*/}"; done])dnl
esyscmd([for f in /proc/$$/fd/*; do test -h "$f" && echo "${f##*/}"; done])dnl
--- stdout
x
0
1
2
0
1
2

=== mkstemp creates an empty private file and expands to its quoted name
args: in.txt
--- file in.txt
changequote([,])dnl
define([foo], [bar])dnl
mkstemp([fooXXXXXX])
mkstemp([foo.])
define([n], mkstemp([tmpXXXXXX]))dnl
syscmd([test -f ]n[ && test ! -s ]n[ && test "$(stat -c %a ]n[)" = 600])sysval
--- stdout re
foo[A-Za-z0-9]{6}
foo\.[A-Za-z0-9]{6}
0
--- after
set -e
set -- foo??????; test $# = 1; test -f "$1"
set -- foo.??????; test $# = 1; test -f "$1"

=== mkstemp makes the pattern end in six X and keeps a longer run
args: in.txt
--- file in.txt
mkstemp(`ab')
mkstemp(`cdXX')
mkstemp(`efXXXXXXXX')
maketemp(`ghXXXXXX')
--- stdout re
ab[A-Za-z0-9]{6}
cd[A-Za-z0-9]{6}
efXX[A-Za-z0-9]{6}
gh[A-Za-z0-9]{6}
--- after
set -e
for p in ab cd efXX gh; do set -- $p??????; test $# = 1; test -f "$1"; done

=== mkstemp in a missing directory reports and expands to nothing
args: in.txt
--- file in.txt
[mkstemp(`nodir/fooXXXXXX')]
[maketemp(`nodir/bar')]
--- stdout
[]
[]
--- stderr
qz:in.txt:1: mkstemp: cannot create tempfile `nodir/fooXXXXXX': No such file or directory
qz:in.txt:2: maketemp: cannot create tempfile `nodir/bar': No such file or directory

=== maketemp in traditional mode puts the process id in place of the X
sh: echo $$ >pid; exec qz -G in.txt >out
--- file in.txt
maketemp(abcXXXXXXXX)
maketemp(XXXX)
maketemp(abc)
define(abc, ABC)maketemp(abc.X)
--- stderr
qz:in.txt:1: recommend using mkstemp instead
qz:in.txt:2: recommend using mkstemp instead
qz:in.txt:3: recommend using mkstemp instead
qz:in.txt:4: recommend using mkstemp instead
--- after
pid=$(cat pid)
printf 'abc%08d\nX%03d\nabc\nABC.%d\n' "$pid" $((pid % 1000)) $((pid % 10)) >expect
cmp out expect && ! ls abc* X* 2>/dev/null

=== a running syscmd child is hung up when qz is killed
args: in.txt
status: -15
--- file in.txt
syscmd(`kill -TERM $PPID; exec sleep 1000')

=== a running esyscmd child is hung up when qz is killed
args: in.txt
status: -15
--- file in.txt
esyscmd(`kill -TERM $PPID; exec sleep 1000')

=== a child reading a seekable standard input starts where qz stopped
sh: qz <in.txt
--- file in.txt
before
syscmd(`read x; echo "child read: $x"')dnl
second line
--- stdout
before
child read: dnl
second line

=== mkstemp and maketemp name the builtin as called
args: -P
--- stdin
[qz_mkstemp(`no/such/dirXXXXXX')]
[qz_maketemp(`no/such/dirXXXXXX')]
--- stdout
[]
[]
--- stderr
qz:stdin:1: qz_mkstemp: cannot create tempfile `no/such/dirXXXXXX': No such file or directory
qz:stdin:2: qz_maketemp: cannot create tempfile `no/such/dirXXXXXX': No such file or directory
