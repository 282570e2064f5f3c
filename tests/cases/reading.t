# Reading input: standard input shared with child processes and with
# whoever reads it after qz, read errors, and the seams of the read buffer.

=== a child of esyscmd reads a seekable standard input just behind the call
sh: qz <in.txt
--- file in.txt
one
esyscmd(`head -c 4')two
three
--- stdout
one
two
three

=== a child reads just behind the call when much is read ahead
sh: { head -c 200000 /dev/zero | tr '\0' a; cat tail.qz; } >in.txt && qz <in.txt | tail -c 16
--- file tail.qz

syscmd(`head -c 4')dnl
end
--- stdout
aaaaaaa
dnl
end

=== after a child, reading goes on where the child left standard input
sh: qz <in.txt
--- file in.txt
esyscmd(`read x; echo "$x" | tr a-z A-Z')dnl
next
--- stdout
DNL
next

=== qzexit leaves the rest of a seekable standard input to the next reader
sh: { qz; echo "status $?"; cat; } <in.txt
--- file in.txt
first
qzexit(3)dnl
rest of the file
--- stdout
first
status 3
dnl
rest of the file

=== a fatal error leaves the rest of a seekable standard input too
sh: { qz -E -E; echo "status $?"; cat; } <in.txt
--- file in.txt
first
len(a, b)dnl
rest of the file
--- stdout
first
status 1
dnl
rest of the file
--- stderr
qz:stdin:2: Warning: excess arguments to builtin `len' ignored

=== every way a run ends leaves a seekable standard input just behind the last byte consumed
# A parenthesis only looked at is not consumed: a call that the nesting
# limit stops leaves it (a blind builtin and a macro alike), and so does
# qzexit without arguments the newline after it; a multi-character quote
# that begins with one is consumed in matching, and stays consumed. A stack
# overflow ends without the exit-time close and gives the rest back all the
# same. A child that read standard input before the end does not move
# where the rest starts, whether standard input is named once or twice.
sh: sh run.sh
--- file run.sh
check() {
  f=$1; shift
  echo "== $f $*"
  { qz "$@"; echo "status $?"; cat; } <$f 2>&1
}
printf 'len(len(len(len(x))))\nrest\n' >limit.qz
printf "define(\`f',\`[\$1]')f(f(f(f(x))))\nrest\n" >macro.qz
printf "changequote(\`((',\`))')len(len(len(len(x))))\nrest\n" >dquote.qz
printf 'first\nlen(a, b)dnl\nrest\n' >warn.qz
printf 'first\nqzexit\nrest\n' >exit.qz
printf "define(\`a',\`a(a(x))')a(1)\nrest\n" >deep.qz
printf "syscmd(\`head -c 2')ab len(len(len(len(y))))\nrest\n" >child.qz
printf "esyscmd(\`head -c 3')cdef\nqzexit(4)two\nthree\n" >childexit.qz
printf "syscmd(\`head -c 3')abcdef\n" >twice.qz
check limit.qz -L3
check macro.qz -L3
check dquote.qz -L3
check warn.qz -E -E
check exit.qz
check deep.qz
check child.qz -L3
check child.qz -i -L3 - -
check childexit.qz -i - -
check twice.qz -i - -
--- stdout
== limit.qz -L3
qz:stdin:1: recursion limit of 3 exceeded, use -L<N> to change it
status 1
(x))))
rest
== macro.qz -L3
qz:stdin:1: recursion limit of 3 exceeded, use -L<N> to change it
status 1
(x))))
rest
== dquote.qz -L3
qz:stdin:1: recursion limit of 3 exceeded, use -L<N> to change it
status 1
x))))
rest
== warn.qz -E -E
first
qz:stdin:2: Warning: excess arguments to builtin `len' ignored
status 1
dnl
rest
== exit.qz 
first
status 0

rest
== deep.qz 
qz: stack overflow
status 1

rest
== child.qz -L3
ab qz:stdin:1: recursion limit of 3 exceeded, use -L<N> to change it
status 1
(y))))
rest
== child.qz -i -L3 - -
ab qz:stdin:1: recursion limit of 3 exceeded, use -L<N> to change it
status 1
(y))))
rest
== childexit.qz -i - -
cdef
status 4
two
three
== twice.qz -i - -
abcdef
status 0

=== standard input named twice: the second time it is exhausted at once
sh: printf 'a\n' | qz - -D x=y - && echo done
--- stdout
a
done

=== standard input that cannot be read: read error, then the close fails
sh: qz <.; echo "status $?"
--- stdout
status 1
--- stderr
qz:stdin:1: read error
qz: error closing file

=== a closed standard input: read error, then the close names the reason
sh: qz <&-; echo "status $?"
--- stdout
status 1
--- stderr
qz:stdin:1: read error
qz: error closing file: Bad file descriptor

=== a closed standard input that is never read is no error
sh: qz in.txt <&-; echo "status $?"
--- file in.txt
text
--- stdout
text
status 0

=== words across the end of the read buffer, and the line count after them
# Input is read 64 KiB at a time; gen.py puts each word across one of the
# boundaries of such pieces, split at a different place each time.
sh: python3 gen.py >in.qz && qz in.qz | tr -d '.\n'
--- file gen.py
import sys
B = 65536
out = bytearray(b"define(`foo', `FOO')dnl\n")
def pad_to(pos):
    while len(out) < pos:
        out.extend(b"\n" if len(out) % 61 == 60 else b".")
pad_to(B - 1); out += b"foo"
pad_to(2 * B - 2); out += b"foo"
pad_to(3 * B - 2); out += b"fox"
pad_to(4 * B - 3); out += b"food"
pad_to(5 * B - 2); out += b"12foo"
pad_to(6 * B); out += b"\n__line__\n"
sys.stdout.buffer.write(bytes(out))
--- stdout noeol
FOOFOOfoxfood12FOO6449

=== multi-character delimiters across the end of the read buffer
sh: python3 gen.py >in.qz && qz in.qz | tr -d '.\n'
--- file gen.py
import sys
B = 65536
out = bytearray(b"define(`foo', `FOO')changecom(`/*-', `-*/')"
                b"changequote(`<<<', `>>>')dnl\n")
def pad_to(pos):
    while len(out) < pos:
        out.extend(b"\n" if len(out) % 61 == 60 else b".")
pad_to(B - 1); out += b"<<<foo>>>"                  # left quote, 1 + 2
pad_to(2 * B - 2); out += b"<<<foo <<<x>>> foo>>>"  # left quote, 2 + 1
pad_to(3 * B - 7); out += b"<<<foo>>>"              # right quote, 1 + 2
pad_to(4 * B - 4); out += b"<<foo<<<foo>>>"         # a near miss, then one
pad_to(5 * B - 1); out += b"/*- foo -*/ foo"        # comment begin, 1 + 2
pad_to(6 * B - 10); out += b"/*- foo -*/foo"        # comment end, 2 + 1
pad_to(7 * B - 1); out += b"`foo'"
pad_to(8 * B); out += b"\n__line__\n"
sys.stdout.buffer.write(bytes(out))
--- stdout noeol
foofoo <<<x>>> foofoo<<FOOfoo/*- foo -*/ FOO/*- foo -*/FOO`FOO'8593

=== NUL bytes and bytes above 127 in text, words, strings and comments
# A NUL read from a file is a character that never reaches the output; in
# a quoted string or a comment it ends the text that is output.
args: in.qz
--- file in.qz esc
define(`foo', `FOO')define(`caf', `CAF')dnl\na\0b foo\0foo caf\xe9 caf\xe9\xe9s \xe9foo `q\0r' #c\0d\n\0\n
--- stdout esc
ab FOOFOO CAF\xe9 CAF\xe9\xe9s \xe9FOO q #c\n

=== a line of over a megabyte, and a last line without a newline
sh: python3 gen.py >in.qz && qz in.qz | tr -s 'w' | od -An -c
--- file gen.py
import sys
sys.stdout.write("define(`foo', `FOO')dnl\n" + "w" * 1200000 + "foo" +
                 "w" * 1200000 + " foo\n__line__ foo")
--- stdout
   w   f   o   o   w       F   O   O  \n   3       F   O   O

=== synchronisation lines after quoted strings and lines that span buffers
sh: python3 gen.py >in.qz && qz -s in.qz | grep -n -e '#line' -e FOO | tail -n 7
--- file gen.py
import sys
B = 65536
out = bytearray(b"define(`foo', `FOO')dnl\n`")
while len(out) < 2 * B + 100:
    out += b"quoted line with foo\n"
out += b"'foo\ndnl\n\nfoo __line__\n"
out += b"x" * 100 + b" " + b"word " * 20000 + b"\n"
out += b"define(`bar', `\n\n')bar`'foo\n"
sys.stdout.buffer.write(bytes(out))
--- stdout
6248:FOO
6249:#line 6250
6251:FOO 6251
6253:#line 6255
6255:#line 6255
6257:#line 6255
6258:FOO

=== a file included while the including file's buffer holds unread text
sh: python3 gen.py >in.qz && qz in.qz | tr -d '.\n'
--- file gen.py
import sys
B = 65536
out = bytearray(b"define(`foo', `FOO')dnl\n[include(`inc')]")
def pad_to(pos):
    while len(out) < pos:
        out.extend(b"\n" if len(out) % 61 == 60 else b".")
pad_to(B - 8); out += b"include(`inc')foo"
pad_to(2 * B); out += b"\n__file__:__line__\n"
sys.stdout.buffer.write(bytes(out))
--- file inc
<__file__:__line__ foo
__line__>
--- stdout noeol
[<inc:1 FOO2>]<inc:1 FOO2>FOOinqz:2151

=== text runs into a diversion that moves to a file keep every byte
sh: python3 gen.py && qz in.qz >out.txt && cmp out.txt expected.txt && echo same
--- file gen.py
lines = "".join("line %d of the diverted text, with words\n" % i
                for i in range(30000))
open("expected.txt", "w").write("before\n" + lines + "after\n")
open("in.qz", "w").write("divert(1)" + lines + "divert(0)before\n"
                         "undivert(1)dnl\nafter\n")
--- stdout
same
