Files made by mkstemp, and starting commands, fail. Faults are injected with tests/faults/faultshim.c.
Each case must reach its fault, give the message and status below, and leave
no temporary file behind; sweeps make every call of a kind fail in turn.
The file big.qz fills diversion 1 with 606000 bytes at line 4, more than the
memory budget of diversions, so that it lives in a temporary file (named
qz-1 in the private directory qz-XXXXXX) until it is copied out at line 6.

=== mkstemp: the file cannot be made, an error that changes no status
fault: mkstemp@foo:ENOSPC
args: in.txt
--- file in.txt
[mkstemp(`fooXXXXXX')]
--- stdout
[]
--- stderr
qz:in.txt:1: mkstemp: cannot create tempfile `fooXXXXXX': No space left on device

=== syscmd: the shell cannot be started
fault: posix_spawnp#1!:EAGAIN
args: in.txt
--- file in.txt
syscmd(`echo hi')sysval
--- stdout
127
--- stderr
qz: syscmd subprocess failed: Resource temporarily unavailable

=== esyscmd: the shell cannot be started
fault: posix_spawnp#1!:EAGAIN
args: in.txt
--- file in.txt
[esyscmd(`echo hi')]sysval
--- stdout
[]127
--- stderr
qz: esyscmd subprocess failed: Resource temporarily unavailable
qz:in.txt:1: cannot run command `echo hi': Resource temporarily unavailable

=== esyscmd: the pipe cannot be made
fault: pipe2:EMFILE
args: in.txt
status: 1
--- file in.txt
before
esyscmd(`echo hi')after
--- stdout
before
--- stderr
qz: cannot create pipe: Too many open files
