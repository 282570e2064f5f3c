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
