Writing the dependency file fails. Faults are injected with
tests/faults/faultshim.c. The file is written as tmp/out.d.tmpXXXXXX and
renamed to tmp/out.d, so the check that tmp/ ends up empty shows that a
failure leaves neither the temporary file nor a partial dependency file.
The output of the run is whole in every case.

=== dependency file: the temporary file cannot be created
fault: mkstemp@out.d:EACCES
args: --depfile=tmp/out.d in.qz
status: 1
--- file in.qz
include(`a.qz')text
--- file a.qz
a
--- stdout
a
text
--- file in.qz
text
--- stdout
text
--- stderr
qz: cannot write dependency file `tmp/out.d': Permission denied

=== dependency file: writing it fails
fault: write@out.d:ENOSPC
args: --depfile=tmp/out.d in.qz
status: 1
--- file in.qz
text
--- stdout
text
--- stderr
qz: cannot write dependency file `tmp/out.d': No space left on device

=== dependency file: renaming it into place fails
fault: rename@out.d:EIO
args: --depfile=tmp/out.d in.qz
status: 1
--- file in.qz
text
--- stdout
text
--- stderr
qz: cannot write dependency file `tmp/out.d': Input/output error

=== dependency file: writing it fails after qzexit
fault: write@out.d:EIO
args: --depfile=tmp/out.d in.qz
status: 1
--- file in.qz
include(`a.qz')qzexit(0)
--- file a.qz
a
--- stdout
a
--- stderr
qz: cannot write dependency file `tmp/out.d': Input/output error

=== memory: any allocation failing while recording and writing a dependency file
sweep: malloc
args: --depfile=out.d --phony-deps -I inc in.qz
--- file in.qz
include(`a.qz')include(`b.qz')undivert(`a.qz')
--- file inc/a.qz
a
--- file inc/b.qz
b
--- stdout
a
b
a

--- end
