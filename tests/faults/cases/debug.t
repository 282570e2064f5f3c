Writing or opening the debug file fails. Faults are injected with tests/faults/faultshim.c.
Each case must reach its fault, give the message and status below, and leave
no temporary file behind; sweeps make every call of a kind fail in turn.
The file big.qz fills diversion 1 with 606000 bytes at line 4, more than the
memory budget of diversions, so that it lives in a temporary file (named
qz-1 in the private directory qz-XXXXXX) until it is copied out at line 6.

=== debug file: any write failing, at any point, ends with status 1
sweep: output@dbg.txt
args: -o dbg.txt -dV in.txt
--- file in.txt
define(`f', `[$1]')f(a)f(f(b))
include(`in2.txt')dnl
--- file in2.txt
f(c)
--- stdout
[a][[b]]
[c]

=== debug file: a write fails, reported when it is closed
fault: output@dbg.txt:ENOSPC
args: -o dbg.txt in.txt
status: 1
--- file in.txt
traceon(`len')len(abc)
hello
--- stdout
3
hello
--- stderr
qz: error writing to debug stream

=== debug file: closing it fails
fault: fclose@dbg.txt:EIO
args: -o dbg.txt in.txt
status: 1
--- file in.txt
traceon(`len')len(abc)
hello
--- stdout
3
hello
--- stderr
qz: error writing to debug stream: Input/output error

=== debug file: flushing it before errprint fails
fault: fflush@dbg.txt:EIO
args: --debugfile=dbg.txt in.txt
status: 1
--- file in.txt
traceon(`len')len(abc)errprint(`msg')
--- stdout
3
--- stderr
msgqz: error writing to debug stream: No space left on device

=== debug file: it cannot be opened, trace lines stay on standard error
fault: open@dbg.txt:EACCES
args: -o dbg.txt in.txt
--- file in.txt
traceon(`len')debugmode(`aeq')len(abc)
--- stdout
3
--- stderr
qz: cannot set debug file `dbg.txt': Permission denied
qztrace: -1- len(`abc') -> `3'

=== debug file: debugfile switching away from a failed file reports at the call
fault: output@dbg.txt:ENOSPC
args: in.txt
status: 1
--- file in.txt
traceon(`len')debugfile(`dbg.txt')len(abc)
debugfile`'len(x)
--- stdout
3
1
--- stderr
qz:in.txt:2: error writing to debug stream
qztrace: -1- len
