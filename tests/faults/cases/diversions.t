The temporary files of spilled diversions fail. Faults are injected with tests/faults/faultshim.c.
Each case must reach its fault, give the message and status below, and leave
no temporary file behind; sweeps make every call of a kind fail in turn.
The file big.qz fills diversion 1 with 606000 bytes at line 4, more than the
memory budget of diversions, so that it lives in a temporary file (named
qz-1 in the private directory qz-XXXXXX) until it is copied out at line 6.

=== diversion file: any write failing, at any point, ends with status 1
sweep: output@/qz-1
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

=== diversion file: writing the spilled buffer fails
fault: output@/qz-1:ENOSPC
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
--- stdout
--- stderr
qz:big.qz:4: ERROR: cannot flush diversion to temporary file: No space left on device
qz:big.qz:4: cannot clean temporary file for diversion

=== diversion file: it cannot be created
fault: fopen@/qz-1:EMFILE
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
--- stdout
--- stderr
qz:big.qz:4: cannot create temporary file for diversion: Too many open files

=== diversion file: the private directory cannot be created
fault: mkdtemp@qz-XXXXXX:EACCES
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
--- stdout
--- stderr re
qz: cannot create a temporary directory using template "[^"\n]*/tmp/qz-XXXXXX": Permission denied
qz:big\.qz:4: cannot create temporary file for diversion: Permission denied

=== diversion file: reading it back fails
fault: input@/qz-1:EIO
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
--- stdout
before
--- stderr
qz:big.qz:6: error reading inserted file: Input/output error
qz:big.qz:6: cannot clean temporary file for diversion

=== diversion file: closing it after it was copied out fails, a warning
fault: fclose@/qz-1:EIO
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
--- stderr
qz:big.qz:6: cannot clean temporary file for diversion: Input/output error

=== diversion file: renaming it into an empty diversion fails
fault: rename@/qz-1:EXDEV
args: big.qz
status: 1
--- file big.qz
define(`line', `0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789')dnl
define(`rep', `ifelse(`$1', `0', `', `line
rep(decr(`$1'))')')dnl
divert(1)rep(6000)divert(0)dnl
before
divert(2)undivert(1)divert(0)undivert(2)dnl
after
--- stdout
before
--- stderr
qz:big.qz:6: cannot create temporary file for diversion: Invalid cross-device link

=== diversion file: removing it once fails, the run says so and fails
fault: unlink@/qz-1#1!:EIO
args: big.qz
status: 1
leaves: qz-[^/]+(/qz-1)?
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
--- stderr re
qz: cannot remove temporary file [^\n]*/tmp/qz-[^/\n]+/qz-1: Input/output error
qz:big\.qz:6: cannot clean temporary file for diversion: Input/output error
qz: cannot remove temporary directory [^\n]*/tmp/qz-[^/\n]+: Directory not empty
