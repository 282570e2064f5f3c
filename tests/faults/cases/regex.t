Searches that may take exponential time, of patterns with a back-reference
and a repetition or an alternative, run in a helper process; when it cannot
be started they run in qz itself, with the same results and no error.
Faults are injected with tests/faults/faultshim.c.

=== regex: no socket for the helper, the searches run in qz
fault: socketpair:EMFILE
args: in.txt
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1')
regexp(`xabcabc', `\(a\|b\)c.\1', `[\1|\&]')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
--- stdout
1
[b|bcab]
<a><b><c><d>

=== regex: the helper cannot be forked, the searches run in qz
fault: fork:EAGAIN
args: in.txt
--- file in.txt
regexp(`xyzzy', `\(y\|z\)\1+', `[\&]')
patsubst(`one two  three', `\( *\)\1', `_')
regexp(`abab', `^\(a.\)*\1$')
--- stdout
[zz]
_o_n_e_ _t_w_o__t_h_r_e_e_
0

=== regex: the first helper cannot be forked, the next call's can
fault: fork#1!:EAGAIN
args: in.txt
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
--- stdout
1
<a><b><c><d>

=== memory: any allocation failing around back-reference searches
sweep: malloc
args: in.txt
--- file in.txt
regexp(`abcabc', `\(b+\)c.\1', `[\1]')
patsubst(`aabbcdd', `\(.\)\1*', `<\1>')
--- stdout
[b]
<a><b><c><d>
