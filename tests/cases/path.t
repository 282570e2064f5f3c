Include path and file search: -I, QZPATH, traditional mode, directories,
the error reported on failure and the path debug line.

=== a relative name is found under an -I directory, trailing slashes or not
sh: for d in inc inc/ inc//; do qz -I "$d" in.txt; done
--- file in.txt
include(`sub/f')dnl
--- file inc/sub/f
__file__
--- stdout
inc/sub/f
inc/sub/f
inc/sub/f

=== search order: the name as written, then -I directories, then QZPATH
sh: for x in f a/f b/f c/f d/f; do qz -I a -I b in.txt; rm "$x"; done; qz -I a -I b in.txt
env: QZPATH=c:d
status: 1
--- file in.txt
include(`f')dnl
--- file f
cwd
--- file a/f
a
--- file b/f
b
--- file c/f
c
--- file d/f
d
--- stdout
cwd
a
b
c
d
--- stderr
qz:in.txt:1: cannot open `f': No such file or directory

=== empty QZPATH elements do not hide the other directories
sh: for p in :x x: x::y ::; do QZPATH=$p qz -dp in.txt; done
status: 1
--- file in.txt
include(`f')dnl
--- file x/f
X
--- stdout
X
X
X
--- stderr
qzdebug: path search for `f' found `x/f'
qzdebug: path search for `f' found `x/f'
qzdebug: path search for `f' found `x/f'
qz:in.txt:1: cannot open `f': No such file or directory

=== an absolute name is never looked up along the path
args: -I inc in.txt
status: 1
--- file in.txt
include(`/qz-no-such-dir/f')dnl
--- file inc/qz-no-such-dir/f
wrong
--- stderr
qz:in.txt:1: cannot open `/qz-no-such-dir/f': No such file or directory

=== a directory fails with EISDIR unless the path holds a regular file of that name
sh: qz in.txt; echo "status $?"; qz -I inc in.txt; echo "status $?"
--- file in.txt
include(`d')dnl
--- file d/x
--- file inc/d
regular
--- stdout
status 1
regular
status 0
--- stderr
qz:in.txt:1: cannot open `d': Is a directory

=== the error reported is that of the name as written, not of the last directory
sh: qz -I inc in.txt; qz -I d2 other.txt
status: 1
--- file in.txt
include(`d')dnl
--- file d/x
--- file other.txt
include(`e')dnl
--- file d2/e/x
--- stderr
qz:in.txt:1: cannot open `d': Is a directory
qz:other.txt:1: cannot open `e': No such file or directory

=== an empty name fails with ENOENT
args: -I inc in.txt
status: 1
--- file in.txt
include(`')dnl
--- file inc/keep
--- stderr
qz:in.txt:1: cannot open `': No such file or directory

=== command-line files are searched along the path too
args: -I inc f nofile d
status: 1
--- file inc/f
from inc
--- file d/x
--- stdout
from inc
--- stderr
qz: cannot open `nofile': No such file or directory
qz: cannot open `d': Is a directory

=== traditional mode: -I and QZPATH have no effect, names are opened as written
sh: qz -G -I inc in.txt; QZPATH=inc qz -G in.txt; qz -I inc -G in.txt; qz -G -I inc -g in.txt; qz -I inc -G -g in.txt
--- file in.txt
include(`f')dnl
--- file inc/f
found
--- stdout
found
--- stderr
qz:in.txt:1: cannot open `f': No such file or directory
qz:in.txt:1: cannot open `f': No such file or directory
qz:in.txt:1: cannot open `f': No such file or directory
qz:in.txt:1: cannot open `f': No such file or directory

=== debug flag p reports files found along the path, not those opened directly
args: -dp -I inc in.txt
--- file in.txt
include(`f')include(`g')dnl
--- file inc/f
F
--- file g
G
--- stdout
F
G
--- stderr
qzdebug: path search for `f' found `inc/f'

=== the path debug line names the input file and line with flags f and l
args: -dpfl -I inc f in.txt
--- file inc/f
F
--- file in.txt

include(`f')dnl
--- stdout
F

F
--- stderr
qzdebug: path search for `f' found `inc/f'
qzdebug:in.txt:2: path search for `f' found `inc/f'

=== files opened for reading are not inherited by commands
args: in.txt
--- file in.txt
include(`f')dnl
--- file f
syscmd(`for n in 3 4 5 6; do test -e /proc/$$/fd/$n && echo "fd $n inherited"; done; echo done')dnl
--- stdout
done
