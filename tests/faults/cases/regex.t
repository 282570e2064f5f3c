Searches that may take exponential time, of patterns with a back-reference
and a repetition or an alternative, run in a helper process under limits.
Its socket is made at start-up, before the run can use up its descriptors;
when no helper can be started after all, such a search ends with the limit
message instead of running unbounded in qz, and the run goes on.
Faults are injected with tests/faults/faultshim.c.

=== regex: no socket at start-up, the first search makes one
fault: socketpair#1!:EMFILE
args: in.txt
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1')
regexp(`xabcabc', `\(a\|b\)c.\1', `[\1|\&]')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
--- stdout
1
[b|bcab]
<a><b><c><d>

=== regex: no socket for the helper at all, such searches end at once
fault: socketpair:EMFILE
args: in.txt
status: 1
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1')
regexp(`xabcabc', `\(a\|b\)c.\1', `[\1|\&]')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
regexp(`xabcabc', `\(a\|b\)c', `[\1|\&]')
--- stdout



[b|bc]
--- stderr
qz:in.txt:1: error matching regular expression `\(b+\)c.\1': limit of 5 s or 256 MiB exceeded
qz:in.txt:2: error matching regular expression `\(a\|b\)c.\1': limit of 5 s or 256 MiB exceeded
qz:in.txt:3: error matching regular expression `\(.\)\1*': limit of 5 s or 256 MiB exceeded

=== regex: the helper cannot be forked, such searches end at once
fault: fork:EAGAIN
args: in.txt
status: 1
--- file in.txt
regexp(`xyzzy', `\(y\|z\)\1+', `[\&]')
patsubst(`one two  three', `\( *\)\1', `_')
regexp(`abab', `^\(a.\)*\1$')
regexp(`xyzzy', `\(y\|z\)+', `[\&]')
--- stdout



[yzzy]
--- stderr
qz:in.txt:1: error matching regular expression `\(y\|z\)\1+': limit of 5 s or 256 MiB exceeded
qz:in.txt:2: error matching regular expression `\( *\)\1': limit of 5 s or 256 MiB exceeded
qz:in.txt:3: error matching regular expression `^\(a.\)*\1$': limit of 5 s or 256 MiB exceeded

=== regex: the first helper cannot be forked, the next call's can
fault: fork#1!:EAGAIN
args: in.txt
status: 1
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
--- stdout

<a><b><c><d>
--- stderr
qz:in.txt:1: error matching regular expression `\(b+\)c.\1': limit of 5 s or 256 MiB exceeded

=== memory: any allocation failing around back-reference searches
sweep: malloc
args: in.txt
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1', `[\1]')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
--- stdout
[b]
<a><b><c><d>
