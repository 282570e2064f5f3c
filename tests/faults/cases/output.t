Writing standard output fails. Faults are injected with tests/faults/faultshim.c.
Each case must reach its fault, give the message and status below, and leave
no temporary file behind; sweeps make every call of a kind fail in turn.
The file big.qz fills diversion 1 with 606000 bytes at line 4, more than the
memory budget of diversions, so that it lives in a temporary file (named
qz-1 in the private directory qz-XXXXXX) until it is copied out at line 6.

=== standard output: the first write fails; only the error flag tells
fault: output@fd=1:ENOSPC
args: small.txt
status: 1
--- file small.txt
a
--- stdout
--- stderr
qz: write error

=== standard output: a block write fails while a spilled diversion is copied out
fault: fwrite_unlocked@fd=1:ENOSPC
args: big.qz
status: 1
--- file big.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
before
undivert(1)dnl
after
--- stderr
qz:big.qz:6: ERROR: copying inserted file: No space left on device
qz: write error: No space left on device

=== standard output: the flush before errprint fails
fault: fflush@fd=1:EIO
args: in.txt
status: 1
--- file in.txt
text
errprint(`message
')more
--- stdout
--- stderr
message
qz: write error: No space left on device

=== standard output: closing it at exit fails
fault: fclose@fd=1:EIO
args: in.txt
status: 1
--- file in.txt
text
--- stdout
text
--- stderr
qz: write error: Input/output error

=== standard output: any write failing, at any point, ends with status 1
sweep: output@fd=1
args: big.qz
--- file big.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
before
undivert(1)dnl
after
--- stdout re noeol
before\n(0123456789){10}\n.*after\n
