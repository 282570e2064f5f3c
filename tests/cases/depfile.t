Dependency files: --depfile, --deptarget and --phony-deps. The rule names
every file the run opened for reading, in the order first opened, each
once; it is written when the run ends, through a temporary file beside
FILE that is renamed into place.

=== nested includes and command-line files, each once, in the order first read; standard input is none
sh: printf 'include(`b.qz'"'"')dnl\n' | qz -I inc --depfile=out.d main.qz - main.qz && echo === && cat out.d
--- file main.qz
main include(`a.qz')include(`a.qz')dnl
--- file a.qz
a include(`b.qz')dnl
--- file inc/b.qz
b
--- stdout
main a b
a b
b
main a b
a b
===
out: main.qz a.qz inc/b.qz

=== sinclude: a file it found is a dependency, one it did not find is not
sh: qz -I inc --depfile=out.d main.qz && echo === && cat out.d
--- file main.qz
sinclude(`missing.qz')sinclude(`inc')sinclude(`found.qz')sinclude(`deep.qz')dnl
--- file found.qz
found
--- file inc/deep.qz
deep
--- stdout
found
deep
===
out: main.qz found.qz inc/deep.qz

=== a missing include fails the run, and the files read are still written
sh: qz --depfile=out.d main.qz; echo "status $?"; cat out.d
--- file main.qz
include(`missing.qz')include(`here.qz')dnl
--- file here.qz
here
--- stdout
here
status 1
out: main.qz here.qz
--- stderr
qz:main.qz:1: cannot open `missing.qz': No such file or directory

=== undivert of a file is a dependency; of a diversion or of a missing file it is not
sh: qz -I inc --depfile=out.d main.qz && echo === && cat out.d
--- file main.qz
divert(1)one
divert(0)undivert(1)undivert(`raw.txt')undivert(`nothere')undivert(`inner.txt')dnl
--- file raw.txt
include(`not read as input')
--- file inc/inner.txt
inner
--- stdout
one
include(`not read as input')
inner
===
out: main.qz raw.txt inc/inner.txt
--- stderr
qz:main.qz:2: cannot undivert `nothere': No such file or directory

=== -R: the frozen file comes first, named as found; a frozen file written with -F is none
sh: mkdir inc && qz -F inc/frozen.qzf defs.qz && qz -I inc -R frozen.qzf --depfile=out.d -F again.qzf use.qz && cat out.d && test -s again.qzf
--- file defs.qz
define(`greet', `hello')dnl
--- file use.qz
greet
--- stdout
hello
out: inc/frozen.qzf use.qz

=== names with blanks, $, #, : and backslashes are escaped as make and ninja read them
sh: for n in 'a b' 'c$d' 'e#f' 'g:h' 'i\j' 'k\ l' 'tab	x'; do printf '%s\n' "$n" > "$n.qz"; printf 'include(`%s.qz'"'"')' "$n" >> main.qz; done; qz --depfile=out.d --deptarget='my out:$1' main.qz && cat out.d
--- stdout
a b
c$d
e#f
g:h
i\j
k\ l
tab	x
my\ out\:$$1: main.qz a\ b.qz c$$d.qz e\#f.qz g\:h.qz i\j.qz k\\\ l.qz \
 tab\	x.qz

=== "%" is escaped where a name is a target: the rule's and the empty rules of --phony-deps
sh: printf 'x\n' > 'a%b.qz'; printf 'y\n' > 'c\%d.qz'; qz --phony-deps --depfile='out%1.d' 'a%b.qz' 'c\%d.qz' && cat 'out%1.d'
--- stdout
x
y
out\%1: a%b.qz c\%d.qz

a\%b.qz:

c\\\%d.qz:

=== a name with a newline is left out with a warning; a target with one is an error
sh: printf 'x\n' > "$(printf 'new\nline.qz')"; printf 'include(`new\nline.qz'"'"')\n' > main.qz; qz --phony-deps --depfile=out.d main.qz; echo "status $?"; cat out.d; qz --depfile=out.d --deptarget="$(printf 'two\nlines')" main.qz; echo "status $?"; cat out.d
--- stdout
x

status 0
out: main.qz

main.qz:
x

status 1
out: main.qz

main.qz:
--- stderr
qz: Warning: `new
line.qz' left out of dependency file `out.d': its name holds a newline
qz: cannot write dependency file `out.d': its target `two
lines' holds a newline

=== a long rule is broken over lines ending with a backslash, none wider than 79 columns
sh: for i in 1 2 3 4 5 6 7 8 9 10 11 12; do n=inc/file-number-$i-of-twelve.qz; echo $i > $n; printf 'include(`%s'"'"')' $n >> main.qz; done; qz --depfile=deps/generated/output.txt.d main.qz > /dev/null && cat deps/generated/output.txt.d && awk 'length > 79 { print "too long: " $0 }' deps/generated/output.txt.d
--- file inc/.keep
--- file deps/generated/.keep
--- stdout
deps/generated/output.txt: main.qz inc/file-number-1-of-twelve.qz \
 inc/file-number-2-of-twelve.qz inc/file-number-3-of-twelve.qz \
 inc/file-number-4-of-twelve.qz inc/file-number-5-of-twelve.qz \
 inc/file-number-6-of-twelve.qz inc/file-number-7-of-twelve.qz \
 inc/file-number-8-of-twelve.qz inc/file-number-9-of-twelve.qz \
 inc/file-number-10-of-twelve.qz inc/file-number-11-of-twelve.qz \
 inc/file-number-12-of-twelve.qz

=== a name longer than a line stands alone on its line
sh: n=a-name-of-a-file-that-is-so-long-that-it-cannot-share-a-line-with-anything-else.qz; echo x > $n; qz --depfile=out.d main.qz $n main.qz > /dev/null && cat out.d
--- file main.qz
--- stdout
out: main.qz \
 a-name-of-a-file-that-is-so-long-that-it-cannot-share-a-line-with-anything-else.qz

=== --phony-deps adds an empty rule for every dependency
sh: qz --phony-deps --depfile=out.d -I inc main.qz && cat out.d
--- file main.qz
include(`a.qz')undivert(`b.qz')include(`a.qz')dnl
--- file inc/a.qz
--- file b.qz
--- stdout
out: main.qz inc/a.qz b.qz

main.qz:

inc/a.qz:

b.qz:

=== --phony-deps with escaped names, and the rule when nothing was read
sh: printf 'x\n' > 'a b$.qz'; qz --phony-deps --depfile=out.d 'a b$.qz' && cat out.d && qz --phony-deps --depfile=none.d < /dev/null && cat none.d
--- stdout
x
out: a\ b$$.qz

a\ b$$.qz:
none:

=== the target: FILE without its last suffix, or --deptarget (the last one given)
sh: for a in --depfile=out/config.h.d --depfile=deps --depfile=out.x/deps --depfile=out/.d --depfile=x.tar.gz '--depfile=t1.d --deptarget=first --deptarget=other/name' '--deptarget=before --depfile=t2.d' '--depfile=t3.d --deptarget='; do qz $a < /dev/null; done; cat out/config.h.d deps out.x/deps out/.d x.tar.gz t1.d t2.d t3.d
--- file out/.keep
--- file out.x/.keep
--- stdout
out/config.h:
deps:
out.x/deps:
out/.d:
x.tar:
other/name:
before:
t3:

=== the file is replaced whole, with the permissions of a new file
sh: umask 027; printf 'old: rule\n' > out.d; chmod 600 out.d; qz --depfile=out.d in.qz; cat out.d; ln -s out.d link.d; qz --depfile=link.d in.qz; cat link.d out.d; ls -l link.d out.d | cut -c1-10; ls
--- file in.qz
--- stdout
out: in.qz
link: in.qz
link: in.qz
lrwxrwxrwx
-rw-r-----
in.qz
link.d
out.d
tmp

=== a symbolic link stays and the file it leads to is replaced: through a chain, relative to each link's directory; a dangling link gets its file
sh: mkdir real sub; printf 'old: x\n' > real/out.d; ln -s ../real/out.d sub/link.d; ln -s sub/link.d chain.d; qz --depfile=chain.d --deptarget=t in.qz; test -L chain.d && test -L sub/link.d && cat real/out.d; ln -s "$PWD/real/new.d" dangling.d; qz --depfile=dangling.d in.qz; test -L dangling.d && cat real/new.d; ls real sub
--- file in.qz
--- stdout
t: in.qz
dangling: in.qz
real:
new.d
out.d

sub:
link.d

=== a loop of symbolic links, or one into a missing directory, cannot be written
sh: ln -s loop.d loop.d; ln -s nodir/x.d lost.d; qz --depfile=loop.d in.qz; echo "status $?"; qz --depfile=lost.d in.qz; echo "status $?"; ls
--- file in.qz
--- stdout
status 1
status 1
in.qz
loop.d
lost.d
tmp
--- stderr
qz: cannot write dependency file `loop.d': Too many levels of symbolic links
qz: cannot write dependency file `lost.d': No such file or directory

=== a device or a pipe is written in place, not replaced by a file
sh: mknod null.d c 1 3 && qz --depfile=null.d in.qz && test -c null.d && echo device; mkfifo pipe.d; cat pipe.d > got & qz --depfile=pipe.d in.qz; wait; test -p pipe.d && cat got; ls
--- file in.qz
--- stdout
device
pipe: in.qz
got
in.qz
null.d
pipe.d
tmp

=== without --depfile nothing is written, even with --deptarget and --phony-deps
sh: qz --deptarget=t --phony-deps -I inc -F state.qzf main.qz; ls; ls inc
--- file main.qz
include(`a.qz')sinclude(`b.qz')undivert(`a.qz')dnl
--- file inc/a.qz
a
--- stdout
a
a
inc
main.qz
state.qzf
tmp
a.qz

=== qzexit ends the run and writes the file; its status stays
sh: qz --depfile=out.d main.qz; echo "status $?"; cat out.d
--- file main.qz
include(`a.qz')qzexit(3)include(`never.qz')
--- file a.qz
a
--- file never.qz
--- stdout
a
status 3
out: main.qz a.qz

=== a fatal error ends the run without writing the file
sh: qz -R missing.qzf --depfile=out.d; echo "status $?"; qz --depfile=out.d main.qz; echo "status $?"; ls
--- file main.qz
include(`a.qz')eval(1 +
--- file a.qz
--- stdout
status 1
status 1
a.qz
main.qz
tmp
--- stderr
qz: cannot open missing.qzf: No such file or directory
qz:main.qz:1: ERROR: end of file in argument list

=== a file that cannot be written: the name and the reason, status 1, the output whole
sh: mkdir dir.d; qz --depfile=nodir/out.d in.qz; echo "status $?"; qz --depfile=dir.d in.qz; echo "status $?"; ls . dir.d
--- file in.qz
include(`a.qz')text
--- file a.qz
a
--- stdout
a
text
status 1
a
text
status 1
.:
a.qz
dir.d
in.qz
tmp

dir.d:
--- stderr
qz: cannot write dependency file `nodir/out.d': No such file or directory
qz: cannot write dependency file `dir.d': Is a directory

=== a write failure after qzexit(0) makes the status 1
sh: qz --depfile=nodir/out.d in.qz; echo "status $?"
--- file in.qz
qzexit(0)
--- stdout
status 1
--- stderr
qz: cannot write dependency file `nodir/out.d': No such file or directory

=== long options: the new names and their abbreviations
sh: for a in --dep=x --p --depf=d.d --dept=t --ph; do qz "$a" --depfile=real.d in.qz && cat real.d; echo "$a: $?"; done 2>&1; qz --depf=d.d in.qz && cat d.d
--- file in.qz
--- stdout
qz: option '--dep=x' is ambiguous
Try `qz --help' for more information.
--dep=x: 1
real: in.qz
--p: 0
real: in.qz
--depf=d.d: 0
t: in.qz
--dept=t: 0
real: in.qz

in.qz:
--ph: 0
d: in.qz

=== a name for one of qz's own descriptors gets the rule through it, after the text: nothing is replaced
sh: (echo before; qz --depfile=/dev/stdout g.qz; echo after) > a.txt; (echo before >&2; qz --depfile=/dev/stderr g.qz; echo after >&2) 2> b.txt >/dev/null; (echo before >&3; qz --depfile=/dev/fd/3 g.qz; echo after >&3) 3> c.txt >/dev/null; (echo before; qz --depfile=/proc/self/fd/1 g.qz; echo after) > d.txt; (echo before; qz --depfile=e.txt g.qz; echo after) >> e.txt; qz --depfile=/dev/stdout g.qz | cat; cat a.txt b.txt c.txt d.txt e.txt; ls
--- file g.qz
text
--- stdout
text
/dev/stdout: g.qz
before
text
/dev/stdout: g.qz
after
before
/dev/stderr: g.qz
after
before
/dev/fd/3: g.qz
after
before
text
/proc/self/fd/1: g.qz
after
before
text
e: g.qz
after
a.txt
b.txt
c.txt
d.txt
e.txt
g.qz
tmp
