Opening, reading or closing input files fails. Faults are injected with tests/faults/faultshim.c.
Each case must reach its fault, give the message and status below, and leave
no temporary file behind; sweeps make every call of a kind fail in turn.
The file big.qz fills diversion 1 with 606000 bytes at line 4, more than the
memory budget of diversions, so that it lives in a temporary file (named
qz-1 in the private directory qz-XXXXXX) until it is copied out at line 6.

=== input file: it cannot be opened
fault: open@small.txt:EACCES
args: small.txt other.txt
status: 1
--- file small.txt
a
--- file other.txt
b
--- stdout
b
--- stderr
qz: cannot open `small.txt': Permission denied

=== input file: reading it fails
fault: input@small.txt:EIO
args: small.txt other.txt
status: 1
--- file small.txt
a
--- file other.txt
b
--- stdout
b
--- stderr
qz:small.txt:1: read error

=== input file: closing it fails
fault: fclose@small.txt:EIO
args: small.txt other.txt
status: 1
--- file small.txt
a
--- file other.txt
b
--- stdout
a
b
--- stderr
qz:small.txt:2: error reading file: Input/output error

=== included file: it cannot be opened
fault: open@inc.txt:EACCES
args: in.txt
status: 1
--- file in.txt
a
include(`inc.txt')b
--- file inc.txt
inc
--- stdout
a
b
--- stderr
qz:in.txt:2: cannot open `inc.txt': Permission denied

=== included file: reading it fails
fault: input@inc.txt:EIO
args: in.txt
status: 1
--- file in.txt
a
include(`inc.txt')b
--- file inc.txt
inc
--- stdout
a
b
--- stderr
qz:inc.txt:1: read error

=== included file: closing it fails
fault: fclose@inc.txt:EIO
args: in.txt
status: 1
--- file in.txt
a
include(`inc.txt')b
--- file inc.txt
inc
--- stdout
a
inc
b
--- stderr
qz:inc.txt:2: error reading file: Input/output error
