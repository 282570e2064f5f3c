Fatal signals. An interrupt, a termination or a hang-up hands over what the
run wrote to standard output before the process dies of it, unless stdio
may be writing that buffer out at the moment (then part of it may have
reached the descriptor, and it is lost rather than written twice); SIGQUIT
removes the temporary files and loses the output, as the other fatal
signals do. The shim raises the signal at a chosen call, as if it arrived
then (tests/faults/faultshim.c); mkstemp is called by the builtin of that
name, after the text that must come out.

=== signals: SIGTERM hands over what was written
fault: mkstemp#1!:SIGTERM
args: in.qz
status: -15
--- file in.qz
eighteen bytes ok
mkstemp(`fooXXXXXX')
--- stdout
eighteen bytes ok

=== signals: SIGINT hands over more than a buffer of output, whole
fault: mkstemp#1!:SIGINT
args: in.qz
status: -2
--- file in.qz
format(`%300000s', `end')
mkstemp(`fooXXXXXX')
--- stdout re
 {299997}end

=== signals: SIGHUP hands over a spilled diversion's text once it was undiverted
fault: mkstemp@foo#1!:SIGHUP
args: in.qz
status: -1
--- file in.qz
divert(1)format(`%600000s', `one')`'divert(0)undivert(1)
mkstemp(`fooXXXXXX')
--- stdout re
 {599997}one

=== signals: what may be half written out is not written again
fault: fwrite_unlocked@fd=1#1!:SIGTERM
args: in.qz
status: -15
--- file in.qz
head
format(`%300000s', `end')
--- stdout

=== signals: SIGQUIT removes a spilled diversion's file and loses the output
fault: mkstemp@foo#1!:SIGQUIT
args: in.qz
status: -3
--- file in.qz
head
divert(1)format(`%600000s', `end')`'divert(0)
mkstemp(`fooXXXXXX')
--- stdout
